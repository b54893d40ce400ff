#include "testing/cloud/CloudServices.h"

#include <memory>

#include "testing/cloud/GraphService.h"
#include "testing/cloud/LocalCloud.h"

namespace localcloud {

void addCloudServices(LocalCloud& cloud) {
    cloud.addService(std::make_unique<GraphService>());
}

}  // namespace localcloud
