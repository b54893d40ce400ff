/*
 * Runs the Facebook service end to end against a graph service on the local machine, covering
 * login, logout, profile, shares, friends, app requests, opened links and failures. The fixture
 * starts the cloud and records the login notices. A test makes a service, logs in, sends requests
 * through run and compares the answers with the journal of what reached the server. Answers from
 * the network are waited for by pumping events. Scripted answers stand in for the graph's own on
 * one route and are used up call by call, so their number and order matter.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <sys/stat.h>

#include "cloud/core/LocalStorage.h"
#include "cloud/core/tests/CloudTestSupport.h"
#include "cloud/social/FacebookService.h"
#include "cloud/social/SocialNotificationCenter.h"
#include "cloud/social/SocialServiceUtils.h"
#include "cloud/social/tests/LoginRecord.h"
#include "testing/EventPump.h"
#include "testing/LogCapture.h"
#include "testing/cloud/GraphService.h"
#include "testing/cloud/LocalCloud.h"
#include "engine/io/FileSystem.h"
#include "engine/net/HttpRequest.h"

namespace {

using namespace social;
using namespace std::chrono_literals;
using localcloud::CloudRecord;
using localcloud::GraphService;
using localcloud::LocalCloud;
using localcloud::ScriptedAnswer;
using testing_support::pumpUntil;

using Login = social_test::LoginRecord;

// A Facebook service over its package, talking to the local cloud's graph
// service; the token file lives in a temporary app-data folder.
class FacebookServiceTest : public ::testing::Test {
protected:
    // Calls that should get an answer wait this long, well beyond a loaded
    // machine's round trip and short of the pump's deadline; calls that test
    // the time-out wait SHORT_MS for an answer scripted to come far later.
    static constexpr int GENEROUS_MS = 15000;
    static constexpr int SHORT_MS = 300;

    // User 102 has an empty third field, which the friends test expects to come back as a missing
    // user name. The login user is 100, so a login without further setup yields Tess's profile.
    // Both observers append to notices in order of arrival, which lets a test compare whole
    // sequences such as in, in, out.
    FacebookServiceTest() {
        cloud.addService(std::make_unique<GraphService>());
        cloud.start();
        GraphService::User tess{"100", "Tess Tester", "tess", {"101", "102"}, {}, {"102"}};
        graph().addUser(tess);
        graph().addUser({"101", "Bo Brook", "bo", {}, {}, {}});
        graph().addUser({"102", "Cy Crane", "", {}, {}, {}});
        graph().setLoginUser("100");
        loggedIn = SocialNotificationCenter::defaultCenter().addObserver(
            SOCIAL_SERVICE_LOGGED_IN_NOTIFICATION, [this](const auto& n) {
                notices.push_back("in");
                objects.push_back(n.object);
            });
        loggedOut = SocialNotificationCenter::defaultCenter().addObserver(
            SOCIAL_SERVICE_LOGGED_OUT_NOTIFICATION, [this](const auto& n) {
                notices.push_back("out");
                objects.push_back(n.object);
            });
    }
    ~FacebookServiceTest() override {
        // The observers capture this fixture, so they must not outlive it. Removing them in the
        // body matters because members are destroyed afterwards, in reverse order: notices and
        // objects go before service, and a notice posted while the service is torn down would
        // otherwise write into a destroyed vector.
        SocialNotificationCenter::defaultCenter().removeObserver(loggedIn);
        SocialNotificationCenter::defaultCenter().removeObserver(loggedOut);
    }

    GraphService& graph() { return cloud.service<GraphService>(); }

    FacebookSettings settings() const {
        FacebookSettings s;
        s.appId = "4242";
        s.graphBase = cloud.address() + "/graph";
        s.timeoutMs = GENEROUS_MS;
        return s;
    }

    // Keeps the package in the fixture, so a test can look at the session behind the service it
    // just made. The result is null when the package is not compatible, as the availability test
    // shows with version 3.13.
    std::shared_ptr<FacebookService> make(const FacebookSettings& s) {
        package = std::make_shared<FacebookPackage>(s);
        return FacebookService::create(package);
    }
    std::shared_ptr<FacebookService> make() { return make(settings()); }
    // A new service that waits only SHORT_MS for its answers, logged in
    // from the token an earlier login kept (the login itself had time).
    std::shared_ptr<FacebookService> remakeImpatient() {
        // Lets go of the old service before the new one opens from the token file. The fixture's
        // service stays empty until the caller assigns the returned one, and login and run both
        // use that member.
        service.reset();
        FacebookSettings s = settings();
        s.timeoutMs = SHORT_MS;
        std::shared_ptr<FacebookService> impatient = make(s);
        EXPECT_TRUE(impatient->isLoggedIn());
        return impatient;
    }

    // Logs in with the parameters and waits for the completion and, after a
    // success, for the profile that follows.
    Login login(const BaseSocialService::Parameters& parameters = {}) {
        auto result = std::make_shared<Login>();
        service->loginWithParams(parameters, Login::into(result));
        EXPECT_TRUE(pumpUntil([&] { return result->calls > 0; }));
        // The completion comes before the profile, so a success also waits for the account name; a
        // failed login would wait for it in vain and skips this.
        if (!result->error) {
            EXPECT_TRUE(pumpUntil([&] { return service->preferredAccount().has_value(); }));
        }
        testing_support::pumpFrames(2);
        return *result;
    }

    // Sends one request through the fixture's service and turns its callback into a return value.
    // The count is checked after two extra frames, so a request answered twice fails in whichever
    // test sent it. With no answer in time the check fails and an empty response is returned.
    SocialServiceResponse run(std::shared_ptr<const SocialServiceRequest> request) {
        std::optional<SocialServiceResponse> answer;
        int calls = 0;
        service->startRequest(request, [&](const SocialServiceResponse& r) {
            ++calls;
            answer = r;
        });
        EXPECT_TRUE(pumpUntil([&] { return answer.has_value(); }));
        testing_support::pumpFrames(2);
        EXPECT_EQ(calls, 1);
        return answer.value_or(SocialServiceResponse());
    }

    std::vector<CloudRecord> journal(const std::string& path) const { return cloud.journal(path); }

    // The order of declaration counts: members are destroyed from the last to the first, so the
    // service and its package go before the cloud they talk to, and the app-data folder with the
    // token file goes after all of them.
    cloud_test::AppDataFolder folder;
    LocalCloud cloud;
    std::shared_ptr<FacebookPackage> package;
    std::shared_ptr<FacebookService> service;
    std::vector<std::string> notices;
    std::vector<BaseSocialService*> objects;
    uint64_t loggedIn = 0;
    uint64_t loggedOut = 0;
};

// A null pointer leaves its field unset, which is not the same as a blank text: the test for
// shares with nothing to post uses both.
std::shared_ptr<SocialSharingRequest> sharing(int type, const char* text, const char* url, const char* title = nullptr,
                                              const char* image = nullptr) {
    auto request = std::make_shared<SocialSharingRequest>();
    request->sharingType = type;
    if (text) request->text = text;
    if (url) request->url = Url::parse(url);
    if (title) request->title = title;
    if (image) request->imageURL = Url::parse(image);
    return request;
}

// Versions must compare part by part as numbers: 3.9 is older than 3.14 because 9 is less than 14,
// although it sorts later as text or as a decimal. A suffix after the numbers, as in
// 3.14.1/linux-7, does no harm, while a version with no second part, an empty one or none at all
// counts as too old. The warning must appear exactly for the failing cases, with UNKNOWN shown for
// a missing version.
TEST(FacebookSdkVersion, OlderOrMissingVersionsFail) {
    const struct {
        std::optional<std::string> version;
        bool compatible;
    } cases[] = {{"3.14", true},          {"3.14.0", true},       {"3.14.0.0", true}, {"3.14.1/linux-7", true},
                 {"3.20", true},          {"4.0", true},          {"3.13.9", false},  {"3.9", false},
                 {"3.1", false},          {"3", false},           {"", false},        {std::nullopt, false}};
    for (const auto& c : cases) {
        testing_support::LogCapture log;
        EXPECT_EQ(FacebookService::isCompatibleWithFacebookSdk(c.version), c.compatible) << c.version.value_or("none");
        const std::string shown = c.version.value_or("UNKNOWN");
        EXPECT_EQ(log.contains("The Facebook SDK in use (" + shown + ") is older than the one required (3.14) by this SDK."),
                  !c.compatible);
    }
}

TEST_F(FacebookServiceTest, AvailableOnlyWithAnIdAndACompatiblePackage) {
    testing_support::LogCapture log;
    FacebookSettings noId = settings();
    noId.appId.clear();
    EXPECT_FALSE(FacebookService::isAvailable(FacebookPackage(noId)));
    EXPECT_TRUE(log.contains("FacebookService - You don't have FacebookAppID in plist!!!"));
    FacebookSettings old = settings();
    old.version = "3.13";
    EXPECT_FALSE(FacebookService::isAvailable(FacebookPackage(old)));
    EXPECT_FALSE(make(old));
    EXPECT_TRUE(FacebookService::isAvailable(FacebookPackage(settings())));
}

TEST_F(FacebookServiceTest, SettingsComeFromTheAppDataFile) {
    testing_support::writeFile(folder.file(FacebookSettings::FILE_NAME),
                               R"({"FacebookAppID": "777", "graphBase": "http://127.0.0.1:9/graph/", "timeoutMs": 1e9})");
    // The trailing slash is cut from the base, which keeps composed paths free of a double one,
    // and a time-out of 1e9 ms is held to the ceiling of 300000.
    FacebookSettings s = FacebookSettings::load();
    EXPECT_EQ(s.appId, "777");
    EXPECT_EQ(s.graphBase, "http://127.0.0.1:9/graph");
    EXPECT_EQ(s.timeoutMs, 300000);
    testing_support::writeFile(folder.file(FacebookSettings::FILE_NAME), R"({"FacebookAppID": "7://x"})");
    EXPECT_EQ(FacebookSettings::load().appId, "");  // would not make a scheme
}

// The birthday is left out when the parameter is there with a value other than true: absent gives
// four permissions, an empty value or false gives three, and an unrelated key changes nothing. The
// login then passes False with a capital to show that the same rule reaches the server's scope
// field, comma-separated and in this order.
TEST_F(FacebookServiceTest, ReadPermissionsAskForTheBirthdayUnlessTold) {
    const struct {
        std::map<std::string, std::string> parameters;
        bool birthday;
    } cases[] = {{{}, true},
                 {{{"permission_request_birthday", "TRUE"}}, true},
                 {{{"permission_request_birthday", "true"}}, true},
                 {{{"permission_request_birthday", "false"}}, false},
                 {{{"permission_request_birthday", ""}}, false},
                 {{{"other", "false"}}, true}};
    for (const auto& c : cases) {
        std::vector<std::string> expected = {"public_profile", "email", "user_friends"};
        if (c.birthday) expected.push_back("user_birthday");
        EXPECT_EQ(FacebookService::readPermissions(c.parameters), expected);
    }
    service = make();
    login({{"permission_request_birthday", "False"}});
    const std::vector<CloudRecord> logins = journal("/graph/oauth/login");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].formParam("scope"), "public_profile,email,user_friends");
    EXPECT_EQ(logins[0].formParam("client_id"), "4242");
    // The login route is called before a token exists, so no Authorization header may be there.
    EXPECT_EQ(logins[0].header("Authorization"), "");
}

TEST_F(FacebookServiceTest, LoginOpensTheSessionAndKeepsItsTokenPrivate) {
    testing_support::LogCapture log;
    service = make();
    EXPECT_FALSE(service->isLoggedIn());
    EXPECT_TRUE(log.contains("FacebookService LoggedIn: NO, FB SDK VERSION: TesselFacebookPackage.3.14.1"));
    const Login result = login();
    EXPECT_EQ(result.calls, 1);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.account, std::nullopt);  // the profile comes after the completion
    EXPECT_TRUE(service->isLoggedIn());
    EXPECT_EQ(notices, std::vector<std::string>{"in"});
    EXPECT_EQ(objects.at(0), service.get());
    EXPECT_EQ(service->preferredAccount(), "Tess Tester");
    EXPECT_EQ(service->cachedAccounts(), std::vector<std::string>{"Tess Tester"});
    EXPECT_TRUE(log.contains("FacebookService Logged In (state changed to: 513)"));
    EXPECT_TRUE(log.contains("isOSFacebookAccountConfigured: NO"));

    // The "me" call carried the token the login gave.
    const std::string token = package->activeSession().accessToken();
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(journal("/graph/me").at(0).header("Authorization"), "Bearer " + token);

    const std::string file = folder.file(package->settings().tokenFile);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions, which must let the owner alone
    // read and write. The token's text must not be found in the raw file, though the service made
    // below gets the same token back from it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(testing_support::readFile(file).find(token), std::string::npos);
    for (const std::string& message : log.messages()) EXPECT_EQ(message.find(token), std::string::npos) << message;

    // A service made later opens from the kept token, before anyone asks.
    service.reset();
    // make builds a new package too, so the old session cannot supply the token and it must come
    // from the file.
    service = make();
    EXPECT_TRUE(service->isLoggedIn());
    EXPECT_EQ(package->activeSession().accessToken(), token);
}

// Puts a token issued for user 101 into the token file before a service exists. The service opens
// from it without calling the login route and then fetches the profile, so the name is Bo Brook
// and not that of the login user 100. The inner block ends the storage object's life before the
// service reads the same file.
TEST_F(FacebookServiceTest, AHandedTokenLogsInSilently) {
    const std::string token = graph().issueToken("101");
    {
        qcs::LocalStorage storage(settings().tokenFile);
        storage.setContent(R"({"accessToken": ")" + token + R"(", "permissions": ["public_profile"]})");
    }
    service = make();
    EXPECT_TRUE(service->isLoggedIn());
    ASSERT_TRUE(pumpUntil([&] { return service->preferredAccount().has_value(); }));
    EXPECT_EQ(service->preferredAccount(), "Bo Brook");
    EXPECT_TRUE(journal("/graph/oauth/login").empty());
    EXPECT_EQ(notices, std::vector<std::string>{"in"});

    // Logging in again while open completes at once with the account.
    int calls = 0;
    // No pumping follows, so the completion has to run inside this call.
    service->loginWithParams({}, [&](const std::optional<std::string>& account, const std::optional<SocialError>& e) {
        EXPECT_EQ(account, "Bo Brook");
        EXPECT_FALSE(e);
        ++calls;
    });
    EXPECT_EQ(calls, 1);
}

// Each way for the login call to go wrong must give one completion, an error of the graph client's
// domain with the code listed, and a session closed as failed. The declined case has no script and
// gets the graph's own refusal. It has to stay first in the table, because the check after the
// loop expects the first journal entry to have status 403.
TEST_F(FacebookServiceTest, ADeclinedOrBrokenLoginFailsOnce) {
    const struct {
        const char* what;
        std::vector<ScriptedAnswer> answers;
        int code;
    } cases[] = {
        {"declined", {}, FacebookGraphClient::ERROR_HTTP},
        {"503", {ScriptedAnswer::code(503, "busy")}, FacebookGraphClient::ERROR_HTTP},
        {"cut", {ScriptedAnswer::cutConnection()}, FacebookGraphClient::ERROR_TRANSPORT},
        {"slow", {ScriptedAnswer::slow(10s)}, FacebookGraphClient::ERROR_TRANSPORT},
        {"not json", {ScriptedAnswer::code(200, "<html>")}, FacebookGraphClient::ERROR_BAD_ANSWER},
        {"no token", {ScriptedAnswer::code(200, "{}")}, FacebookGraphClient::ERROR_BAD_ANSWER},
    };
    for (const auto& c : cases) {
        graph().setDeclineLogin(std::string(c.what) == "declined");
        cloud.script("POST", "/graph/oauth/login", c.answers);
        FacebookSettings s = settings();
        // This case alone shortens the wait, to 300 ms against an answer held for 10 s. The others
        // keep the long one, so a loaded machine does not turn their errors into time-outs.
        if (std::string(c.what) == "slow") s.timeoutMs = SHORT_MS;
        service = make(s);
        const Login result = login();
        EXPECT_EQ(result.calls, 1) << c.what;
        ASSERT_TRUE(result.error) << c.what;
        EXPECT_EQ(result.error->domain, FacebookGraphClient::ERROR_DOMAIN) << c.what;
        EXPECT_EQ(result.error->code, c.code) << c.what;
        EXPECT_FALSE(service->isLoggedIn());
        EXPECT_EQ(package->activeSession().state(), FacebookSession::CLOSED_LOGIN_FAILED);
    }
    EXPECT_EQ(journal("/graph/oauth/login").at(0).status, 403);
    EXPECT_TRUE(notices.empty());
}

// The completion waits through states on the way, runs once on the first
// open, and never again when the token is renewed (which posts the
// logged-in notification again).
TEST_F(FacebookServiceTest, TheLoginStateMachine) {
    // Holding the answer for 300 ms keeps the session in its opening state long enough to see it
    // and to start a second login meanwhile. That second one is refused with its own error, while
    // the first still succeeds.
    cloud.script("POST", "/graph/oauth/login", {ScriptedAnswer::slow(300ms)});
    service = make();
    auto first = std::make_shared<Login>();
    auto second = std::make_shared<Login>();
    service->loginWithParams({}, Login::into(first));
    EXPECT_EQ(package->activeSession().state(), FacebookSession::CREATED_OPENING);
    EXPECT_EQ(first->calls, 0);
    service->loginWithParams({}, Login::into(second));  // while the first runs
    ASSERT_TRUE(pumpUntil([&] { return first->calls == 1 && second->calls == 1; }));
    EXPECT_FALSE(first->error);
    ASSERT_TRUE(second->error);
    EXPECT_EQ(second->error->code, FacebookGraphClient::ERROR_REFUSED);
    EXPECT_TRUE(service->isLoggedIn());

    package->activeSession().extendAccessToken(graph().issueToken("100"));
    // The renewed token moves the session to another open state, which posts a second logged-in
    // notice but must leave the first login's count at one; the frames pumped next give a stray
    // call time to appear.
    EXPECT_EQ(package->activeSession().state(), FacebookSession::OPEN_TOKEN_EXTENDED);
    testing_support::pumpFrames(3);
    EXPECT_EQ(first->calls, 1);
    EXPECT_EQ(notices, (std::vector<std::string>{"in", "in"}));

    service->logout();
    EXPECT_EQ(first->calls, 1);
    EXPECT_EQ(notices, (std::vector<std::string>{"in", "in", "out"}));
}

// Closing the session while the login answer is held for 200 ms must complete the login at once,
// which is why the count is checked without pumping. The error is the service's own not-logged-in
// one, not one of the graph client.
TEST_F(FacebookServiceTest, ALoginClosedBeforeItOpenedFailsOnce) {
    cloud.script("POST", "/graph/oauth/login", {ScriptedAnswer::slow(200ms)});
    service = make();
    auto result = std::make_shared<Login>();
    service->loginWithParams({}, Login::into(result));
    package->activeSession().close();
    ASSERT_EQ(result->calls, 1);
    EXPECT_EQ(result->error->domain, "Facebook");
    EXPECT_EQ(result->error->code, ERROR_NOT_LOGGED_IN);
    // The late answer arrives and is dropped.
    ASSERT_TRUE(pumpUntil([&] {
        const std::vector<CloudRecord> logins = journal("/graph/oauth/login");
        return !logins.empty() && logins[0].status == 200;
    }));
    // The 200 in the journal shows that the server has answered; these frames let that answer come
    // in, where it must neither complete the login again nor open the session.
    testing_support::pumpFrames(5);
    EXPECT_EQ(result->calls, 1);
    EXPECT_FALSE(service->isLoggedIn());
}

// Logout removes the token file, the profile and the cached account list, and keeps the preferred
// account name. A second logout is silent, so the notices stay at two. A request sent afterwards
// is still answered through its callback, with the service's name and the not-logged-in code.
TEST_F(FacebookServiceTest, LogoutForgetsTheLoginButNotTheAccountName) {
    service = make();
    login();
    ASSERT_TRUE(io::appDataExists(package->settings().tokenFile));
    service->logout();
    EXPECT_FALSE(service->isLoggedIn());
    EXPECT_FALSE(io::appDataExists(package->settings().tokenFile));
    EXPECT_FALSE(service->fbUserProfile());
    EXPECT_FALSE(service->cachedAccounts());
    EXPECT_EQ(service->preferredAccount(), "Tess Tester");
    EXPECT_EQ(notices, (std::vector<std::string>{"in", "out"}));
    service->logout();  // logged out already: nothing
    EXPECT_EQ(notices.size(), 2u);

    const SocialServiceResponse response = run(std::make_shared<SocialGetUserProfileRequest>());
    EXPECT_EQ(response.serviceName, "Facebook");
    ASSERT_TRUE(response.error);
    EXPECT_EQ(response.error->code, ERROR_NOT_LOGGED_IN);
}

TEST_F(FacebookServiceTest, ProfileAndAvatarAddresses) {
    service = make();
    login();
    const SocialServiceResponse response = run(std::make_shared<SocialGetUserProfileRequest>());
    EXPECT_FALSE(response.error);
    const auto* profile = std::get_if<SocialUserProfile>(&response.result);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->userId, "100");
    EXPECT_EQ(profile->userName, "tess");
    EXPECT_EQ(profile->name, "Tess Tester");
    EXPECT_EQ(profile->accessToken, package->activeSession().accessToken());
    EXPECT_EQ(profile->profileImageURL, cloud.address() + "/graph/100/picture?type=large");
    EXPECT_EQ(journal("/graph/me").size(), 1u);  // the profile known from the login serves

    lang::Ptr<net::HttpRequest> http(new net::HttpRequest());
    const net::HttpResponse picture = http->executeGet(*profile->profileImageURL);
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // The slashes in the id are escaped, so the odd id 1/../2 stays one path segment and cannot
    // climb to another route.
    EXPECT_EQ(FacebookService::facebookAvatarImageURLFromUserId("http://g", "1/../2"),
              "http://g/1%2F..%2F2/picture?type=normal");

    auto unknown = std::make_shared<SocialServiceRequest>();
    const SocialServiceResponse refused = run(unknown);
    EXPECT_EQ(refused.error->code, ERROR_UNSUPPORTED_REQUEST);
    EXPECT_EQ(refused.error->domain, "Facebook");
}

// The table fixes which fields each kind sends, and in which order, since whole forms are
// compared. A video drops its title and picture; a score sends its text as the score and gets no
// post id; a link sends its text twice, as description and as message, and leaves out what is
// missing; a plain status is trimmed, so "  hello there \n" goes out as "hello there".
TEST_F(FacebookServiceTest, EachShareKindReachesItsPathWithItsParameters) {
    using Fields = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char* what;
        std::shared_ptr<SocialSharingRequest> request;
        const char* path;
        Fields form;
        bool postId;
    } cases[] = {
        {"video", sharing(1, "watch", "http://v.example/1", "Title", "http://v.example/1.png"), "/graph/me/feed",
         {{"description", "watch"}, {"link", "http://v.example/1"}}, true},
        {"score", sharing(2, "1200", nullptr, "Title"), "/graph/me/scores", {{"score", "1200"}}, false},
        {"link", sharing(0, "look", "http://l.example/a?b=1&c", "Title", "http://l.example/i.png"), "/graph/me/feed",
         {{"description", "look"},
          {"link", "http://l.example/a?b=1&c"},
          {"message", "look"},
          {"name", "Title"},
          {"picture", "http://l.example/i.png"}},
         true},
        {"link without text", sharing(0, nullptr, "http://l.example/a"), "/graph/me/feed",
         {{"link", "http://l.example/a"}}, true},
        {"status", sharing(0, "  hello there \n", nullptr), "/graph/me/feed", {{"message", "hello there"}}, true},
    };
    service = make();
    login();
    // Without this the first case would send the permission request as well, which lies under the
    // same path prefix, and the count of one call would not hold.
    run(sharing(0, "warm up", nullptr));  // asks for the publish permission
    for (const auto& c : cases) {
        cloud.clearJournal();
        const SocialServiceResponse response = run(c.request);
        EXPECT_FALSE(response.error) << c.what << ": " << response.error.value_or(SocialError()).description();
        const auto* result = std::get_if<SocialSharingResult>(&response.result);
        ASSERT_TRUE(result) << c.what;
        EXPECT_EQ(result->sharedPostId.has_value(), c.postId) << c.what;
        const std::vector<CloudRecord> posted = journal("/graph/me/");
        ASSERT_EQ(posted.size(), 1u) << c.what;
        EXPECT_EQ(posted[0].path, c.path) << c.what;
        EXPECT_EQ(posted[0].method, "POST");
        EXPECT_EQ(posted[0].form, c.form) << c.what;
    }
}

// The first share asks for the permission and the second relies on it. The journal is not cleared
// in between, so the final count of one spans three shares and two services; the third share would
// raise it to two if the grant were not kept with the token.
TEST_F(FacebookServiceTest, ThePublishPermissionIsAskedForOnce) {
    service = make();
    login();
    run(sharing(0, "one", nullptr));
    run(sharing(0, "two", nullptr));
    const std::vector<CloudRecord> asked = journal("/graph/me/permissions");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].formParam("permission"), "publish_actions");
    EXPECT_EQ(asked[0].formParam("audience"), "friends");
    EXPECT_EQ(journal("/graph/me/feed").size(), 2u);
    // Kept with the token: a later service does not ask again.
    service.reset();
    service = make();
    run(sharing(0, "three", nullptr));
    EXPECT_EQ(journal("/graph/me/permissions").size(), 1u);
}

// A refused permission must stop the share before the feed route is called, while the permission
// request itself is seen once. The second half allows publishing again and sends a share with no
// text and one of white space, which trims to nothing: both get the sharing error and no result,
// and the feed stays untouched.
TEST_F(FacebookServiceTest, SharesThatCannotGoOutFailWithTheSharingCode) {
    service = make();
    login();
    graph().setDeclinePublish(true);
    const SocialServiceResponse declined = run(sharing(0, "hi", nullptr));
    ASSERT_TRUE(declined.error);
    EXPECT_EQ(declined.error->domain, "Facebook");
    EXPECT_EQ(declined.error->code, ERROR_SHARING_FAILED);
    EXPECT_EQ(journal("/graph/me/permissions").size(), 1u);
    EXPECT_TRUE(journal("/graph/me/feed").empty());

    // Nothing to post: answered, not left waiting.
    graph().setDeclinePublish(false);
    for (auto request : {sharing(0, nullptr, nullptr), sharing(0, " \n\t", nullptr)}) {
        const SocialServiceResponse empty = run(request);
        ASSERT_TRUE(empty.error);
        EXPECT_EQ(empty.error->domain, "Facebook");
        EXPECT_EQ(empty.error->code, ERROR_SHARING_FAILED);
        EXPECT_TRUE(std::holds_alternative<std::monostate>(empty.result));
    }
    EXPECT_TRUE(journal("/graph/me/feed").empty());
}

// Errors from the graph keep the client's domain and code and are not turned into the service's
// sharing error. The permission is granted before the table starts, so each share goes on to meet
// the answers scripted for the feed route. The 401 is scripted twice, so that a repeated attempt
// would meet it as well.
TEST_F(FacebookServiceTest, GraphFailuresReachTheCallerUnchanged) {
    service = make();
    login();
    run(sharing(0, "warm up", nullptr));  // the permission is granted
    const struct {
        const char* what;
        std::vector<ScriptedAnswer> answers;
        int code;
        const char* status;
    } cases[] = {
        {"503", {ScriptedAnswer::code(503, R"({"error": {"message": "down", "code": 9}})")},
         FacebookGraphClient::ERROR_HTTP, "503"},
        {"401 twice", {ScriptedAnswer::code(401), ScriptedAnswer::code(401)}, FacebookGraphClient::ERROR_HTTP, "401"},
        {"cut", {ScriptedAnswer::cutConnection()}, FacebookGraphClient::ERROR_TRANSPORT, nullptr},
        {"bad body", {ScriptedAnswer::code(200, "{")}, FacebookGraphClient::ERROR_BAD_ANSWER, nullptr},
    };
    for (const auto& c : cases) {
        cloud.script("POST", "/graph/me/feed", c.answers);
        const SocialServiceResponse response = run(sharing(0, "hi", nullptr));
        ASSERT_TRUE(response.error) << c.what;
        EXPECT_EQ(response.error->domain, FacebookGraphClient::ERROR_DOMAIN) << c.what;
        EXPECT_EQ(response.error->code, c.code) << c.what;
        if (c.status) {
            EXPECT_EQ(response.error->userInfo.at("httpStatus"), c.status);
        }
        EXPECT_TRUE(std::holds_alternative<std::monostate>(response.result)) << c.what;
        // Drops answers a case did not use, which a later share would otherwise receive.
        cloud.clearScripts();
    }
    cloud.script("POST", "/graph/me/feed", {ScriptedAnswer::code(503, R"({"error": {"message": "down", "code": 9}})")});
    const SocialServiceResponse told = run(sharing(0, "hi", nullptr));
    // The graph's JSON error body is unpacked: its message becomes the error's message, and its
    // number 9 becomes the text "9" under graphCode.
    EXPECT_EQ(told.error->message, "down");
    EXPECT_EQ(told.error->userInfo.at("graphCode"), "9");

    // A revoked token: the Graph says so and the caller hears it.
    cloud.clearScripts();
    graph().revokeToken(package->activeSession().accessToken());
    // No script is set now, so this 401 is the graph's own answer to a token it no longer accepts.
    EXPECT_EQ(run(sharing(0, "hi", nullptr)).error->userInfo.at("httpStatus"), "401");
}

// The login runs with the long time-out and the friends call with the short one, so a slow machine
// does not fail the login. An answer held for 10 s against a wait of 300 ms must end as a
// transport error.
TEST_F(FacebookServiceTest, ASlowGraphTimesOut) {
    service = make();
    login();
    service = remakeImpatient();
    cloud.script("GET", "/graph/me/friends", {ScriptedAnswer::slow(10s)});
    const SocialServiceResponse response = run(std::make_shared<SocialGetFriendsRequest>());
    ASSERT_TRUE(response.error);
    EXPECT_EQ(response.error->code, FacebookGraphClient::ERROR_TRANSPORT);
}

// The profile ("me") and the friends list when the Graph fails: the caller
// hears the failure, gets no result, stays logged in, and the next call
// works again.
TEST_F(FacebookServiceTest, ProfileAndFriendsFailuresReachTheCaller) {
    // The same answers are tried on the profile and on the friends list. The case "no id, no list"
    // is built to fail both: its id is a number where the profile needs a string, and its data is
    // an object where the friends need a list. Where status is null no HTTP status is expected,
    // and the check on it is skipped.
    const struct {
        const char* what;
        ScriptedAnswer answer;
        int code;
        const char* status;
    } cases[] = {
        {"503", ScriptedAnswer::code(503, R"({"error": {"message": "down", "code": 2}})"),
         FacebookGraphClient::ERROR_HTTP, "503"},
        {"401", ScriptedAnswer::code(401, R"({"error": {"message": "bad token", "code": 190}})"),
         FacebookGraphClient::ERROR_HTTP, "401"},
        {"cut", ScriptedAnswer::cutConnection(), FacebookGraphClient::ERROR_TRANSPORT, nullptr},
        {"not json", ScriptedAnswer::code(200, "{\"id\": "), FacebookGraphClient::ERROR_BAD_ANSWER, nullptr},
        {"empty", ScriptedAnswer::code(200, ""), FacebookGraphClient::ERROR_BAD_ANSWER, nullptr},
        {"no id, no list", ScriptedAnswer::code(200, R"({"id": 7, "name": ["x"], "data": {"id": "101"}})"),
         FacebookGraphClient::ERROR_BAD_ANSWER, nullptr},
        {"an array", ScriptedAnswer::code(200, "[]"), FacebookGraphClient::ERROR_BAD_ANSWER, nullptr},
        {"slow", ScriptedAnswer::slow(10s), FacebookGraphClient::ERROR_TRANSPORT, nullptr},
    };
    for (const auto& c : cases) {
        const bool slow = std::string(c.what) == "slow";
        FacebookSettings s = settings();
        if (slow) s.timeoutMs = SHORT_MS;
        cloud.reset();
        graph().addUser({"101", "Bo Brook", "bo", {"102"}, {}, {}});
        graph().addUser({"102", "Cy Crane", "", {}, {}, {}});
        {
            qcs::LocalStorage storage(s.tokenFile);
            storage.setContent(R"({"accessToken": ")" + graph().issueToken("101") +
                               R"(", "permissions": ["public_profile"]})");
        }
        // Each answer twice running (as 401 twice): the profile's first is
        // taken by the silent login's "me", its second by the caller's.
        cloud.script("GET", "/graph/me", {c.answer, c.answer});
        cloud.script("GET", "/graph/me/friends", {c.answer, c.answer});
        service = make(s);
        ASSERT_TRUE(service->isLoggedIn()) << c.what;
        ASSERT_TRUE(pumpUntil([&] { return !journal("/graph/me").empty(); })) << c.what;

        const std::vector<std::shared_ptr<const SocialServiceRequest>> requests = {
            std::make_shared<SocialGetUserProfileRequest>(), std::make_shared<SocialGetFriendsRequest>(),
            std::make_shared<SocialGetFriendsRequest>()};
        // One profile and two friends lists use up the scripted answers: after the silent login
        // one is left on the profile route, and two wait on the friends route.
        for (const auto& request : requests) {
            const SocialServiceResponse response = run(request);
            EXPECT_EQ(response.serviceName, "Facebook") << c.what;
            ASSERT_TRUE(response.error) << c.what << " " << request->className();
            EXPECT_EQ(response.error->domain, FacebookGraphClient::ERROR_DOMAIN) << c.what;
            EXPECT_EQ(response.error->code, c.code) << c.what << " " << request->className();
            if (c.status) {
                EXPECT_EQ(response.error->userInfo.at("httpStatus"), c.status) << c.what;
            }
            EXPECT_TRUE(std::holds_alternative<std::monostate>(response.result)) << c.what;
        }
        EXPECT_FALSE(service->preferredAccount()) << c.what;
        EXPECT_FALSE(service->cachedAccounts()) << c.what;
        // Even a 401 leaves the session open: a failing call is reported but does not log the user
        // out.
        EXPECT_TRUE(service->isLoggedIn()) << c.what;

        // The scripts are used up: both work again (given the time to).
        if (slow) {
            service.reset();
            service = make();
        }
        const SocialServiceResponse profile = run(std::make_shared<SocialGetUserProfileRequest>());
        ASSERT_TRUE(std::holds_alternative<SocialUserProfile>(profile.result)) << c.what;
        EXPECT_EQ(std::get<SocialUserProfile>(profile.result).userId, "101") << c.what;
        EXPECT_EQ(service->cachedAccounts(), std::vector<std::string>{"Bo Brook"}) << c.what;
        const SocialServiceResponse friends = run(std::make_shared<SocialGetFriendsRequest>());
        ASSERT_TRUE(std::holds_alternative<SocialGetFriendsResult>(friends.result)) << c.what;
        EXPECT_EQ(std::get<SocialGetFriendsResult>(friends.result).friends.size(), 1u) << c.what;
        // Gone before the next round resets the cloud, so this service cannot use up the next
        // case's answers.
        service.reset();
    }
}

// Type 0 asks for bare ids, and type 1 for names, user names and picture addresses as well. Friend
// 102 has an empty user name in the graph, which must come through as none and not as an empty
// string. The last check looks at the first friends call, the one of type 0, which has to go out
// without query parameters.
TEST_F(FacebookServiceTest, FriendsByIdOrWithNamesAndAvatars) {
    service = make();
    login();
    for (int type : {0, 1}) {
        auto request = std::make_shared<SocialGetFriendsRequest>();
        request->getFriendsType = type;
        const SocialServiceResponse response = run(request);
        const auto* result = std::get_if<SocialGetFriendsResult>(&response.result);
        ASSERT_TRUE(result);
        ASSERT_EQ(result->friends.size(), 2u);
        EXPECT_EQ(result->friends[0].userId, "101");
        EXPECT_FALSE(result->nextPage);
        if (type == 0) {
            EXPECT_FALSE(result->friends[0].name);
            EXPECT_FALSE(result->friends[0].profileImageURL);
        } else {
            EXPECT_EQ(result->friends[0].name, "Bo Brook");
            EXPECT_EQ(result->friends[0].userName, "bo");
            EXPECT_FALSE(result->friends[1].userName);  // the Graph gave none
            EXPECT_EQ(result->friends[1].profileImageURL, cloud.address() + "/graph/102/picture?type=normal");
        }
    }
    EXPECT_TRUE(journal("/graph/me/friends").at(0).query.empty());
}

// Pages are followed while the answer names one; a batch of 5000 names the
// next page for the caller instead, and the caller's pagination goes on
// from there.
TEST_F(FacebookServiceTest, FriendsPaging) {
    // Pages are added whole until the batch reaches 5000 or no page follows. 60 friends in pages
    // of 25 take 25 + 25 + 10, three requests in one batch. 7000 in pages of 2000 pass 5000 with
    // the third page, so the first call gives 6000 and the second the last 1000, four requests in
    // all. Exactly 5000 fill the batch but name no next page, since nothing is left.
    const struct {
        int friends;
        int pageSize;
        std::vector<size_t> batches;  // what each call in turn gives
        size_t requests;
    } cases[] = {
        {60, 25, {60}, 3},
        {4999, 5000, {4999}, 1},
        {5000, 5000, {5000}, 1},
        {5001, 5000, {5000, 1}, 2},
        {7000, 2000, {6000, 1000}, 4},
    };
    service = make();
    login();
    for (const auto& c : cases) {
        GraphService::User tess = *graph().user("100");
        tess.friends.clear();
        for (int i = 0; i < c.friends; ++i) tess.friends.push_back("f" + std::to_string(i));
        graph().addUser(tess);
        graph().setPageSize(c.pageSize);
        cloud.clearJournal();
        auto request = std::make_shared<SocialGetFriendsRequest>();
        std::vector<std::string> ids;
        for (size_t b = 0; b < c.batches.size(); ++b) {
            const SocialServiceResponse response = run(request);
            const auto* result = std::get_if<SocialGetFriendsResult>(&response.result);
            ASSERT_TRUE(result) << c.friends;
            EXPECT_EQ(result->friends.size(), c.batches[b]) << c.friends;
            EXPECT_EQ(result->nextPage.has_value(), b + 1 < c.batches.size()) << c.friends;
            for (const SocialUser& u : result->friends) ids.push_back(u.userId.value_or(""));
            request = std::make_shared<SocialGetFriendsRequest>();
            request->pagination = result->nextPage;
        }
        // Joining the batches must give the full list in order, so a friend lost, repeated or
        // swapped at a page boundary is found here.
        EXPECT_EQ(ids, tess.friends) << c.friends;
        EXPECT_EQ(journal("/graph/me/friends").size(), c.requests) << c.friends;
    }

    // A page somewhere else would carry the token there: refused unsent.
    cloud.clearJournal();
    auto elsewhere = std::make_shared<SocialGetFriendsRequest>();
    // This address names another host than the graph's base. The next one begins with the right
    // base, but its ".." steps out of /graph, so a plain prefix comparison would let it pass.
    elsewhere->pagination = "http://127.0.0.2:1/graph/me/friends?after=1";
    EXPECT_EQ(run(elsewhere).error->code, FacebookGraphClient::ERROR_REFUSED);
    elsewhere->pagination = cloud.address() + "/graph/../echo/1.0/x";
    EXPECT_EQ(run(elsewhere).error->code, FacebookGraphClient::ERROR_REFUSED);
    EXPECT_TRUE(cloud.journal().empty());
}

// The mode decides how the recipients travel: 0 puts them comma-separated under "to", 1 puts them
// under "suggestions", and 2 uses "to" after fetching the frictionless recipients. With no
// recipients, "to" is still sent once with an empty value, which formParams shows as a list
// holding one empty string.
TEST_F(FacebookServiceTest, AppRequestsAndTheirDialog) {
    service = make();
    login();
    const struct {
        int mode;
        std::vector<std::string> ids;
        const char* key;
        const char* value;
    } modes[] = {{0, {"101", "102"}, "to", "101,102"},
                 {1, {"101"}, "suggestions", "101"},
                 {2, {"102"}, "to", "102"},
                 {0, {}, "to", ""}};
    for (const auto& m : modes) {
        cloud.clearJournal();
        auto request = std::make_shared<SocialAppRequest>();
        request->userInteractionMode = m.mode;
        request->userIds = m.ids;
        request->title = "Join";
        request->message = "Play with me";
        const SocialServiceResponse response = run(request);
        EXPECT_FALSE(response.error);
        const auto* result = std::get_if<SocialAppRequestResult>(&response.result);
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->canceled);
        const std::vector<CloudRecord> calls = journal("/graph/");
        ASSERT_EQ(calls.size(), m.mode == 2 ? 2u : 1u);
        const CloudRecord& dialog = calls.back();
        EXPECT_EQ(dialog.path, "/graph/dialog/apprequests");
        EXPECT_EQ(dialog.formParams(m.key), std::vector<std::string>{m.value});
        EXPECT_EQ(dialog.formParams(m.mode == 1 ? "to" : "suggestions").size(), 0u);
        EXPECT_EQ(dialog.formParam("message"), "Play with me");
        EXPECT_EQ(dialog.formParam("title"), "Join");
        EXPECT_EQ(dialog.formParam("frictionless"), m.mode == 2 ? "1" : "");
        if (m.mode == 2) {
            EXPECT_EQ(calls[0].path, "/graph/me/frictionless_recipients");
        }
        // The order of the table matters here: mode 0 comes again after mode 2 on the same
        // service, so this also checks that the recipient cache is dropped for a request that does
        // not use it.
        EXPECT_EQ(service->fbRecipientCache() != nullptr, m.mode == 2);
        if (m.mode == 2) {
            EXPECT_EQ(service->fbRecipientCache()->recipientIDs(), std::vector<std::string>{"102"});
        }
    }
}

// An app request counts as completed when the dialog returns code 0 with an address that names no
// error; canceled then stays unset, not false. Code 1, a missing address, an error_code or an
// error_message each make it a cancel, and so does the unknown code 7 with a good address. A
// cancel is a result and leaves error empty.
TEST_F(FacebookServiceTest, ADialogResultNamingAnErrorIsACancel) {
    const struct {
        int code;
        std::optional<std::string> url;
        std::optional<bool> canceled;
    } cases[] = {
        {0, "done://x?request=5&to=1", std::nullopt},
        {1, "done://x?request=5", true},
        {0, std::nullopt, true},
        {0, "done://x?error_code=4201&error_message=User+canceled", true},
        {0, "done://x?error_message=no", true},
        {7, "done://x?request=5", true},  // no known outcome: not completed
    };
    service = make();
    login();
    for (const auto& c : cases) {
        graph().setDialogAnswer(GraphService::DialogAnswer{c.code, c.url});
        const SocialServiceResponse response = run(std::make_shared<SocialAppRequest>());
        EXPECT_FALSE(response.error);
        const auto* result = std::get_if<SocialAppRequestResult>(&response.result);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->canceled, c.canceled) << c.url.value_or("(none)");
    }
    cloud.script("POST", "/graph/dialog/apprequests", {ScriptedAnswer::code(500)});
    const SocialServiceResponse failed = run(std::make_shared<SocialAppRequest>());
    ASSERT_TRUE(failed.error);
    // A failed dialog call gives an error and still an app request result with canceled unset,
    // unlike the profile and friends calls, whose result stays empty on failure.
    EXPECT_FALSE(std::get<SocialAppRequestResult>(failed.result).canceled);
}

TEST_F(FacebookServiceTest, OnlyOurSchemeOpensAndAppLinksParse) {
    service = make();
    // handled tells whether the scheme is ours, and type and value what was read from the link: an
    // address with our scheme and a useless target is handled with nothing filled in. The target
    // is decoded, its query is cut from the value, and its fb_action_types picks the type:
    // video.watches or none gives 1, news.reads gives 0. The javascript and file targets are left
    // out, as is the one with %FF, a byte that UTF-8 does not allow.
    const struct {
        const char* url;
        bool handled;
        int type;
        const char* value;
    } cases[] = {
        {"fb4242://x#target_url=http://ex.com/v/1?fb_action_types=video.watches", true, 1, "http://ex.com/v/1"},
        {"fb4242://x#target_url=http://ex.com/v/1", true, 1, "http://ex.com/v/1"},
        {"fb4242://x#target_url=http://ex.com/p?fb_action_types=news.reads&x=1", true, 0, "http://ex.com/p"},
        {"FB4242://x#target_url=https%3A%2F%2Fex.com%2Fv%2F2%3Ffb_action_types%3Dvideo.watches", true, 1,
         "https://ex.com/v/2"},
        {"fb4242://x?target_url=http://ex.com/q", true, 1, "http://ex.com/q"},  // no fragment: read from the start
        {"fb4242://x#target_url=javascript:alert(1)", true, -1, nullptr},
        {"fb4242://x#target_url=http%3A%2F%2Fex.com%2F%FF", true, -1, nullptr},
        {"fb4242://x#target_url=file:///etc/passwd", true, -1, nullptr},
        {"fb4242://x#nothing=here", true, -1, nullptr},
        {"fb42420://x#target_url=http://ex.com/v", false, -1, nullptr},  // contains the id, but is not ours
        {"xfb4242://x#target_url=http://ex.com/v", false, -1, nullptr},
        {"//x#target_url=http://ex.com/v", false, -1, nullptr},          // no scheme
        {"http://ex.com/#target_url=http://ex.com/v", false, -1, nullptr},
    };
    for (const auto& c : cases) {
        AppLinkData link;
        link.type = -1;
        EXPECT_EQ(service->onOpenUrl(Url::parse(c.url), &link), c.handled) << c.url;
        EXPECT_EQ(link.type, c.type) << c.url;
        EXPECT_EQ(link.value, c.value ? c.value : "") << c.url;
    }
    // No address is simply not handled, and a null link is allowed: the call then just tells
    // whether the address is ours.
    EXPECT_FALSE(service->onOpenUrl(std::nullopt, nullptr));
    EXPECT_TRUE(service->onOpenUrl(Url::parse("fb4242://x#target_url=http://ex.com/v"), nullptr));

    // The package's own login answers are its own, and are not read as links.
    AppLinkData link;
    // "authorize" in the host's place marks a login answer, so the target_url in it is passed over
    // and value keeps its initial empty text.
    EXPECT_TRUE(service->onOpenUrl(Url::parse("fb4242://authorize#target_url=http://ex.com/v"), &link));
    EXPECT_EQ(link.value, "");
}

// Plain http to a host that is not a loopback one must be refused, and so must an empty base. The
// login call itself is stopped, so the flow ends before a token exists.
TEST_F(FacebookServiceTest, OnlyASafeGraphAddressGetsTheToken) {
    FacebookSettings s = settings();
    s.graphBase = "http://graph.example.invalid/graph";
    service = make(s);
    const Login result = login();
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, FacebookGraphClient::ERROR_REFUSED);
    s.graphBase.clear();
    service = make(s);
    EXPECT_EQ(login().error->code, FacebookGraphClient::ERROR_REFUSED);
}

// Nobody waits: shares still go out, reads are not sent, nothing breaks.
TEST_F(FacebookServiceTest, RequestsWithoutACompletion) {
    service = make();
    service->startRequest(std::make_shared<SocialGetUserProfileRequest>(), nullptr);  // logged out
    login();
    cloud.clearJournal();
    service->startRequest(sharing(0, "nobody waits", nullptr), nullptr);
    // With no completion to wait for, the journal is the sign that the share went out and was
    // answered.
    ASSERT_TRUE(pumpUntil([&] {
        const std::vector<CloudRecord> feed = journal("/graph/me/feed");
        return !feed.empty() && feed[0].status == 200;
    }));
    service->startRequest(sharing(0, nullptr, nullptr), nullptr);  // nothing to post
    service->startRequest(std::make_shared<SocialGetFriendsRequest>(), nullptr);
    service->startRequest(std::make_shared<SocialGetUserProfileRequest>(), nullptr);
    service->startRequest(std::make_shared<SocialServiceRequest>(), nullptr);
    service->loginWithParams({}, nullptr);
    // Gives the calls above time to send something they should not: the friends route must stay
    // untouched and the feed must still show the one share.
    testing_support::pumpFrames(5);
    EXPECT_TRUE(journal("/graph/me/friends").empty());
    EXPECT_EQ(journal("/graph/me/feed").size(), 1u);
    const std::vector<std::pair<std::string, std::string>> posted = graph().posts().back().fields;
    EXPECT_NE(std::find(posted.begin(), posted.end(), std::make_pair(std::string("message"), std::string("nobody waits"))),
              posted.end());
    EXPECT_TRUE(service->isLoggedIn());
}

// Two activations around one deactivation must count as two, so onActivate(false) does not add to
// the session's counter.
TEST_F(FacebookServiceTest, ActivationIsToldToThePackage) {
    service = make();
    service->onActivate(true);
    service->onActivate(false);
    service->onActivate(true);
    EXPECT_EQ(package->activeSession().activations(), 2);
}

}  // namespace
