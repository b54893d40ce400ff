// A guest of the session login registers (the guest upgrade) and signs in
// with its e-mail elsewhere: one account id throughout, and the identity
// profile the client fetches after each step exists for it.
#include <gtest/gtest.h>

#include "engine/Settings.h"
#include "testing/cloud/AccountsService.h"
#include "testing/cloud/GraphService.h"
#include "testing/cloud/IdentityService.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/SessionLoginService.h"
#include "testing/cloud/SocialLinksService.h"
#include "testing/cloud/tests/CloudClient.h"

using namespace std::chrono_literals;
using localcloud::LocalCloud;
using localcloud_test::call;
using localcloud_test::Reply;
using nlohmann::json;

namespace {

// All tests start from one guest, account-7, whose profile is seeded in the session login service.
// The requests then go to the other services over HTTP, so the tests show that these agree on the
// same account id.
class SessionGuestAccountTest : public ::testing::Test {
protected:
    void SetUp() override {
        cloud.addService(std::make_unique<localcloud::IdentityService>());
        cloud.addService(std::make_unique<localcloud::SessionLoginService>());
        cloud.addService(std::make_unique<localcloud::AccountsService>());
        cloud.addService(std::make_unique<localcloud::SocialLinksService>());
        cloud.addService(std::make_unique<localcloud::GraphService>());
        cloud.start();
        // The profile is put straight into the service, as if a session login had made the guest.
        // It has no "plid" entry; the tests take the appearance of one as the sign of
        // registration.
        cloud.service<localcloud::SessionLoginService>().putProfile(
            "account-7", {{"accountId", "account-7"}, {"publicAccountId", "player-7"}, {"personal", {{"nickName", "Guest 7"}}}});
        // Account tokens in these tests are issued with 2 as the third argument, device tokens
        // with 1. The upgrade depends on that difference.
        guest = cloud.tokens().issue("access", "account-7", 2, 3600s).value;
    }

    // Reads the port from the running cloud, so it is meant for use after SetUp() has called
    // start().
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(cloud.port()) + path; }

    Reply get(const std::string& path, const std::string& token) {
        return call("GET", url(path), "", {"X-Access-Token: " + token});
    }

    // The form is sent as given: callers have to percent-encode the values themselves.
    Reply post(const std::string& path, const std::string& form, const std::string& token) {
        return call("POST", url(path), form, {"X-Access-Token: " + token, "Content-type: application/x-www-form-urlencoded"});
    }

    static std::string upgradeForm(const std::string& email) {
        return "persistentGuid=device-guid&email=" + email +
               "&password=a-long-password&birthday=1996-01-01&gender=female&locale=en_US";
    }

    // The session login a start makes with its stored refresh token.
    Reply startSession(const std::string& refreshToken) {
        const std::string salt(40, 'a');
        // The signature is computed from the shared secret, the salt and the client id, so the
        // clientSalt and clientId sent here must be the same values that went into it. The
        // installation id is a new one, which leaves the refresh token as the link to the old
        // account.
        const json access = {{"clientId", "app1"},
                             {"clientSignature", localcloud::IdentityService::clientSignature(
                                                     settings::kCloudClientSecret, salt, "app1")},
                             {"clientSalt", salt},
                             {"clientVersion", "1"},
                             {"persistentGuid", "device-guid"},
                             {"installationId", "a-new-installation"},
                             {"deviceType", "m"},
                             {"os", "Linux"},
                             {"osVersion", "6"},
                             {"sdkVersion", "1130400"},
                             {"tesselVersion", "66594"}};
        const json body = {{"access", access}, {"refresh", {{"token", refreshToken}}}};
        return call("POST", url("/session/1/apps/app1/sessions"), body.dump(), {"Content-Type: application/json"});
    }

    LocalCloud cloud;
    // The token issued before any upgrade. After an upgrade the reply brings an access token and a
    // refresh token of its own, which the tests use from then on where they check the registered
    // account.
    std::string guest;
};

