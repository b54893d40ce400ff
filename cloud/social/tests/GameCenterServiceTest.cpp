/*
 * Tests a social login and request service against a local player whose state, friends and
 * failures come from small JSON texts. The fixture builds a player and hands it to a new service,
 * so both share that one player and the tests can act on either side. Logins and requests answer
 * through callbacks, and the helpers pump events until an answer has arrived before anything is
 * checked. A test must call make before login or run, because both helpers use the service it
 * creates. The last test skips the fixture and loads the player from a file instead.
 */
#include <gtest/gtest.h>

#include "cloud/core/tests/CloudTestSupport.h"
#include "cloud/social/GameCenterService.h"
#include "cloud/social/SocialAppRequest.h"
#include "cloud/social/SocialSharingRequest.h"
#include "cloud/social/tests/LoginRecord.h"
#include "testing/EventPump.h"
#include "testing/TempDir.h"

namespace {

using namespace social;
using testing_support::pumpUntil;

// The result of the parse is not checked here, so a text such as "[]" still reaches the player and
// tests how it copes with a root that is not an object.
util::JSON config(const std::string& text) {
    util::JSON json;
    json.parse(text);
    return json;
}

// The shared good case: player G:1 and two friends. The order of the friends matters, since tests
// expect G:2 at index 0 and G:3 at index 1.
const char* const SIGNED_IN = R"({"available": true, "signedIn": true, "player": {"id": "G:1", "alias": "Tess"},
    "friends": [{"playerID": "G:2", "displayName": "Bo Brook", "alias": "Bo"},
                {"playerID": "G:3", "displayName": "Cy Crane", "alias": "Cy"}]})";

using Login = social_test::LoginRecord;

class GameCenterServiceTest : public ::testing::Test {
protected:
    // Replaces both objects, so a loop can call this once per case and start each time with a
    // service that has not logged in.
    void make(const std::string& text) {
        player = std::make_shared<GameCenterLocalPlayer>(config(text));
        service = std::make_shared<GameCenterService>(player);
    }

    // Logs in and waits for the completion.
    Login login() {
        // The record starts with no calls counted, and the wait below ends as soon as its count
        // rises above zero. Callers get a copy, which does not change if the completion runs again
        // later.
        auto result = std::make_shared<Login>();
        service->loginWithParams({{"ignored", "1"}}, Login::into(result));
        EXPECT_TRUE(pumpUntil([&] { return result->calls > 0; }));
        return *result;
    }

    // Turns the callback into a return value. If no answer comes, the expectation fails but the
    // test goes on with a default response, so callers need no check for a missing one.
    SocialServiceResponse run(std::shared_ptr<const SocialServiceRequest> request) {
        std::optional<SocialServiceResponse> answer;
        service->startRequest(request, [&](const SocialServiceResponse& r) { answer = r; });
        EXPECT_TRUE(pumpUntil([&] { return answer.has_value(); }));
        return answer.value_or(SocialServiceResponse());
    }

    std::shared_ptr<GameCenterLocalPlayer> player;
    std::shared_ptr<GameCenterService> service;
};

TEST_F(GameCenterServiceTest, LocalPlayerLogsInAndGivesItsProfile) {
    make(SIGNED_IN);
    EXPECT_FALSE(service->isLoggedIn());
    const Login first = login();
    EXPECT_EQ(first.account, "G:1");
    EXPECT_FALSE(first.error);
    EXPECT_TRUE(service->isLoggedIn());

    // Authenticated already: the completion runs before login returns.
    int again = 0;
    // No pumping happens between this call and the check of the counter, so a completion that was
    // put off to a later frame would leave it at 0 and fail.
    service->loginWithParams({}, [&](const std::optional<std::string>& account, const std::optional<SocialError>&) {
        EXPECT_EQ(account, "G:1");
        ++again;
    });
    EXPECT_EQ(again, 1);

    const SocialServiceResponse profile = run(std::make_shared<SocialGetUserProfileRequest>());
    EXPECT_EQ(profile.serviceName, "Platform");
    EXPECT_FALSE(profile.error);
    const auto* user = std::get_if<SocialUserProfile>(&profile.result);
    // An assertion rather than an expectation, because get_if gives null when the result holds
    // another type and the lines below dereference it.
    ASSERT_TRUE(user);
    EXPECT_EQ(user->userId, "G:1");
    EXPECT_EQ(user->name, "Tess");
    EXPECT_EQ(user->userName, "Tess");
    EXPECT_FALSE(user->accessToken);

    service->logout();  // the player signs out in the system, not here
    EXPECT_TRUE(service->isLoggedIn());
}

