#pragma once

#include <chrono>
#include <string>

#include "cloud/core/tests/CloudTestSupport.h"
#include "engine/lang/Ptr.h"
#include "testing/cloud/CloudServices.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/TestIdentity.h"

namespace storage_test {

using namespace std::chrono_literals;

// A test identity of an account: the cloud's tokens are issued to the
// account id, so the storage service keeps its keys under it.
class AccountIdentity : public localcloud::TestIdentity {
public:
    AccountIdentity(localcloud::LocalCloud& cloud, std::string accountId, std::string clientId = "app1")
        : TestIdentity(cloud.address(), std::move(clientId),
                       [&cloud, accountId] { return cloud.tokens().issue("access", accountId, 0, 3600s).value; }),
          m_accountId(std::move(accountId)) {}
    std::string getAccountId() override { return m_accountId; }

private:
    std::string m_accountId;
};

// The whole local cloud, serving, and a fresh app-data folder.
struct CloudFixture {
    struct ServingCloud : localcloud::LocalCloud {
        explicit ServingCloud(Options options = Options()) : LocalCloud(std::move(options)) {
            localcloud::addCloudServices(*this);
            start();
        }
    };

    lang::Ptr<AccountIdentity> identity(const std::string& accountId, const std::string& clientId = "app1") {
        return lang::Ptr<AccountIdentity>(new AccountIdentity(cloud, accountId, clientId));
    }

    cloud_test::AppDataFolder appData;
    ServingCloud cloud;
};

}  // namespace storage_test
