#include "testing/cloud/CloudServices.h"

#include "testing/cloud/IdentityService.h"
#include "testing/cloud/LocalCloud.h"

namespace localcloud {

void addCloudServices(LocalCloud& cloud) {
    cloud.addService(std::make_unique<IdentityService>());
}

}  // namespace localcloud