TEST_F(GameCenterServiceTest, FriendsByIdOrWithNamesAndNeverAPage) {
    make(SIGNED_IN);
    login();
    // Type 0 yields ids alone. Types 1 and 7 both yield names, so any unlisted value such as 7 is
    // expected to act like 1 and not to fail.
    for (int type : {0, 1, 7}) {
        auto request = std::make_shared<SocialGetFriendsRequest>();
        request->getFriendsType = type;
        request->pagination = "ignored";
        const SocialServiceResponse response = run(request);
        EXPECT_FALSE(response.error);
        const auto* result = std::get_if<SocialGetFriendsResult>(&response.result);
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->nextPage);
        ASSERT_EQ(result->friends.size(), 2u);
        EXPECT_EQ(result->friends[0].userId, "G:2");
        EXPECT_EQ(result->friends[1].userId, "G:3");
        if (type == 0) {
            EXPECT_FALSE(result->friends[0].name);
            EXPECT_FALSE(result->friends[0].userName);
        } else {
            EXPECT_EQ(result->friends[0].name, "Bo Brook");
            EXPECT_EQ(result->friends[0].userName, "Bo");
        }
    }
}

TEST_F(GameCenterServiceTest, ErrorCodesByStateAndKind) {
    // Each row gives a config, whether to log in first, the request and the expected code. The
    // sharing request appears both ways: logged in it is unsupported, logged out it reports the
    // missing login, so the login check must come before the check of the request's kind.
    const struct {
        const char* config;
        bool login;
        std::shared_ptr<const SocialServiceRequest> request;
        int code;
    } cases[] = {
        {SIGNED_IN, true, std::make_shared<SocialSharingRequest>(), ERROR_UNSUPPORTED_REQUEST},
        {SIGNED_IN, true, std::make_shared<SocialAppRequest>(), ERROR_UNSUPPORTED_REQUEST},
        {SIGNED_IN, false, std::make_shared<SocialSharingRequest>(), ERROR_NOT_LOGGED_IN},
        {SIGNED_IN, false, std::make_shared<SocialGetUserProfileRequest>(), ERROR_NOT_LOGGED_IN},
        {R"({"available": true, "signedIn": true, "player": {"id": "G:1"}, "fail": ["friends"]})", true,
         std::make_shared<SocialGetFriendsRequest>(), ERROR_GET_FRIENDS_FAILED},
    };
    for (const auto& c : cases) {
        make(c.config);
        if (c.login) login();
        const SocialServiceResponse response = run(c.request);
        EXPECT_EQ(response.serviceName, "Platform");
        ASSERT_TRUE(response.error);
        EXPECT_EQ(response.error->domain, "Platform");
        EXPECT_EQ(response.error->code, c.code);
        EXPECT_TRUE(std::holds_alternative<std::monostate>(response.result));
    }

    // Here the list of friends can load but the lookup of players fails. Type 1 is set because it
    // asks for names; the failure must give the same code as a failed friends list, not a result
    // with ids only.
    make(R"({"available": true, "signedIn": true, "player": {"id": "G:1"}, "fail": ["players"]})");
    login();
    auto named = std::make_shared<SocialGetFriendsRequest>();
    named->getFriendsType = 1;
    EXPECT_EQ(run(named).error->code, ERROR_GET_FRIENDS_FAILED);
}

