/*
 * Runs HalvernFriends, and at the end the connector alone, against the local cloud and checks
 * callbacks, events and requests together. A full connect asks the network for profile and
 * friends, posts the link, uploads the friends' ids and refetches the account's own profile; then
 * come the success callback and the two events. The events do not say which connect they belong
 * to, so startConnect points current at the outcome that collects them along with the callbacks.
 * That outcome must live until current is moved or reset. Tests with a table rebuild the scripted
 * state and the service for each case, so no case depends on the one before it.
 */
#include <gtest/gtest.h>
#include <list>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cloud/core/CloudServiceException.h"
#include "cloud/identity/HalvernFriends.h"
#include "cloud/identity/SocialNetworkConnectUser.h"
#include "cloud/identity/SocialNetworkConnector.h"
#include "cloud/identity/tests/FriendsFixture.h"
#include "engine/lang/event/Events.h"
#include "testing/LogCapture.h"

namespace {

using friends_test::FriendsFixture;
using friends_test::ScriptedSocialManager;
using localcloud::ScriptedAnswer;
using qcs::HalvernSocialNetworkProfile;
using qcs::friends::ConnectError;
using qcs::friends::GetFriendsError;
using qcs::friends::HalvernFriends;
using qcs::friends::IsConnectedError;
using Pairs = std::vector<std::pair<std::string, std::string>>;

const qcs::SocialNetwork FACEBOOK = qcs::SOCIAL_NETWORK_FACEBOOK;

// What a connect delivered.
struct ConnectOutcome {
    // Callbacks and events go into one list so that their order relative to each other can be
    // compared. The entry "finished 1 1" is a success on network 1, "finished 0 1" a failure on
    // it.
    std::vector<std::string> order;  // "success", "failure N", "connected N", "finished B N"
    // Set by the success callback only, so it stays empty after a failure.
    std::optional<HalvernSocialNetworkProfile> profile;
    // Counts callbacks and leaves events out: success, finished and connected together give 1.
    // Waiting for a total above 0 therefore waits for the callback itself.
    int total() const {
        int n = 0;
        for (const auto& s : order) n += s.rfind("success", 0) == 0 || s.rfind("failure", 0) == 0;
        return n;
    }
};

class FriendsTest : public FriendsFixture {
protected:
    FriendsTest() {
        // Events that come while current is null are dropped, such as those of a connect nobody is
        // recording.
        links.push_back(lang::event::listen(qcs::friends::SOCIAL_NETWORK_CONNECTED, [this](qcs::SocialNetwork n) {
            if (current) current->order.push_back("connected " + std::to_string(n));
        }));
        links.push_back(
            lang::event::listen(qcs::friends::CONNECT_FINISHED, [this](bool success, qcs::SocialNetwork n) {
                if (current) current->order.push_back("finished " + std::to_string(success) + " " + std::to_string(n));
            }));
    }

    std::unique_ptr<HalvernFriends> service(const std::vector<qcs::SocialNetwork>& networks = {}) {
        return std::make_unique<HalvernFriends>(identity.get(), &social, networks);
    }

    // Starts a connect whose outcomes go to `outcome`.
    void startConnect(HalvernFriends& friends, qcs::SocialNetwork network, ConnectOutcome& outcome) {
        // Set before the call, so no event of this connect can be missed. The callbacks hold
        // outcome by reference, so it has to outlive the connect.
        current = &outcome;
        friends.connect(
            network,
            [&outcome](qcs::SocialNetwork, const HalvernSocialNetworkProfile& profile) {
                outcome.order.push_back("success");
                outcome.profile = profile;
            },
            [&outcome](qcs::SocialNetwork, ConnectError e) {
                outcome.order.push_back("failure " + std::to_string(static_cast<int>(e)));
            });
    }
    ConnectOutcome connect(HalvernFriends& friends, qcs::SocialNetwork network) {
        ConnectOutcome outcome;
        startConnect(friends, network, outcome);
        EXPECT_TRUE(testing_support::pumpUntil([&] { return outcome.total() > 0; }));
        // The events come after the callback that ended the wait, so they need these frames to get
        // into the list.
        settle();
        // The outcome is local to this call; a later event must not be written through the old
        // pointer.
        current = nullptr;
        return outcome;
    }

