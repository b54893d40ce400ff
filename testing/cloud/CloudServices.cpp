#include "testing/cloud/CloudServices.h"

#include "testing/cloud/LocalCloud.h"

namespace localcloud {

void addCloudServices(LocalCloud& cloud) {
    (void)cloud;
}

}  // namespace localcloud