TEST_F(GameCenterServiceTest, LoginWithoutAPlayerFailsOnce) {
    // Four ways to have no player: signed out although an id is present, not available at all,
    // signed in but failing to authenticate, and a root that is an array. All must end in the same
    // error.
    for (const char* text : {R"({"available": true, "signedIn": false, "player": {"id": "G:1"}})",
                             R"({"available": false})", R"({"available": true, "signedIn": true, "fail": ["authenticate"]})",
                             "[]"}) {
        make(text);
        const Login result = login();
        EXPECT_EQ(result.calls, 1);
        EXPECT_FALSE(result.account);
        ASSERT_TRUE(result.error) << text;
        EXPECT_EQ(result.error->domain, "Platform");
        EXPECT_EQ(result.error->code, ERROR_NOT_LOGGED_IN);
        EXPECT_FALSE(service->isLoggedIn());
    }
}

// The platform runs its handler again whenever it authenticates anew; each
// login still hears once, and logins made meanwhile each hear too.
TEST_F(GameCenterServiceTest, EachLoginCompletesExactlyOnce) {
    make(SIGNED_IN);
    int first = 0;
    int second = 0;
    service->loginWithParams({}, [&](const auto&, const auto&) { ++first; });
    service->loginWithParams({}, [&](const auto&, const auto&) { ++second; });
    // The sum would also reach 2 if one completion ran twice and the other never did; the separate
    // checks at the end tell these cases apart.
    ASSERT_TRUE(pumpUntil([&] { return first + second == 2; }));
    player->authenticateAgain();
    player->authenticateAgain();
    // There is no condition to wait for when nothing should happen, so a few frames are pumped to
    // give an unwanted extra completion the chance to show up.
    testing_support::pumpFrames(3);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TEST_F(GameCenterServiceTest, AnswersForAServiceThatIsGoneAreDropped) {
    make(SIGNED_IN);
    int calls = 0;
    service->loginWithParams({}, [&](const auto&, const auto&) { ++calls; });
    // Dropped before any events are pumped, while the login is still waiting. The fixture keeps
    // its own pointer to the player, so authentication can still finish and only the answer to the
    // login is lost.
    service.reset();
    testing_support::pumpFrames(2);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(player->isAuthenticated());
}

TEST(GameCenterLocalPlayer, ReadsTheGameCentersFile) {
    // Declared first so that it is destroyed last, after the service and the player that was read
    // from its file.
    cloud_test::AppDataFolder folder;
    testing_support::writeFile(folder.file(GameCenterLocalPlayer::FILE_NAME), SIGNED_IN);
    auto player = GameCenterLocalPlayer::fromFile();
    GameCenterService service(player);
    std::vector<std::string> ids;
    bool done = false;
    // The friends are loaded from inside the handler, so they are asked for only once
    // authentication has answered. Capturing the player by reference keeps the stored handler from
    // owning the player that holds it.
    player->setAuthenticateHandler([&](const std::optional<SocialError>&) {
        player->loadFriends([&](const std::vector<std::string>& friends, const std::optional<SocialError>&) {
            ids = friends;
            done = true;
        });
    });
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    // No login was made through this service, so its state must come from the player it was given.
    EXPECT_TRUE(service.isLoggedIn());
    EXPECT_EQ(ids, (std::vector<std::string>{"G:2", "G:3"}));

    // A file that is not JSON: no network, and the file is set aside, not lost.
    testing_support::writeFile(folder.file(GameCenterLocalPlayer::FILE_NAME), "{broken");
    auto broken = GameCenterLocalPlayer::fromFile();
    // Nothing is pumped before this check, and the handler is never set on this second player.
    EXPECT_FALSE(broken->isAuthenticated());
    EXPECT_EQ(testing_support::readFile(folder.file(std::string(GameCenterLocalPlayer::FILE_NAME) + ".corrupt")),
              "{broken");
}

}  // namespace