    ConnectOutcome* current = nullptr;
    std::vector<lang::Ptr<lang::event::Link>> links;
};

TEST_F(FriendsTest, ConnectLinksUploadsRefetchesThenCallsBackAndAnnounces) {
    auto friends = service();
    const ConnectOutcome outcome = connect(*friends, FACEBOOK);
    // The caller's callback runs before the events tell everybody else.
    EXPECT_EQ(outcome.order, (std::vector<std::string>{"success", "finished 1 1", "connected 1"}));
    ASSERT_TRUE(outcome.profile);
    EXPECT_EQ(*outcome.profile, HalvernSocialNetworkProfile(FACEBOOK, "fb-me", "https://pictures.example/me", "Me Myself"));
    // The connect asks for the friend list with type 0, one request for the profile and one for
    // the friends.
    EXPECT_EQ(social.calls, (std::vector<std::string>{"profile 1", "friends 1 type 0"}));

    // The own profile is fetched last, after link and upload, so the fetch can already reflect
    // both.
    EXPECT_EQ(requestLines(), (std::vector<std::string>{"POST /identity/2.0/external/connect",
                                                        "POST /identity/2.0/friends", "GET /identity/3.0/profile/own"}));
    const auto link = cloud.journal("/identity/2.0/external/connect").at(0);
    EXPECT_EQ(link.header("Content-type"), "application/json");
    // Keys in ascending order, only the attributes that have a value (the
    // writer escapes "/").
    EXPECT_EQ(link.body,
              R"({"externalAttributes":{"accessToken":"fb-token","avatarUrl":"https:\/\/pictures.example\/me",)"
              R"("name":"Me Myself","userId":"fb-me"},"provider":"facebook"})");
    // The link is made in the name of the logged-in account, by the token of its session.
    EXPECT_EQ(link.header("X-Access-Token"), identity->getIdentity()->getAccessToken(0));
    // The friends' ids in the reverse of the network's order.
    EXPECT_EQ(cloud.journal("/identity/2.0/friends").at(0).form,
              (Pairs{{"networkId", "fb-c"}, {"networkId", "fb-b"}, {"networkId", "fb-a"}, {"networkProvider", "facebook"}}));
    // Looks at what the cloud stored, not only at what was sent; the upload keeps the order of the
    // form.
    EXPECT_EQ(socialLinks().links()["account-1"]["facebook"]["userId"], "fb-me");
    EXPECT_EQ(socialLinks().uploads()["account-1"]["facebook"], nlohmann::json::parse(R"(["fb-c","fb-b","fb-a"])"));

    // Connected may be connected again.
    EXPECT_EQ(connect(*friends, FACEBOOK).order.at(0), "success");
}

TEST_F(FriendsTest, ConnectWhileConnectingIsRefusedAndTheRunningOneEndsOnItsOwn) {
    auto friends = service();
    ConnectOutcome first;
    startConnect(*friends, FACEBOOK, first);
    // This connect does not go through startConnect, which would move current to second and take
    // the events away from first.
    ConnectOutcome second;
    friends->connect(
        FACEBOOK, [&](qcs::SocialNetwork, const HalvernSocialNetworkProfile&) { second.order.push_back("success"); },
        [&](qcs::SocialNetwork, ConnectError e) { second.order.push_back("failure " + std::to_string(static_cast<int>(e))); });
    // At once, inside the call.
    EXPECT_EQ(second.order, std::vector<std::string>{"failure 2"});
    EXPECT_TRUE(testing_support::pumpUntil([&] { return first.total() > 0; }));
    settle();
    EXPECT_EQ(first.order.at(0), "success");
    // The refusal was this call's only outcome; the end of the running connect is not reported to
    // it as well.
    EXPECT_EQ(second.order.size(), 1u);
    EXPECT_EQ(cloud.journal("/identity/2.0/external/connect").size(), 1u);
}

TEST_F(FriendsTest, ConnectFailuresAsTable) {
    struct Case {
        const char* name;
        // Applied on top of a state in which a connect would succeed, so each case differs from
        // success by this one change.
        std::function<void(ScriptedSocialManager&, localcloud::LocalCloud&)> arrange;
        std::vector<std::string> order;
        std::vector<std::string> requests;
    };
    // A failure on the social side ends with the failure callback alone: no request and no event.
    // Once the link request has been sent, a failure is also announced as "finished 0 1". The
    // connected event comes with success only.
    const std::vector<Case> cases = {
        {"social login refused",
         [](ScriptedSocialManager& s, localcloud::LocalCloud&) {
             s.network(social::FACEBOOK).loggedIn = false;
             s.network(social::FACEBOOK).loginSucceeds = false;
         },
         {"failure 3"}, {}},
        {"profile answer failed",
         [](ScriptedSocialManager& s, localcloud::LocalCloud&) { s.network(social::FACEBOOK).profile.result = 2; },
         {"failure 3"}, {}},
        {"friend list failed",
         [](ScriptedSocialManager& s, localcloud::LocalCloud&) { s.network(social::FACEBOOK).friends.result = 2; },
         {"failure 3"}, {}},
        {"link refused",
         [](ScriptedSocialManager&, localcloud::LocalCloud& c) {
             // With the link refused, neither the upload nor the profile fetch is tried.
             c.script("POST", "/identity/2.0/external/connect", {ScriptedAnswer::code(500, "no")});
         },
         {"failure 3", "finished 0 1"}, {"POST /identity/2.0/external/connect"}},
        {"upload refused",
         [](ScriptedSocialManager&, localcloud::LocalCloud& c) {
             // The link stands by then and is not taken back: no disconnect request follows the
             // refused upload.
             c.script("POST", "/identity/2.0/friends", {ScriptedAnswer::code(503, "busy")});
         },
         {"failure 3", "finished 0 1"}, {"POST /identity/2.0/external/connect", "POST /identity/2.0/friends"}},
        {"link cut",
         [](ScriptedSocialManager&, localcloud::LocalCloud& c) {
             // A connection cut without an answer counts like a refusal, and the request is not
             // sent a second time.
             c.script("POST", "/identity/2.0/external/connect", {ScriptedAnswer::cutConnection()});
         },
         {"failure 3", "finished 0 1"}, {"POST /identity/2.0/external/connect"}},
        {"no friends: no upload",
         [](ScriptedSocialManager& s, localcloud::LocalCloud&) { s.network(social::FACEBOOK).friends.friends.clear(); },
         {"success", "finished 1 1", "connected 1"},
         {"POST /identity/2.0/external/connect", "GET /identity/3.0/profile/own"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Scripts, journal and networks are all reset, since a script or a failed result left over
        // from one case would change the next.
        cloud.clearScripts();
        cloud.clearJournal();
        social.networks = {};
        auto& facebook = social.network(social::FACEBOOK);
        facebook.profile.result = 1;
        facebook.profile.user = ScriptedSocialManager::user("fb-me", "Me Myself");
        facebook.friends.result = 1;
        facebook.friends.friends = {ScriptedSocialManager::user("fb-a")};
        // Has to come after the good values above, which would otherwise overwrite the case's
        // change.
        c.arrange(social, cloud);
        auto friends = service();
        EXPECT_EQ(connect(*friends, FACEBOOK).order, c.order);
        EXPECT_EQ(requestLines(), c.requests);
        // Back to idle: a new connect is not refused as running.
        if (c.order.front() != "success") {
            // Only the login and the cloud's scripts are repaired. A case with a failing profile
            // or friend list fails again, with 3, so the check below only rules out 2, the refusal
            // of a second connect.
            social.network(social::FACEBOOK).loginSucceeds = true;
            cloud.clearScripts();
            EXPECT_NE(connect(*friends, FACEBOOK).order.front(), "failure 2");
        }
    }
}

TEST_F(FriendsTest, FailuresAreLoggedWithTheirCodeNeverTheServersBody) {
    // Made before the first request, so it sees the log lines of all three failures.
    testing_support::LogCapture log;
    auto friends = service();
    // Connect: the link refused.
    cloud.script("POST", "/identity/2.0/external/connect", {ScriptedAnswer::code(500, "secret-body-connect")});
    EXPECT_EQ(connect(*friends, FACEBOOK).order.front(), "failure 3");
    // The friends list refused.
    cloud.clearScripts();
    cloud.script("GET", "/identity/2.0/friends", {ScriptedAnswer::code(503, "secret-body-friends")});
    std::optional<int> got;
    friends->getFriends([&](const std::vector<qcs::HalvernUser>&) { got = 0; },
                        [&](GetFriendsError e) { got = static_cast<int>(e); });
    ASSERT_TRUE(testing_support::pumpUntil([&] { return got.has_value(); }));
    // The unlink refused.
    cloud.script("POST", "/identity/2.0/external/disconnect", {ScriptedAnswer::code(502, "secret-body-unlink")});
    std::optional<bool> unlinked;
    friends->disconnect(FACEBOOK, [&](qcs::SocialNetwork) { unlinked = true; },
                        [&](qcs::SocialNetwork) { unlinked = false; });
    ASSERT_TRUE(testing_support::pumpUntil([&] { return unlinked.has_value(); }));
    EXPECT_EQ(unlinked, false);

    // The three scripted bodies share this beginning, so one search covers them all.
    EXPECT_EQ(log.count("secret-body"), 0);
    // Provider and status are enough to find the failure; the disconnect and friends lines follow
    // the same pattern.
    EXPECT_TRUE(log.contains("Connecting facebook failed: code 500"));
    EXPECT_TRUE(log.contains("The friends request failed: code 503"));
    EXPECT_TRUE(log.contains("Disconnecting facebook failed: code 502"));
}

TEST_F(FriendsTest, ImmediateRefusalsAndEmptyCallbacks) {
    auto friends = service();
    ConnectOutcome none;
    startConnect(*friends, qcs::SOCIAL_NETWORK_NONE, none);
    // Checked without pumping: the refusal comes inside the call.
    EXPECT_EQ(none.order, std::vector<std::string>{"failure 1"});
    // Later events must not be added to this outcome.
    current = nullptr;

    const HalvernFriends::ConnectSuccess noSuccess;
    // One missing callback is enough for the exception: the success one here and in getFriends,
    // the failure one in disconnect.
    EXPECT_THROW(friends->connect(FACEBOOK, noSuccess, [](qcs::SocialNetwork, ConnectError) {}), std::invalid_argument);
    EXPECT_THROW(friends->getFriends({}, [](GetFriendsError) {}), std::invalid_argument);
    EXPECT_THROW(friends->disconnect(FACEBOOK, [](qcs::SocialNetwork) {}, {}), std::invalid_argument);
    EXPECT_THROW(friends->isConnected(FACEBOOK, {}, {}), std::invalid_argument);
    settle();
    // Nothing was started or changed.
    EXPECT_TRUE(social.calls.empty());
    EXPECT_TRUE(requestLines().empty());
    // The connect that threw has not left the service marked as connecting, or this would give
    // failure 2.
    EXPECT_EQ(connect(*friends, FACEBOOK).order.front(), "success");

    // A missing identity or social manager is reported with the cloud's own exception type, not
    // with the invalid_argument used for callbacks.
    EXPECT_THROW(HalvernFriends(nullptr, &social, {}), qcs::CloudServiceException);
    EXPECT_THROW(HalvernFriends(identity.get(), nullptr, {}), qcs::CloudServiceException);
}

TEST_F(FriendsTest, IsConnectedOutcomesAsTable) {
    struct Case {
        const char* name;
        // A single entry or an array; setOwnProfile takes both.
        nlohmann::json ownNetworks;
        bool loggedIn;
        int result;
        std::string socialUser;
        qcs::SocialNetwork network;
        // 1 is a call without a network, 2 an account with no uid for that network, 3 a network
        // that gave no signed-in user, and 4 two uids that differ.
        int expected;  // 0 success, else the error
    };
    const nlohmann::json me = {{"provider", "facebook"}, {"id", "fb-me"}};
    const std::vector<Case> cases = {
        {"network 0", me, true, 1, "fb-me", qcs::SOCIAL_NETWORK_NONE, 1},
        {"no profile of the network", nlohmann::json::array({{{"provider", "sinaweibo"}, {"id", "w"}}}), true, 1,
         "fb-me", FACEBOOK, 2},
        {"empty uid", {{"provider", "facebook"}, {"id", ""}}, true, 1, "fb-me", FACEBOOK, 2},
        {"not signed in", me, false, 1, "fb-me", FACEBOOK, 3},
        {"another user", me, true, 1, "fb-other", FACEBOOK, 4},
        {"the network gave no user", me, true, 2, "", FACEBOOK, 3},
        {"the same user", me, true, 1, "fb-me", FACEBOOK, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setOwnProfile(c.ownNetworks);
        // The service compares against the client's copy of the profile, so the new entries have
        // to be fetched before the question is asked.
        identity->getIdentityLevel2()->refreshUserProfile();
        auto& facebook = social.network(social::FACEBOOK);
        facebook.loggedIn = c.loggedIn;
        facebook.profile.result = c.result;
        facebook.profile.user = ScriptedSocialManager::user(c.socialUser, "Name");
        auto friends = service();
        std::optional<int> got;
        // Both callbacks receive the account's profile and the network's, so a failure can be
        // looked at from both sides.
        HalvernSocialNetworkProfile account, network;
        friends->isConnected(
            c.network,
            [&](qcs::SocialNetwork, const HalvernSocialNetworkProfile& a, const HalvernSocialNetworkProfile& n) {
                got = 0;
                account = a;
                network = n;
            },
            [&](qcs::SocialNetwork, const HalvernSocialNetworkProfile& a, const HalvernSocialNetworkProfile& n,
                IsConnectedError e) {
                got = static_cast<int>(e);
                account = a;
                network = n;
            });
        EXPECT_TRUE(testing_support::pumpUntil([&] { return got.has_value(); }));
        // An optional without a value is unequal to any number, so a callback that never came
        // fails here too.
        EXPECT_EQ(got, c.expected);
        // With two different users the caller is told both, the account's fb-me and the network's
        // fb-other.
        if (c.expected == 4) {
            EXPECT_EQ(account.uid, "fb-me");
            EXPECT_EQ(network.uid, "fb-other");
        }
    }
}

TEST_F(FriendsTest, TheAutomaticCheckReconnectsAMatchingNetwork) {
    {
        auto none = service({});
        // With no networks there is nothing to check, so the service is ready as soon as it is
        // made.
        EXPECT_TRUE(none->isInitialized());
        EXPECT_EQ(social.configured.back(), std::vector<social::SocialService>{});
    }
    social.network(social::WEIBO).loggedIn = false;
    auto friends = service({FACEBOOK, qcs::SOCIAL_NETWORK_SINAWEIBO});
    // The networks reach the social manager translated into its own values and in the order given.
    EXPECT_EQ(social.configured.back(), (std::vector<social::SocialService>{social::FACEBOOK, social::WEIBO}));
    EXPECT_EQ(friends->getSocialNetworks(), (std::vector<qcs::SocialNetwork>{FACEBOOK, qcs::SOCIAL_NETWORK_SINAWEIBO}));
    // The checks need answers that arrive through the pump, so they cannot be over yet.
    EXPECT_FALSE(friends->isInitialized());
    // A network whose check fails still counts as done; otherwise signed-out Weibo would keep this
    // waiting.
    EXPECT_TRUE(testing_support::pumpUntil([&] { return friends->isInitialized(); }));
    // Facebook matched and was connected again without the player; Weibo
    // has no profile in the account and failed its check.
    EXPECT_EQ(cloud.journal("/identity/2.0/external/connect").size(), 1u);
}

TEST_F(FriendsTest, GetFriendsCompletesTheListFromTheProfileSearch) {
    // Only player-2 gets a profile in the cloud below; player-3 is left without one to show what
    // happens to a friend the search does not find.
    identityService().setFriends("account-1", nlohmann::json::parse(R"([
        {"id": "player-2", "socialNetworks": [{"networkId": "fb-2", "provider": "facebook"}]},
        {"id": "player-3"}])"));
    identityService().putProfile("account-2", nlohmann::json::parse(R"({"accountId": "account-2",
        "publicAccountId": "player-2", "personal": {"nickName": "Two", "imageAssets":
        [{"url": "https://pictures.example/2.png", "hash": "h", "dimension": 64, "size": 10}]}})"));
    auto friends = service();
    std::optional<std::vector<qcs::HalvernUser>> list;
    friends->getFriends([&](const std::vector<qcs::HalvernUser>& l) { list = l; },
                        [&](GetFriendsError e) { ADD_FAILURE() << static_cast<int>(e); });
    ASSERT_TRUE(testing_support::pumpUntil([&] { return list.has_value(); }));
    // The friend list decides who is in the result and in which order; the search only adds to its
    // entries.
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].accountId, "player-2");
    EXPECT_EQ((*list)[0].nickName, "Two");
    ASSERT_EQ((*list)[0].avatarAssets.size(), 1u);
    EXPECT_EQ((*list)[0].avatarAssets[0].url, "https://pictures.example/2.png");
    // This comes from the friend list, as the searched profile names no networks, so completing an
    // entry must not wipe what it already had.
    EXPECT_EQ((*list)[0].socialNetworkProfiles.at(0).uid, "fb-2");
    // No search result: kept as listed.
    EXPECT_EQ((*list)[1].accountId, "player-3");
    EXPECT_EQ((*list)[1].nickName, "");
    // A single search serves the whole list, with one publicAccountId field for each friend.
    EXPECT_EQ(requestLines(),
              (std::vector<std::string>{"GET /identity/2.0/friends", "POST /identity/2.0/profile/search"}));
    EXPECT_EQ(cloud.journal("/identity/2.0/profile/search").at(0).form,
              (Pairs{{"publicAccountId", "player-2"}, {"publicAccountId", "player-3"}}));
}

TEST_F(FriendsTest, GetFriendsFailuresAsTable) {
    struct Case {
        const char* name;
        const char* path;
        std::vector<ScriptedAnswer> answers;
        int expected;  // 0: success with no friends
    };
    // A 200 whose body gives no list counts as an account without friends, while a 204 is an error
    // of its own. A failed search fails the whole call with 2; the caller does not get the
    // uncompleted list.
    std::vector<Case> cases = {
        {"204", "/identity/2.0/friends", {ScriptedAnswer::code(204, "")}, 1},
        {"not JSON", "/identity/2.0/friends", {ScriptedAnswer::code(200, "{oops")}, 0},
        {"no friends", "/identity/2.0/friends", {ScriptedAnswer::code(200, "{}")}, 0},
        {"search fails", "/identity/2.0/profile/search", {ScriptedAnswer::code(500, "down")}, 2},
    };
    // The shared failures are all put on the friend list request and must all end as 2.
    for (auto& f : cloud_test::scriptedFailures()) cases.push_back({f.name, "/identity/2.0/friends", f.answers, 2});
    // One friend is needed for the search to happen at all: an empty list sends none, so the case
    // "search fails" would otherwise succeed.
    identityService().setFriends("account-1", nlohmann::json::parse(R"([{"id": "player-2"}])"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cloud.clearScripts();
        cloud.clearJournal();
        // The method follows from the path, since the search is a POST and the list a GET; a
        // script for the wrong method would leave the request to the normal route.
        cloud.script(std::string(c.path).find("search") != std::string::npos ? "POST" : "GET", c.path, c.answers);
        // Stays in force until the end of this round, so it covers the whole request.
        cloud_test::TimeoutFor timeout(c.answers);
        auto friends = service();
        std::optional<int> got;
        // A value that no case delivers, so a count of 0 shows that the callback really set it.
        size_t count = 99;
        friends->getFriends(
            [&](const std::vector<qcs::HalvernUser>& l) {
                got = 0;
                count = l.size();
            },
            [&](GetFriendsError e) { got = static_cast<int>(e); });
        ASSERT_TRUE(testing_support::pumpUntil([&] { return got.has_value(); }));
        EXPECT_EQ(got, c.expected);
        if (c.expected == 0) {
            EXPECT_EQ(count, 0u);
            // Without ids there is nothing to search for, so the call ends after the first
            // request.
            EXPECT_TRUE(cloud.journal("/identity/2.0/profile/search").empty());
        }
    }
}

TEST_F(FriendsTest, DisconnectSignsOutAtOnceThenUnlinks) {
    auto friends = service();
    ASSERT_EQ(connect(*friends, FACEBOOK).order.front(), "success");
    cloud.clearJournal();
    social.calls.clear();
    std::vector<std::string> outcome;
    friends->disconnect(FACEBOOK, [&](qcs::SocialNetwork n) { outcome.push_back("ok " + std::to_string(n)); },
                        [&](qcs::SocialNetwork n) { outcome.push_back("failed " + std::to_string(n)); });
    // Nothing has been pumped yet: the network is signed out inside the call, whatever the cloud
    // answers later.
    EXPECT_EQ(social.calls, std::vector<std::string>{"logout 1"});
    EXPECT_TRUE(outcome.empty());
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !outcome.empty(); }));
    EXPECT_EQ(outcome, std::vector<std::string>{"ok 1"});
    // The profile is fetched again after the unlink, as it is after a connect.
    EXPECT_EQ(requestLines(),
              (std::vector<std::string>{"POST /identity/2.0/external/disconnect", "GET /identity/3.0/profile/own"}));
    // Unlike the link, which sends JSON, the unlink is a form with the provider as its only field.
    EXPECT_EQ(cloud.journal("/identity/2.0/external/disconnect").at(0).form, (Pairs{{"provider", "facebook"}}));
    EXPECT_FALSE(socialLinks().links()["account-1"].contains("facebook"));

