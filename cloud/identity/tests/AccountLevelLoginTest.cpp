#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cloud/core/CloudRegistry.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/core/CloudServiceQuilmLoginRequiredException.h"
#include "cloud/core/tests/CloudTestSupport.h"
#include "cloud/identity/IdentityLevel2.h"
#include "cloud/identity/QuilmDeviceIdentity.h"
#include "cloud/identity/tests/AccountTestSupport.h"
#include "testing/cloud/TokenStore.h"

namespace {

using namespace std::chrono_literals;
using localcloud::ScriptedAnswer;
using nlohmann::json;

const char* const kRefresh = "/identity/3.0/refresh";
const char* const kKey = "TestAccountRefreshToken";

// The account level with the refresh-token login of its base: an account
// that needs the player (no usable refresh token) says so by the
// login-required failure.
class TestAccount : public qcs::IdentityLevel2 {
public:
    using IdentityLevel2::IdentityLevel2;
    std::string getRefreshTokenKey() override { return kKey; }
    void automaticLogin() override {
        ++automaticLogins;
        throw qcs::CloudServiceQuilmLoginRequiredException("the player must log in");
    }
    std::atomic<int> automaticLogins{0};
};

// Logs out on another thread in the window between a login's update of its
// tokens and its write of the refresh token to the registry (the first read
// of a token other than the seeded one), and gives that logout a moment to
// finish before the write.
class AccountLoggedOutWhileStoring : public TestAccount {
public:
    using TestAccount::TestAccount;
    std::string getCurrentRefreshToken() override {
        const std::string token = TestAccount::getCurrentRefreshToken();
        if (!token.empty() && token != seeded && !logoutStarted.exchange(true)) {
            logoutDone = std::async(std::launch::async, [this] { logout(); });
            logoutDone.wait_for(std::chrono::milliseconds(300));
        }
        return token;
    }
    std::string seeded;
    std::atomic<bool> logoutStarted{false};
    std::future<void> logoutDone;
};

class AccountLevelLoginTest : public account_test::AccountTest {
protected:
    AccountLevelLoginTest() {
        identityService().putProfile("acct-7", {{"accountId", "acct-7"},
                                                {"publicAccountId", "player-7"},
                                                {"personal", {{"nickName", "Seven"}}}});
    }

    lang::Ptr<TestAccount> account() {
        return lang::Ptr<TestAccount>(new TestAccount(device));
    }
    // A refresh token of the account as the identity service issued it.
    std::string issuedRefreshToken() { return cloud.tokens().issue("refresh", "acct-7", 2, 0s).value; }
    std::string stored() { return qcs::CloudRegistry().read(kKey); }

