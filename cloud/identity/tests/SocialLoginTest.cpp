/*
 * Runs social login end to end against a local cloud. A scripted network hands its profile up
 * through the service, social and identity layers, the identity posts it to the exchange address,
 * and the tests compare the journalled request, the account that results and the persistent guest
 * id. The fixture's members form one chain that ends in socialManager, which each test passes to
 * identity(). Network state, account links and account profiles have to be arranged before
 * login(), because the login consumes them.
 */
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cloud/core/CloudRegistry.h"
#include "cloud/core/tests/CloudTestSupport.h"
#include "cloud/identity/AccountUUID.h"
#include "cloud/identity/HalvernIdentity.h"
#include "cloud/identity/tests/AccountTestSupport.h"
#include "cloud/social/HalvernSocialManager.h"
#include "cloud/social/SocialManager.h"
#include "cloud/social/SocialServiceManager.h"
#include "cloud/social/SocialUserProfile.h"
#include "cloud/social/tests/ScriptedSocialService.h"
#include "testing/cloud/LocalCloud.h"

namespace {

using account_test::kSessions;
using account_test::Outcome;
using localcloud::ScriptedAnswer;
using nlohmann::json;

// Used both to read the journal and to script answers, so the counted requests and the scripted
// ones share one address.
const char* const kExchange = "/identity/2.0/external/auth";

// The social layer as the game has it, down to a scripted network in
// place of the network's own client.
class SocialLoginTest : public account_test::AccountTest {
protected:
    // The default profile has a user id and a token but no app id, so an exchange made from it
    // carries two attributes.
    SocialLoginTest() {
        services.setServiceClasses(social::FACEBOOK, {social_test::ScriptedSocialService::classOf(network)});
        network->result = profile("fb-7", "net-token", "");
    }

    // An empty argument leaves its field untouched instead of storing an empty string.
    // profile("fb-7", "", "") therefore stands for a network that gave a user id and nothing else.
    static social::SocialUserProfile profile(const std::string& userId, const std::string& token,
                                             const std::string& appId) {
        social::SocialUserProfile p;
        if (!userId.empty()) p.userId = userId;
        if (!token.empty()) p.accessToken = token;
        if (!appId.empty()) p.appId = appId;
        return p;
    }

    // An account profile with a Facebook link, as "profile/own" answers it.
    static json linkedProfile(const std::string& accountId, const std::string& publicId, const std::string& uid) {
        // json::array fixes the type of the list. With plain braces, nlohmann's json picks array
        // or object from the shape of the contents.
        return {{"accountId", accountId},
                {"publicAccountId", publicId},
                {"personal", {{"nickName", "Linked " + uid}}},
                {"externalNetworks", json::array({{{"provider", "facebook"}, {"id", uid}}})}};
    }

    std::vector<localcloud::CloudRecord> exchanges() { return cloud.journal(kExchange); }

    // The tests keep this handle after the network is passed to the services, to change its
    // answers and read its counters.
    std::shared_ptr<social_test::ScriptedSocialService> network =
        std::make_shared<social_test::ScriptedSocialService>(social::FACEBOOK_NAME);
    // Order matters for these three: manager points to services and socialManager points to
    // manager. Members are built in declaration order and destroyed in reverse, so each pointer's
    // target outlives its holder.
    social::SocialServiceManager services;
    social::SocialManager manager{&services};
    social::HalvernSocialManager socialManager{&manager};
};

// The network user fb-7 is already linked to account-9, while the guest session belongs to
// account-1. The login therefore starts as account-1 and ends as account-9.
TEST_F(SocialLoginTest, ALoggedInNetworkTradesItsProfileForTheLinkedAccountsTokens) {
    network->loggedIn = true;
    externalAuth().link("facebook", "fb-7", "account-9", "net-token");
    identityService().putProfile("account-9", linkedProfile("account-9", "player-9", "fb-7"));
    // Read before the login, so that the last check can show that the id did not change.
    const std::string guestId = qcs::getAccountUUID();
    auto id = identity(&socialManager);

    const Outcome outcome = login(*id, qcs::HalvernIdentity::FACEBOOK);
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_EQ(outcome.failures, 0);
    // No login of the network was asked for.
    EXPECT_TRUE(network->loginParameters.empty());
    // The guest session that authenticates the exchange, then the social
    // login itself.
    EXPECT_EQ(loggedIn, 2);
    // The size is asserted before sent[0] is touched, since indexing an empty vector is undefined.
    const auto sent = exchanges();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("Content-type"), "application/json");
    // Compared as parsed JSON, so the order of keys in the body does not matter. There is no
    // clientId because the default profile has no app id.
    EXPECT_EQ(sent[0].json, json::parse(R"({"provider": "facebook",
        "externalAttributes": {"accessToken": "net-token", "userId": "fb-7"}})"));
    // The exchange carries the guest's own access token, which is how the cloud knows which
    // account asks.
    const auto guestToken = cloud.tokens().check(sent[0].header("X-Access-Token"), "access");
    ASSERT_TRUE(guestToken);
    EXPECT_EQ(guestToken->subject, "account-1");

