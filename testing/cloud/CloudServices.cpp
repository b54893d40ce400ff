#include "testing/cloud/CloudServices.h"

#include <memory>

#include "testing/cloud/ApdriveService.h"
#include "testing/cloud/AssetsService.h"
#include "testing/cloud/CdnService.h"
#include "testing/cloud/GraphService.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/StorageService.h"
#include "testing/cloud/TwitterApiService.h"
#include "testing/cloud/WeiboApiService.h"

namespace localcloud {

void addCloudServices(LocalCloud& cloud) {
    cloud.addService(std::make_unique<StorageService>());
    cloud.addService(std::make_unique<CdnService>());
    cloud.addService(std::make_unique<AssetsService>());
    cloud.addService(std::make_unique<ApdriveService>());
    cloud.addService(std::make_unique<GraphService>());
    cloud.addService(std::make_unique<TwitterApiService>());
    cloud.addService(std::make_unique<WeiboApiService>());
}

}  // namespace localcloud
