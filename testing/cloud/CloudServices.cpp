/*
 * Builds the full set of services of a LocalCloud in one call: each service is made with its
 * default constructor and handed over in a unique_ptr, so nothing here keeps a handle to it. No
 * service is given another one here. One that needs a peer looks it up among the cloud's services
 * while it handles a request, as CodesService does for WalletService.
 */
#include "testing/cloud/CloudServices.h"

#include <memory>

#include "testing/cloud/AdsService.h"
#include "testing/cloud/ApdriveService.h"
#include "testing/cloud/AssetsService.h"
#include "testing/cloud/CdnService.h"
#include "testing/cloud/ChannelService.h"
#include "testing/cloud/CollectorService.h"
#include "testing/cloud/ConfigurationService.h"
#include "testing/cloud/ContentService.h"
#include "testing/cloud/ExternalAuthService.h"
#include "testing/cloud/GraphService.h"
#include "testing/cloud/IdentityService.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/PushService.h"
#include "testing/cloud/SessionLoginService.h"
#include "testing/cloud/SessionService.h"
#include "testing/cloud/StorageService.h"
#include "testing/cloud/TimeService.h"
#include "testing/cloud/TimeStampService.h"
#include "testing/cloud/TwitterApiService.h"
#include "testing/cloud/WeiboApiService.h"
#include "testing/cloud/CatalogService.h"
#include "testing/cloud/PaymentBrokerService.h"
#include "testing/cloud/AccountsService.h"
#include "testing/cloud/SocialLinksService.h"
#include "testing/cloud/CodesService.h"
#include "testing/cloud/RewardService.h"
#include "testing/cloud/WalletService.h"

namespace localcloud {

// Nothing here looks at what the cloud already holds, so a second call on the same cloud would
// construct and pass a second instance of each service.
void addCloudServices(LocalCloud& cloud) {
    cloud.addService(std::make_unique<IdentityService>());
    cloud.addService(std::make_unique<StorageService>());
    cloud.addService(std::make_unique<CdnService>());
    cloud.addService(std::make_unique<AssetsService>());
    cloud.addService(std::make_unique<ApdriveService>());
    cloud.addService(std::make_unique<GraphService>());
    cloud.addService(std::make_unique<ConfigurationService>());
    cloud.addService(std::make_unique<TimeService>());
    cloud.addService(std::make_unique<PushService>());
    cloud.addService(std::make_unique<SessionService>());
    cloud.addService(std::make_unique<SessionLoginService>());
    cloud.addService(std::make_unique<ContentService>());
    cloud.addService(std::make_unique<CollectorService>());
    cloud.addService(std::make_unique<TwitterApiService>());
    cloud.addService(std::make_unique<WeiboApiService>());
    cloud.addService(std::make_unique<CatalogService>());
    cloud.addService(std::make_unique<PaymentBrokerService>());
    cloud.addService(std::make_unique<ChannelService>());
    cloud.addService(std::make_unique<AdsService>());
    cloud.addService(std::make_unique<AccountsService>());
    cloud.addService(std::make_unique<SocialLinksService>());
    cloud.addService(std::make_unique<ExternalAuthService>());
    cloud.addService(std::make_unique<TimeStampService>());
    // Works with or without the wallet below: a redeemed code also goes to a WalletService if the
    // cloud has one. The search is made per request, so the order of these two lines does not
    // matter to it.
    cloud.addService(std::make_unique<CodesService>());
    cloud.addService(std::make_unique<RewardService>());
    cloud.addService(std::make_unique<WalletService>());
}

}  // namespace localcloud