    lang::Ptr<qcs::QuilmDeviceIdentity> device{new qcs::QuilmDeviceIdentity(
        cloud.address(), "app1", "2.5", qcs::getClientCredential(), "en_US", "Apple", "HD", "")};
};

// The device identity offers every service; the account identity answers as
// its device identity does, and offers none without one.
TEST_F(AccountLevelLoginTest, TheAccountOffersTheServicesOfItsDevice) {
    for (const char* name : {"ads", "storage", ""}) EXPECT_TRUE(device->isServiceAvailable(name)) << name;
    EXPECT_TRUE(account()->isServiceAvailable("ads"));

    struct NoAdsDevice : qcs::QuilmDeviceIdentity {
        using QuilmDeviceIdentity::QuilmDeviceIdentity;
        bool isServiceAvailable(const std::string& name) override { return name != "ads"; }
    };
    lang::Ptr<qcs::IdentityLevel1> noAds(new NoAdsDevice(cloud.address(), "app1", "2.5", qcs::getClientCredential(),
                                                         "en_US", "Apple", "HD", ""));
    lang::Ptr<TestAccount> onNoAds(new TestAccount(noAds));
    EXPECT_FALSE(onNoAds->isServiceAvailable("ads"));
    EXPECT_TRUE(onNoAds->isServiceAvailable("storage"));
    // Through the base class, as the shelf asks.
    qcs::Identity& asked = *onNoAds;
    EXPECT_FALSE(asked.isServiceAvailable("ads"));

    lang::Ptr<TestAccount> alone(new TestAccount(lang::Ptr<qcs::IdentityLevel1>()));
    EXPECT_FALSE(alone->isServiceAvailable("ads"));
}

TEST_F(AccountLevelLoginTest, AStoredRefreshTokenRenewsTheSessionAndFetchesTheProfile) {
    const std::string refresh = issuedRefreshToken();
    qcs::CloudRegistry().write(kKey, refresh);
    auto id = account();
    const std::string access = id->getAccessToken(qcs::IDENTITY_LEVEL_OWN);

    const auto refreshes = cloud.journal(kRefresh);
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(refreshes[0].formParam("refreshToken"), refresh);
    EXPECT_EQ(refreshes[0].formParam("level1RefreshToken"), device->getRefreshToken());
    // Sent as the device, whose login came first.
    EXPECT_EQ(refreshes[0].header("X-Access-Token"), device->getAccessToken(qcs::IDENTITY_LEVEL_OWN));
    EXPECT_EQ(cloud.journal("/identity/2.0/access").size(), 1u);

    const auto token = cloud.tokens().check(access, "access");
    ASSERT_TRUE(token);
    EXPECT_EQ(token->subject, "acct-7");
    const auto fetches = cloud.journal("/identity/3.0/profile/own");
    ASSERT_EQ(fetches.size(), 1u);
    EXPECT_EQ(fetches[0].header("X-Access-Token"), access);
    EXPECT_EQ(id->getUserProfile().getNickName(), "Seven");
    EXPECT_EQ(json::parse(qcs::CloudRegistry().read("CloudUserProfile_default"))["publicAccountId"], "player-7");
    // The rotated refresh token is stored.
    EXPECT_NE(stored(), refresh);
    EXPECT_TRUE(cloud.tokens().check(stored(), "refresh"));
    EXPECT_EQ(id->automaticLogins.load(), 0);
}

TEST_F(AccountLevelLoginTest, WithoutAUsableRefreshTokenTheAccountAsksForTheLoginItNeeds) {
    struct Case {
        const char* name;
        std::string storedToken;
        size_t refreshes;
        std::string storedAfter;
    };
    const Case cases[] = {
        {"none stored", "", 0, ""},
        {"refused by the service", "not-a-token", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cloud.clearJournal();
        qcs::CloudRegistry().write(kKey, c.storedToken);
        auto id = account();
        EXPECT_THROW(id->getAccessToken(qcs::IDENTITY_LEVEL_OWN), qcs::CloudServiceQuilmLoginRequiredException);
        EXPECT_EQ(id->automaticLogins.load(), 1);
        EXPECT_EQ(cloud.journal(kRefresh).size(), c.refreshes);
        EXPECT_EQ(stored(), c.storedAfter);
        EXPECT_FALSE(id->isLoggedIn());
    }
}

TEST_F(AccountLevelLoginTest, OtherFailuresOfTheRenewalPassAndKeepTheStoredToken) {
    std::vector<cloud_test::ScriptedFailure> failures = cloud_test::scriptedFailures();
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.name);
        const std::string refresh = issuedRefreshToken();
        qcs::CloudRegistry().write(kKey, refresh);
        cloud.clearScripts();
        cloud.script("POST", kRefresh, failure.answers);
        cloud_test::TimeoutFor shortTimeout(failure.answers);
        auto id = account();
        try {
            id->getAccessToken(qcs::IDENTITY_LEVEL_OWN);
            ADD_FAILURE() << "no exception";
        } catch (const qcs::CloudServiceQuilmLoginRequiredException&) {
            ADD_FAILURE() << "asked for the player's login";
        } catch (const qcs::CloudServiceException& e) {
            EXPECT_EQ(e.getErrorCode(), failure.code);
        }
        EXPECT_EQ(stored(), refresh);
        EXPECT_EQ(id->automaticLogins.load(), 0);
        EXPECT_FALSE(id->isLoggedIn());
    }
}