    // Not linked any more: the service answers 404.
    outcome.clear();
    friends->disconnect(FACEBOOK, [&](qcs::SocialNetwork) { outcome.push_back("ok"); },
                        [&](qcs::SocialNetwork) { outcome.push_back("failed"); });
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !outcome.empty(); }));
    EXPECT_EQ(outcome, std::vector<std::string>{"failed"});
    // A 2xx other than 200 is no success either.
    outcome.clear();
    cloud.script("POST", "/identity/2.0/external/disconnect", {ScriptedAnswer::code(202, "{}")});
    friends->disconnect(FACEBOOK, [&](qcs::SocialNetwork) { outcome.push_back("ok"); },
                        [&](qcs::SocialNetwork) { outcome.push_back("failed"); });
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !outcome.empty(); }));
    EXPECT_EQ(outcome, std::vector<std::string>{"failed"});
}

TEST_F(FriendsTest, AServiceDestroyedWhileItsWorkerRunsDropsTheResult) {
    // The 300 ms leave time to destroy the service while the request is still waiting for its
    // answer.
    cloud.script("POST", "/identity/2.0/external/connect", {ScriptedAnswer::slow(std::chrono::milliseconds(300))});
    // Declared outside the block because the event is still written to it after the service has
    // gone.
    ConnectOutcome outcome;
    {
        auto friends = service();
        startConnect(*friends, FACEBOOK, outcome);
        // Once the journal shows the request, the worker is past the point where it could have
        // been stopped before sending.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return !cloud.journal("/identity/2.0/external/connect").empty(); }));
    }
    // The worker finishes on its own; only the event remains.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !outcome.order.empty(); }));
    settle();
    // Neither the success callback nor the connected event comes, although the link itself
    // succeeded.
    EXPECT_EQ(outcome.order, std::vector<std::string>{"finished 1 1"});
    current = nullptr;
}