    // The account's tokens and profile now, and the refresh token stored.
    const auto token = cloud.tokens().check(id->getIdentity()->getAccessToken(0), "access");
    ASSERT_TRUE(token);
    EXPECT_EQ(token->subject, "account-9");
    EXPECT_EQ(id->getUserProfile().getPublicAccountId(), "player-9");
    // Account type 1 follows a successful social login. Elsewhere in these tests a guest login
    // gives 0 and a logout gives 2.
    EXPECT_EQ(id->getAccountType(), 1);
    EXPECT_EQ(id->getNickName(), "Linked fb-7");
    EXPECT_TRUE(cloud.tokens().check(storedRefreshToken(), "session-refresh"));
    // Another account than the guest's: the guest id stays.
    EXPECT_EQ(qcs::getAccountUUID(), guestId);
}

// The network's loggedIn flag is not set here, so its login is requested exactly once, and the
// exchange then goes out once as in the test above.
TEST_F(SocialLoginTest, ANetworkLoggedOutIsLoggedInFirst) {
    externalAuth().link("facebook", "fb-7", "account-9");
    identityService().putProfile("account-9", linkedProfile("account-9", "player-9", "fb-7"));
    auto id = identity(&socialManager);
    EXPECT_EQ(login(*id, qcs::HalvernIdentity::FACEBOOK).successes, 1);
    EXPECT_EQ(network->loginParameters.size(), 1u);
    EXPECT_EQ(exchanges().size(), 1u);
}

TEST_F(SocialLoginTest, OnlyTheAttributesTheNetworkGaveAreSent) {
    network->loggedIn = true;
    struct Case {
        social::SocialUserProfile given;
        json attributes;
    };
    // Each row pairs what the network gave with the exact attributes expected. A missing value
    // leaves its key out instead of sending an empty string, and a profile with nothing in it
    // still sends an empty object.
    const Case cases[] = {
        {profile("fb-7", "", ""), {{"userId", "fb-7"}}},
        {profile("fb-7", "t", "app-3"), {{"accessToken", "t"}, {"userId", "fb-7"}, {"clientId", "app-3"}}},
        {profile("", "", ""), json::object()},
    };
    for (const Case& c : cases) {
        // Without this the journal would still hold the earlier rows' exchanges and the size check
        // below would fail from the second row on.
        cloud.clearJournal();
        network->result = c.given;
        auto id = identity(&socialManager);
        // The outcome is not looked at; only the request that went out is compared.
        login(*id, qcs::HalvernIdentity::FACEBOOK);
        const auto sent = exchanges();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].json["provider"], "facebook");
        EXPECT_EQ(sent[0].json["externalAttributes"], c.attributes);
    }
}

// A guest that links a network keeps its account, which becomes a full
// one: the persistent guest id is renewed, so that the next guest login
// opens a new guest account instead of finding this one again.
TEST_F(SocialLoginTest, AGuestThatBecomesAnAccountRenewsItsGuestId) {
    network->loggedIn = true;
    auto id = identity(&socialManager);
    // A plain guest login comes first, so the social login below starts from an existing guest
    // session, with account type 0.
    ASSERT_EQ(login(*id).successes, 1);
    ASSERT_EQ(id->getAccountType(), 0);
    const std::string publicId = id->getUserProfile().getPublicAccountId();
    const std::string guestId = qcs::getAccountUUID();
    // The persistent guest id is what the session request sends as installationId, which is why
    // renewing it changes the account that the next guest login opens.
    ASSERT_EQ(sessionRequests().back().json["access"]["installationId"], guestId);
    // Gives the guest's own account a profile with the Facebook link under the same public id, as
    // the profile read after the exchange should show it.
    identityService().putProfile("account-1", linkedProfile("account-1", publicId, "fb-7"));

    EXPECT_EQ(login(*id, qcs::HalvernIdentity::FACEBOOK).successes, 1);
    // The test created no link for fb-7, so this entry comes from the exchange, which tied the
    // network user to the guest's account.
    EXPECT_EQ(externalAuth().links()["facebook/fb-7"]["account"], "account-1");
    EXPECT_EQ(id->getAccountType(), 1);
    const std::string renewed = qcs::getAccountUUID();
    EXPECT_NE(renewed, guestId);
    EXPECT_FALSE(renewed.empty());

    // The device credentials carry the new id from now on.
    cloud.clearJournal();
    // The login that follows must open a new session as a guest, and with the journal just cleared
    // its request is the only one recorded.
    id->logout();
    ASSERT_EQ(login(*id).successes, 1);
    ASSERT_EQ(sessionRequests().size(), 1u);
    EXPECT_EQ(sessionRequests()[0].json["access"]["installationId"], renewed);
}