TEST_F(AccountLevelLoginTest, AProfileThatCannotBeFetchedLeavesTheTokensAlone) {
    identityService().reset();
    const std::string refresh = issuedRefreshToken();
    qcs::CloudRegistry().write(kKey, refresh);
    auto id = account();
    try {
        id->getAccessToken(qcs::IDENTITY_LEVEL_OWN);
        ADD_FAILURE() << "no exception";
    } catch (const qcs::CloudServiceException& e) {
        EXPECT_EQ(e.getErrorCode(), 404);
    }
    EXPECT_FALSE(id->isLoggedIn());
    EXPECT_EQ(stored(), refresh);
    EXPECT_EQ(id->getUserProfile().getPublicAccountId(), "");
}

TEST_F(AccountLevelLoginTest, ALogoutDuringTheLoginsStoreLeavesNoRefreshTokenForTheNextStart) {
    const std::string refresh = issuedRefreshToken();
    qcs::CloudRegistry().write(kKey, refresh);
    lang::Ptr<AccountLoggedOutWhileStoring> id(new AccountLoggedOutWhileStoring(device));
    id->seeded = refresh;
    try {
        id->getAccessToken(qcs::IDENTITY_LEVEL_OWN);
    } catch (const qcs::CloudServiceException&) {
        // Whether the login reports the logout is not what is checked here.
    }
    ASSERT_TRUE(id->logoutStarted.load());
    id->logoutDone.get();

    EXPECT_FALSE(id->isLoggedIn());
    EXPECT_EQ(stored(), "");
    // The next start finds no token to sign the player back in with.
    auto next = account();
    EXPECT_THROW(next->getAccessToken(qcs::IDENTITY_LEVEL_OWN), qcs::CloudServiceQuilmLoginRequiredException);
    EXPECT_FALSE(next->isLoggedIn());
}

// Callers content with the device's token (level 1) get it while the
// account waits for the player; callers of the account's own (level 0) get
// the failure.
TEST_F(AccountLevelLoginTest, LevelOneFallsBackToTheDeviceTokenWhenTheAccountNeedsThePlayer) {
    auto id = account();
    const std::string token = id->getAccessToken(qcs::IDENTITY_LEVEL_DEVICE_FALLBACK);
    EXPECT_EQ(token, device->getAccessToken(qcs::IDENTITY_LEVEL_OWN));
    const auto checked = cloud.tokens().check(token, "access");
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->level, 1);
    EXPECT_THROW(id->getAccessToken(qcs::IDENTITY_LEVEL_OWN), qcs::CloudServiceQuilmLoginRequiredException);
    EXPECT_FALSE(id->isLoggedIn());

    // Other failures are not the player's to solve: no fall-back.
    qcs::CloudRegistry().write(kKey, issuedRefreshToken());
    cloud.script("POST", kRefresh, {ScriptedAnswer::code(503, "busy")});
    try {
        id->getAccessToken(qcs::IDENTITY_LEVEL_DEVICE_FALLBACK);
        ADD_FAILURE() << "no exception";
    } catch (const qcs::CloudServiceException& e) {
        EXPECT_EQ(e.getErrorCode(), 503);
    }

    // Once the account has its session, level 1 gets the account's token.
    EXPECT_NE(id->getAccessToken(qcs::IDENTITY_LEVEL_DEVICE_FALLBACK), device->getAccessToken(qcs::IDENTITY_LEVEL_OWN));
    EXPECT_TRUE(id->isLoggedIn());
}

// The profile fetch sends its token by hand: never in the clear to a host
// off this machine.
TEST_F(AccountLevelLoginTest, TheProfileFetchKeepsItsTokenOffPlainRemoteHosts) {
    lang::Ptr<qcs::QuilmDeviceIdentity> remote(new qcs::QuilmDeviceIdentity(
        "http://192.0.2.1:9", "app1", "2.5", qcs::getClientCredential(), "en_US", "Apple", "HD", ""));
    lang::Ptr<TestAccount> id(new TestAccount(remote));
    try {
        id->fetchUserProfile("secret-token");
        ADD_FAILURE() << "no exception";
    } catch (const qcs::CloudServiceException& e) {
        EXPECT_EQ(e.getErrorCode(), -1);
    }
    EXPECT_EQ(id->getUserProfile().getPublicAccountId(), "");
}

}  // namespace