// ---- the connector alone ----

class OtherUser : public qcs::SocialNetworkUser {
public:
    // The same key twice, to show that attributes are a list of pairs and neither value is lost;
    // the space in the first value has to survive the encoding of the form.
    Attributes getAttributes() const override { return {{"token", "t 1"}, {"token", "t2"}}; }
    // Becomes part of the request path, as in /identity/2.0/facebook/upgrade.
    std::string getProvider() const override { return "facebook"; }
};

TEST_F(FriendsTest, ConnectorAttributesAndTheUpgradeForm) {
    social::GetUserProfileResponse onlyId;
    onlyId.user.userId = "u1";
    onlyId.user.userName = "handle";  // not sent
    // Attributes without a value are left out, so a profile with only an id gives a single pair.
    EXPECT_EQ(qcs::SocialNetworkConnectUser(FACEBOOK, onlyId).getAttributes(),
              (qcs::SocialNetworkUser::Attributes{{"userId", "u1"}}));
    EXPECT_TRUE(qcs::SocialNetworkConnectUser(FACEBOOK, social::GetUserProfileResponse()).getAttributes().empty());
    // No network means an empty provider name, not an exception.
    EXPECT_EQ(qcs::SocialNetworkConnectUser(qcs::SOCIAL_NETWORK_NONE, onlyId).getProvider(), "");
    EXPECT_EQ(qcs::SocialNetworkConnectUser(qcs::SOCIAL_NETWORK_SINAWEIBO, onlyId).getProvider(), "sinaweibo");

    // The connector's calls block until the cloud has answered, so the journal can be read
    // straight after them without pumping.
    qcs::SocialNetworkConnector connector(identity->getIdentityLevel2());
    // Empty attributes: an empty object; no upload without friends.
    const qcs::SocialNetworkConnectUser blank(FACEBOOK, social::GetUserProfileResponse());
    connector.connect(&blank, {});
    EXPECT_EQ(cloud.journal("/identity/2.0/external/connect").at(0).body,
              R"({"externalAttributes":{},"provider":"facebook"})");
    // Weibo's upload keeps the given order.
    connector.connect(std::make_unique<qcs::SocialNetworkConnectUser>(qcs::SOCIAL_NETWORK_SINAWEIBO, onlyId).get(),
                      {"a", "b"});
    // Index 0 is already Weibo's upload, which also shows that the connect without friends sent
    // none. A Facebook upload would have the ids reversed, b before a.
    EXPECT_EQ(cloud.journal("/identity/2.0/friends").at(0).form,
              (Pairs{{"networkId", "a"}, {"networkId", "b"}, {"networkProvider", "sinaweibo"}}));
    // Another kind of user goes to its provider's upgrade with a form (no
    // such route here: 404).
    try {
        OtherUser other;
        connector.connect(&other, {"x"});
        // Reached only if connect returns, which would let the test pass without the exception it
        // is about.
        ADD_FAILURE() << "no exception";
    } catch (const qcs::CloudServiceException& e) {
        // The exception carries the HTTP status as its error code.
        EXPECT_EQ(e.getErrorCode(), 404);
    }
    // The friend id x is not part of this form: only the user's attributes are sent.
    EXPECT_EQ(cloud.journal("/identity/2.0/facebook/upgrade").at(0).form, (Pairs{{"token", "t 1"}, {"token", "t2"}}));
    // A null user is refused with an exception, even when there are no friends to upload.
    EXPECT_THROW(connector.connect(nullptr, {}), qcs::CloudServiceException);
}

}  // namespace