// The game's next start opens its session with the refresh token it kept
// from the upgrade or the e-mail sign-in: the same account, not a new guest
// of the installation id the upgrade renewed; a device's token opens none.
TEST_F(SessionGuestAccountTest, TheNextStartsSessionOpensWithTheTokenTheUpgradeOrSignInGave) {
    Reply upgraded = post("/identity/3.0/guest/upgrade", upgradeForm("keeper%40example.org"), guest);
    ASSERT_EQ(upgraded.status, 200) << upgraded.body;
    // First source of a refresh token: the upgrade's reply. The session has to name account-7
    // although the installation id is unknown to the cloud.
    Reply session = startSession(json::parse(upgraded.body)["refreshToken"]);
    ASSERT_EQ(session.status, 200) << session.body;
    EXPECT_EQ(json::parse(session.body)["profile"]["accountId"], "account-7");
    EXPECT_EQ(json::parse(session.body)["profile"]["plid"]["email"], "keeper@example.org") << "no longer a guest";

    // The e-mail sign-in is itself made with a token, here that of a device with no account. The
    // reply then brings tokens for account-7.
    const std::string device = cloud.tokens().issue("access", "other-device", 1, 3600s).value;
    Reply login = post("/identity/3.0/plid/login", "email=keeper%40example.org&password=a-long-password", device);
    ASSERT_EQ(login.status, 200) << login.body;
    // Second source: the sign-in's reply, which must lead to the same account as the upgrade's
    // token did.
    session = startSession(json::parse(login.body)["refreshToken"]);
    ASSERT_EQ(session.status, 200) << session.body;
    EXPECT_EQ(json::parse(session.body)["profile"]["accountId"], "account-7");

    // This token is of the refresh kind but its subject is a device, not an account. It is refused
    // with 401 just like a string that was never issued, instead of opening a session for a new
    // guest.
    const std::string deviceRefresh = cloud.tokens().issue("refresh", "other-device", 1, 0s).value;
    EXPECT_EQ(startSession(deviceRefresh).status, 401);
    EXPECT_EQ(startSession("no-such-token").status, 401);
}

TEST_F(SessionGuestAccountTest, TheUpgradeKeepsTheAccountAndItsProfileCarriesTheEmail) {
    Reply before = get("/identity/3.0/profile/own", guest);
    ASSERT_EQ(before.status, 200) << before.body;
    // State before the upgrade, so that the e-mail found later is known to come from it.
    EXPECT_EQ(json::parse(before.body)["publicAccountId"], "player-7");
    EXPECT_FALSE(json::parse(before.body).contains("plid"));

    Reply upgraded = post("/identity/3.0/guest/upgrade", upgradeForm("keeper%40example.org"), guest);
    ASSERT_EQ(upgraded.status, 200) << upgraded.body;
    // Reads the profile with the access token from the upgrade's reply, which shows that the new
    // token stands for the old account.
    const json after = json::parse(get("/identity/3.0/profile/own", json::parse(upgraded.body)["accessToken"]).body);
    EXPECT_EQ(after["accountId"], "account-7");
    EXPECT_EQ(after["plid"]["email"], "keeper@example.org");
    // The address is expected in two places, under "plid" and under "personal", while the guest's
    // nickname next to it has to survive the change.
    EXPECT_EQ(after["personal"]["email"], "keeper@example.org");
    EXPECT_EQ(after["personal"]["nickName"], "Guest 7");

    // Another device: its own token, then the e-mail's sign-in names the same account.
    const std::string device = cloud.tokens().issue("access", "other-device", 1, 3600s).value;
    Reply login = post("/identity/3.0/plid/login", "email=keeper%40example.org&password=a-long-password", device);
    ASSERT_EQ(login.status, 200) << login.body;
    // The access token decides whose profile "own" is: the request comes from the other device,
    // but with the token the sign-in returned.
    const json signedIn = json::parse(get("/identity/3.0/profile/own", json::parse(login.body)["accessToken"]).body);
    EXPECT_EQ(signedIn["accountId"], "account-7");
    // A wrong password is answered with 403, though the device token itself is valid.
    EXPECT_EQ(post("/identity/3.0/plid/login", "email=keeper%40example.org&password=wrong", device).status, 403);
}