// The counterpart of the test above: fb-7 already belongs to account-9, so the login leaves the
// guest account instead of upgrading it. The guest id must stay, or the guest account left behind
// could not be found again.
TEST_F(SocialLoginTest, AGuestThatLinksAnotherAccountKeepsItsGuestId) {
    network->loggedIn = true;
    auto id = identity(&socialManager);
    ASSERT_EQ(login(*id).successes, 1);
    const std::string guestId = qcs::getAccountUUID();
    externalAuth().link("facebook", "fb-7", "account-9");
    identityService().putProfile("account-9", linkedProfile("account-9", "player-9", "fb-7"));
    EXPECT_EQ(login(*id, qcs::HalvernIdentity::FACEBOOK).successes, 1);
    EXPECT_EQ(id->getAccountType(), 1);
    EXPECT_EQ(qcs::getAccountUUID(), guestId);
}

// Whatever goes wrong, the caller sees one failure with code 5 and the same message. The rows
// differ in how many exchanges were sent and which codes the failure event carried.
TEST_F(SocialLoginTest, EveryFailureReportsOnceAsAFailedLogin) {
    struct Case {
        std::string name;
        std::function<void()> arrange;
        // When empty, the exchange is not scripted and the local cloud answers it itself.
        std::vector<ScriptedAnswer> exchangeAnswers;
        // Zero where the login fails before there is a profile to exchange.
        size_t exchanges;
        std::vector<int> events;  // LOGIN_FAILED of the completion
    };
    std::vector<Case> cases = {
        {"the network refuses its login",
         [&] {
             network->loggedIn = false;
             network->loginError = social::SocialError("test", 1, "cancelled");
         },
         {}, 0, {}},
        {"the network has no profile", [&] { network->error = social::SocialError("test", 2); }, {}, 0, {}},
        {"the exchange is refused", [] {}, {ScriptedAnswer::code(403, "no")}, 1, {}},
        {"the exchange answers no tokens", [] {}, {ScriptedAnswer::code(200, "{}")}, 1, {}},
        // (Every account the cloud knows has a profile: the profile's 404 is scripted.)
        {"the account has no profile",
         [&] { cloud.script("GET", "/identity/3.0/profile/own", {ScriptedAnswer::code(404, "no profile")}); }, {}, 1,
         {404}},
    };
    // Each scripted answer is expected to be used up by one request, so a failure made of two
    // answers expects two exchanges.
    for (const auto& failure : cloud_test::scriptedFailures())
        cases.push_back({std::string("the exchange: ") + failure.name, [] {}, failure.answers,
                         failure.answers.size(), {}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is shared by all rows, so everything a row may have changed is put back
        // first. arrange() has to run after clearScripts(), because one row scripts the profile
        // answer in it.
        network->loggedIn = true;
        network->loginError.reset();
        network->error.reset();
        network->result = profile("fb-7", "net-token", "");
        identityService().putProfile("account-1", linkedProfile("account-1", "player-1", "fb-7"));
        cloud.clearJournal();
        cloud.clearScripts();
        c.arrange();
        if (!c.exchangeAnswers.empty()) cloud.script("POST", kExchange, c.exchangeAnswers);
        failedCodes.clear();
        auto id = identity(&socialManager);
        {
            // The inner block ends shortTimeout's lifetime right after the login, before the next
            // row starts.
            cloud_test::TimeoutFor shortTimeout(c.exchangeAnswers);
            const Outcome outcome = login(*id, qcs::HalvernIdentity::FACEBOOK);
            EXPECT_EQ(outcome.successes, 0);
            EXPECT_EQ(outcome.failures, 1);
            EXPECT_EQ(outcome.code, 5);
            EXPECT_EQ(outcome.message, "Failed to login");
        }
        EXPECT_EQ(exchanges().size(), c.exchanges);
        EXPECT_EQ(failedCodes, c.events);
        // A failed login must not leave the identity looking like a full account.
        EXPECT_NE(id->getAccountType(), 1);
    }
}

TEST_F(SocialLoginTest, LogoutLogsTheLinkedNetworkOutToo) {
    network->loggedIn = true;
    externalAuth().link("facebook", "fb-7", "account-9");
    identityService().putProfile("account-9", linkedProfile("account-9", "player-9", "fb-7"));
    auto id = identity(&socialManager);
    ASSERT_EQ(login(*id, qcs::HalvernIdentity::FACEBOOK).successes, 1);
    int loggedOut = 0;
    auto link = lang::event::listen(qcs::HalvernIdentity::LOGGED_OUT, [&] { ++loggedOut; });
    id->logout();
    // Lets pending work finish before the counters are read.
    settle();
    EXPECT_EQ(network->logouts, 1);
    EXPECT_FALSE(network->loggedIn);
    EXPECT_EQ(loggedOut, 1);
    EXPECT_EQ(id->getAccountType(), 2);
    EXPECT_EQ(storedRefreshToken(), "");

    // A guest has no network to log out.
    ASSERT_EQ(login(*id).successes, 1);
    id->logout();
    settle();
    // Still 1 from the first logout, while loggedOut reaches 2: the event is sent for a guest's
    // logout as well.
    EXPECT_EQ(network->logouts, 1);
    EXPECT_EQ(loggedOut, 2);
}

}  // namespace