TEST_F(SessionGuestAccountTest, OnlyAGuestsOwnLevelTwoTokenUpgradesIt) {
    struct Case {
        const char* what;
        std::string token;
        int status;
    };
    const std::string device = cloud.tokens().issue("access", "device-1", 1, 3600s).value;
    // The two refusals differ: a valid token whose subject is no account gives 404, a string that
    // is no token gives 401.
    const Case cases[] = {
        {"a device's token names no account", device, 404},
        {"no token", "nope", 401},
    };
    for (const Case& c : cases)
        EXPECT_EQ(post("/identity/3.0/guest/upgrade", upgradeForm("a%40example.org"), c.token).status, c.status) << c.what;
    // Uses the same address as the refused attempts above, so its success also shows that a
    // refused upgrade does not reserve the address.
    ASSERT_EQ(post("/identity/3.0/guest/upgrade", upgradeForm("a%40example.org"), guest).status, 200);
    // Registered now: neither again nor with another address.
    EXPECT_EQ(post("/identity/3.0/guest/upgrade", upgradeForm("b%40example.org"), guest).status, 403);
    // An address already taken is refused for another guest.
    const std::string other = cloud.tokens().issue("access", "account-8", 2, 3600s).value;
    // account-8 has not registered yet, so the refusal is about the address: 412, as opposed to
    // the 403 for an account that is already registered.
    EXPECT_EQ(post("/identity/3.0/guest/upgrade", upgradeForm("a%40example.org"), other).status, 412);
    // A subject no service knows has no profile.
    EXPECT_EQ(get("/identity/3.0/profile/own", cloud.tokens().issue("access", "ghost", 2, 3600s).value).status, 404);
}

TEST_F(SessionGuestAccountTest, AConnectedNetworkIsInTheProfileAndItsFriendsAreTheAccountsFriends) {
    auto& graph = cloud.service<localcloud::GraphService>();
    // User 1000 lists 1001 and 1002 as friends, but 1002 is not added to the graph. That gives one
    // friend with details and one known by number alone.
    graph.addUser({"1000", "Local Player", "local.player", {"1001", "1002"}, {}, {}});
    graph.addUser({"1001", "Ada Lund", "ada.lund", {"1000"}, {}, {}});
    // Without a connected network the list is an empty array, not an absent key.
    EXPECT_EQ(json::parse(get("/identity/2.0/friends", guest).body)["socialFriends"], json::array());
    const json connect = {{"provider", "facebook"}, {"externalAttributes", {{"userId", "1000"}, {"accessToken", "t"}}}};
    ASSERT_EQ(call("POST", url("/identity/2.0/external/connect"), connect.dump(),
                   {"X-Access-Token: " + guest, "Content-type: application/json"})
                  .status,
              200);
    // The friends are reported by the client as repeated networkId fields, one per friend, so the
    // form has to be read as a list of pairs and not as a map.
    ASSERT_EQ(post("/identity/2.0/friends", "networkId=1001&networkId=1002&networkProvider=facebook", guest).status, 200);

    const json profile = json::parse(get("/identity/3.0/profile/own", guest).body);
    ASSERT_EQ(profile["socialNetworks"].size(), 1u) << profile.dump();
    EXPECT_EQ(profile["socialNetworks"][0]["id"], "1000");
    // The connect request sent just an id and a token, so the name in the profile has to come from
    // the graph service's user 1000.
    EXPECT_EQ(profile["socialNetworks"][0]["socialAttributes"]["name"], "Local Player");

    // Ada plays too (her account connected her), 1002 has no account.
    const std::string ada = cloud.tokens().issue("access", "account-9", 2, 3600s).value;
    // Once Ada's account-9 is connected to user 1001, the guest's friend 1001 can be matched to an
    // account.
    const json adaConnect = {{"provider", "facebook"}, {"externalAttributes", {{"userId", "1001"}}}};
    ASSERT_EQ(call("POST", url("/identity/2.0/external/connect"), adaConnect.dump(),
                   {"X-Access-Token: " + ada, "Content-type: application/json"})
                  .status,
              200);
    const json friends = json::parse(get("/identity/2.0/friends", guest).body)["socialFriends"];
    ASSERT_EQ(friends.size(), 2u) << friends.dump();
    // A friend with an account is listed under the account id and keeps the network id inside
    // socialNetworks. One without an account gets an id made of provider and number: "facebook"
    // and 1002 give "facebook-1002".
    EXPECT_EQ(friends[0]["id"], "account-9");
    EXPECT_EQ(friends[0]["socialNetworks"][0]["networkId"], "1001");
    EXPECT_EQ(friends[0]["socialNetworks"][0]["socialAttributes"]["name"], "Ada Lund");
    EXPECT_EQ(friends[1]["id"], "facebook-1002");
}

}  // namespace
