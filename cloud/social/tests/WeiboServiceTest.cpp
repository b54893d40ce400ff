/*
 * Drives the two Weibo services end to end against an HTTP API on a local server. The tests
 * compare three things: the response given to the caller, the journal of requests the server
 * recorded, and the state left in user defaults and the token file. Answers arrive asynchronously,
 * so each wait pumps events until a callback count or a log line shows the end. Scripted answers
 * stand in for the API's own where a failure is wanted, and a service created again from the same
 * defaults and folder shows what survives a restart.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "cloud/core/LocalStorage.h"
#include "cloud/core/tests/CloudTestSupport.h"
#include "cloud/social/SinaWeiboAdvancedService.h"
#include "cloud/social/SinaWeiboService.h"
#include "cloud/social/SocialAppRequest.h"
#include "cloud/social/SocialGetUserProfileRequest.h"
#include "cloud/social/SocialNotificationCenter.h"
#include "cloud/social/SocialService.h"
#include "cloud/social/tests/LoginRecord.h"
#include "cloud/social/tests/RunRequest.h"
#include "engine/io/FileSystem.h"
#include "engine/pf/ScriptedUserDefaults.h"
#include "testing/EventPump.h"
#include "testing/LogCapture.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/WeiboApiService.h"

namespace {

using namespace social;
using namespace std::chrono_literals;
using localcloud::CloudRecord;
using localcloud::LocalCloud;
using localcloud::ScriptedAnswer;
using localcloud::WeiboApiService;
using testing_support::pumpUntil;
using Login = social_test::LoginRecord;

// Both Weibo services against the local cloud's Weibo API, with in-memory
// user defaults and a temporary app-data folder.
class WeiboServiceTest : public ::testing::Test {
protected:
    // Time limits passed to package(). The long one leaves room for answers that are meant to
    // arrive; the short one lies far below the 5000 ms delay scripted in the time-out case.
    static constexpr int GENEROUS_MS = 15000;
    static constexpr int SHORT_MS = 300;

    // The order matters: the defaults are installed before a test can create a service that reads
    // its login from them, and the API service is added before api() looks it up to register the
    // account. The account's values return throughout the tests: token, secret, user id, name and
    // the ids of three friends.
    WeiboServiceTest() {
        pf::UserDefaults::set(defaults);
        cloud.addService(std::make_unique<WeiboApiService>());
        cloud.start();
        api().addAccount({"wtok-1", "wsec-1", "5001", "Wen", {7001, 7002, 7003}, {}});
        notices = SocialNotificationCenter::defaultCenter().addObserver(
            SOCIAL_SERVICE_LOGGED_OUT_NOTIFICATION, [this](const auto&) { ++logouts; });
        logins = SocialNotificationCenter::defaultCenter().addObserver(
            SOCIAL_SERVICE_LOGGED_IN_NOTIFICATION, [this](const auto&) { ++loginNotices; });
    }
    // The services go first, while the defaults they were created with are still installed. The
    // observers capture this fixture, so they have to be removed before its counters disappear.
    ~WeiboServiceTest() override {
        advanced.reset();
        system.reset();
        SocialNotificationCenter::defaultCenter().removeObserver(notices);
        SocialNotificationCenter::defaultCenter().removeObserver(logins);
        pf::UserDefaults::set(nullptr);
    }

    WeiboApiService& api() { return cloud.service<WeiboApiService>(); }
    // The base address ends in "/weibo", which is why the journal and script paths in these tests
    // begin with that prefix.
    std::shared_ptr<WeiboPackage> package(int timeoutMs = GENEROUS_MS) {
        return std::make_shared<WeiboPackage>(
            WeiboPackage::Settings{"12345", "https://tessel.app/weibo/back", cloud.address() + "/weibo", timeoutMs});
    }
    std::shared_ptr<SinaWeiboAdvancedService> makeAdvanced(int timeoutMs = GENEROUS_MS) {
        return SinaWeiboAdvancedService::create(package(timeoutMs));
    }
    // Needs advanced to be set. ASSERT macros cannot be used in a function that returns a value,
    // so a login that never answers records a failure and hands back a record whose calls is still
    // 0.
    Login loginAdvanced() {
        auto result = std::make_shared<Login>();
        advanced->loginWithParams({}, Login::into(result));
        EXPECT_TRUE(pumpUntil([&] { return result->calls > 0; }));
        return *result;
    }
    SocialServiceResponse run(BaseSocialService& service, std::shared_ptr<const SocialServiceRequest> request) {
        return social_test::runRequest(service, std::move(request));
    }

    // Declared first and therefore destroyed last: members are destroyed in reverse order, so the
    // folder outlasts the cloud and the services below it.
    cloud_test::AppDataFolder folder;
    lang::Ptr<pf::ScriptedUserDefaults> defaults = lang::Ptr<pf::ScriptedUserDefaults>(new pf::ScriptedUserDefaults);
    LocalCloud cloud;
    std::shared_ptr<SinaWeiboAdvancedService> advanced;
    std::shared_ptr<SinaWeiboService> system;
    uint64_t notices = 0;
    uint64_t logins = 0;
    // Raised by the two observers registered in the constructor, so they count notifications and
    // not calls to login or logout.
    int logouts = 0;
    int loginNotices = 0;
};

// A null argument leaves its field as the request was constructed, which differs from passing an
// empty string. The mentions are keyed by service name.
std::shared_ptr<SocialSharingRequest> sharing(const char* text, const char* url, const char* image = nullptr,
                                              std::map<std::string, std::string> mentions = {}) {
    auto request = std::make_shared<SocialSharingRequest>();
    if (text) request->text = text;
    if (url) request->url = Url::parse(url);
    if (image) request->imageURL = Url::parse(image);
    request->serviceMentions = std::move(mentions);
    return request;
}

// The type picks the endpoint. For the advanced service 0 asks for friends/ids.json and 1 for
// friends/bilateral.json, while the system service answers 0 from bilateral/ids.json.
std::shared_ptr<SocialGetFriendsRequest> friends(int type, std::optional<std::string> page = std::nullopt) {
    auto request = std::make_shared<SocialGetFriendsRequest>();
    request->getFriendsType = type;
    request->pagination = std::move(page);
    return request;
}

TEST_F(WeiboServiceTest, TheSystemAccountServiceIsTwitterWithWeibosNamesAndKeys) {
    auto store = std::make_shared<SystemAccountStore>();
    store->setAccounts("SinaWeibo", {{"Wen", "wtok-1", "wsec-1"}});
    // Both base addresses point at the local server, so a request sent to the wrong one stays on
    // this machine.
    TwitterSettings settings;
    settings.weiboBase = cloud.address() + "/weibo";
    settings.twitterBase = cloud.address() + "/twitter";
    system = SinaWeiboService::create(store, settings);
    EXPECT_EQ(system->serviceName(), "Weibo");
    EXPECT_EQ(system->displayName(), "Sina Weibo");
    EXPECT_EQ(system->brandColor(), (Color{211 / 255.0f, 35 / 255.0f, 34 / 255.0f, 1}));
    auto result = std::make_shared<Login>();
    system->loginWithParams({}, Login::into(result));
    ASSERT_TRUE(pumpUntil([&] { return result->calls > 0; }));
    EXPECT_FALSE(result->error);
    EXPECT_EQ(result->account, "Wen");
    // Login state is kept under keys with the service's own prefix. The missing twitter_logged_in
    // shows that a Weibo login does not pass for a Twitter one.
    EXPECT_TRUE(defaults->value("sina_weibo_logged_in")->getBool());
    EXPECT_EQ(defaults->value("sina_weibo_preferred_account")->getString(), "Wen");
    EXPECT_FALSE(defaults->value("twitter_logged_in"));

    // Mentions for two services are supplied, and only the one under "Weibo" may reach the post:
    // "Hello", the link and "@wb" joined by single spaces.
    SocialServiceResponse response =
        run(*system, sharing("Hello", "http://tessel.app/l", nullptr, {{"Weibo", "@wb"}, {"Twitter", "@tw"}}));
    ASSERT_FALSE(response.error) << response.error->description();
    const std::vector<CloudRecord> posts = cloud.journal("/weibo/2/statuses/update.json");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].formParam("status"), "Hello http://tessel.app/l @wb");
    // rfind with position 0 tests for a prefix. The space after "OAuth" matters, because it tells
    // this signed header from the "OAuth2 " one that the advanced service sends.
    EXPECT_EQ(posts[0].header("Authorization").rfind("OAuth ", 0), 0u);

    response = run(*system, friends(0));
    ASSERT_FALSE(response.error);
    EXPECT_EQ(std::get<SocialGetFriendsResult>(response.result).friends.size(), 3u);
    const std::vector<CloudRecord> lists = cloud.journal("/weibo/2/friendships/friends/bilateral/ids.json");
    ASSERT_EQ(lists.size(), 1u);
    // The request named no page, and the service then sends -1 as the cursor.
    EXPECT_EQ(lists[0].queryParam("cursor"), "-1");
    EXPECT_EQ(run(*system, std::make_shared<SocialGetUserProfileRequest>()).error->code, ERROR_UNSUPPORTED_REQUEST);

    // Signed with the Twitter consumer instead: the Weibo API refuses it.
    store->setAccounts("SinaWeibo", {{"Wen", "wtok-1", "wrong"}});
    // The changed secret applies to the next request without a new login. The server's refusal
    // reaches the caller as the string "401" in userInfo.
    response = run(*system, sharing("again", nullptr));
    EXPECT_EQ(response.error->userInfo.at("httpStatus"), "401");
}

TEST_F(WeiboServiceTest, AdvancedAvailabilityNeedsTheIdAndTheRedirect) {
    EXPECT_TRUE(SinaWeiboAdvancedService::isAvailable(*package()));
    // These two cases each empty one of the required fields and fill the other, so neither can
    // make up for its missing partner.
    EXPECT_FALSE(SinaWeiboAdvancedService::isAvailable(WeiboPackage({"", "https://x", "", 1})));
    EXPECT_FALSE(SinaWeiboAdvancedService::isAvailable(WeiboPackage({"1", "", "", 1})));
    // loadSettings reads this file from the app-data folder. The slash at the end of weiboBase is
    // dropped, "/w/" becoming "/w", which matches the form package() builds.
    testing_support::writeFile(folder.file(WeiboPackage::FILE_NAME),
                               R"({"SinaWeiboAppID": "9", "SinaWeiboRedirectURI": "https://r", "weiboBase": "http://127.0.0.1:1/w/"})");
    const WeiboPackage::Settings s = WeiboPackage::loadSettings();
    EXPECT_EQ(s.appId, "9");
    EXPECT_EQ(s.apiBase, "http://127.0.0.1:1/w");
    // The capture has to exist before the service is created, since the expected line is logged
    // during creation.
    testing_support::LogCapture log;
    advanced = makeAdvanced();
    EXPECT_TRUE(log.contains("SinaWeiboAdvancedService: appId 12345, redirectURI https://tessel.app/weibo/back"));
    // The accepted scheme is "wb" followed by the app id, so with id 12345 a link for wb999 is
    // left to others.
    EXPECT_TRUE(advanced->onOpenUrl(Url::parse("wb12345://response?x=1"), nullptr));
    EXPECT_FALSE(advanced->onOpenUrl(Url::parse("wb999://response"), nullptr));
    EXPECT_FALSE(advanced->supportMultipleAccounts());
    EXPECT_FALSE(advanced->cachedAccounts());
}

TEST_F(WeiboServiceTest, AStoredExpiryOfZeroOrLessIsLoggedOut) {
    {
        // The inner scope destroys the storage object before a service reads the same file. With a
        // token present in every case, the expiry alone decides the outcome.
        qcs::LocalStorage token(SinaWeiboAdvancedService::TOKEN_FILE);
        token.setContent("wtok-1");
    }
    // The stored expiry is a point in time, in seconds since the epoch, and not a duration. This
    // value is an hour ahead, so future - 7200 in the table is an hour ago.
    const double future = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() + 3600;
    const struct {
        std::optional<double> expiry;
        bool loggedIn;
    } cases[] = {{0.0, false}, {-5.0, false}, {std::nullopt, false}, {future - 7200, false}, {future, true}};
    for (const auto& c : cases) {
        // Made anew for each case, so the case without an expiry overwrites the number stored by
        // the case before it.
        util::JSON expiry;
        if (c.expiry) expiry = *c.expiry;
        defaults->setValue("keyExpiresIn", expiry);
        advanced = makeAdvanced();
        EXPECT_EQ(advanced->isLoggedIn(), c.loggedIn) << c.expiry.value_or(-1);
    }
}

TEST_F(WeiboServiceTest, LoginKeepsTheTokenPrivateAndEveryWaitingLoginHearsTheOutcome) {
    advanced = makeAdvanced();
    auto first = std::make_shared<Login>();
    auto second = std::make_shared<Login>();
    // Both logins start before events are pumped, so the second arrives while the first is still
    // waiting. They share one authorisation request and one notification, yet each callback runs
    // exactly once.
    advanced->loginWithParams({}, Login::into(first));
    advanced->loginWithParams({}, Login::into(second));
    ASSERT_TRUE(pumpUntil([&] { return first->calls > 0 && second->calls > 0; }));
    for (auto* r : {first.get(), second.get()}) {
        EXPECT_EQ(r->calls, 1);
        EXPECT_FALSE(r->error);
        EXPECT_EQ(r->account, "5001");
    }
    EXPECT_EQ(cloud.journal("/weibo/oauth2/authorize").size(), 1u);
    EXPECT_EQ(cloud.journal("/weibo/oauth2/authorize")[0].formParam("scope"), "all");
    EXPECT_EQ(cloud.journal("/weibo/oauth2/authorize")[0].formParam("client_id"), "12345");
    EXPECT_EQ(loginNotices, 1);
    EXPECT_TRUE(advanced->isLoggedIn());
    EXPECT_EQ(defaults->value("keyUserID")->getString(), "5001");
    EXPECT_TRUE(defaults->value("keyExpiresIn")->isNumber());
    EXPECT_FALSE(defaults->value("keyAccessToken"));
    // Searches the whole serialised store, so the token would be found under whatever key it had
    // been written.
    EXPECT_EQ(defaults->values.toString().find("wtok-1"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(stat(folder.file(SinaWeiboAdvancedService::TOKEN_FILE).c_str(), &info), 0);
    // The mask drops the file-type bits and keeps the permissions: 0600 lets only the owner read
    // and write.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(testing_support::readFile(folder.file(SinaWeiboAdvancedService::TOKEN_FILE)).find("wtok-1"),
              std::string::npos);
    // A new service is logged in from what was kept; a login answers at once.
    advanced = makeAdvanced();
    EXPECT_TRUE(advanced->isLoggedIn());
    EXPECT_EQ(loginAdvanced().account, "5001");
    // The count is still 1, so the second service's login was answered from the stored state
    // without asking the server.
    EXPECT_EQ(cloud.journal("/weibo/oauth2/authorize").size(), 1u);
    advanced->logout();
    advanced->logout();  // posted also when nobody was logged in
    EXPECT_EQ(logouts, 2);
    EXPECT_FALSE(advanced->isLoggedIn());
    EXPECT_FALSE(defaults->value("keyUserID")->isString());
}

TEST_F(WeiboServiceTest, AFailedAuthorisationIsNotLoggedIn) {
    // The cases cover an expiry already past, an answer without a token, an HTTP error and a lost
    // connection. The caller sees the same error code for all four.
    const struct {
        const char* name;
        ScriptedAnswer answer;
    } cases[] = {{"expired", ScriptedAnswer::code(200, R"({"uid":"1","access_token":"t","expires_in":-10})")},
                 {"no token", ScriptedAnswer::code(200, R"({"uid":"1","expires_in":100})")},
                 {"503", ScriptedAnswer::code(503, "")},
                 {"cut", ScriptedAnswer::cutConnection()}};
    // One service serves all the cases, so a failed login must also leave it able to start the
    // next one.
    advanced = makeAdvanced();
    for (const auto& c : cases) {
        cloud.clearScripts();
        cloud.script("POST", "/weibo/oauth2/authorize", {c.answer});
        const Login result = loginAdvanced();
        ASSERT_TRUE(result.error) << c.name;
        EXPECT_EQ(result.error->code, ERROR_NOT_LOGGED_IN) << c.name;
        EXPECT_FALSE(advanced->isLoggedIn());
    }
}

TEST_F(WeiboServiceTest, RequestsCarryTheirShapesAndTagsCountUp) {
    advanced = makeAdvanced();
    loginAdvanced();
    // Drops the login's own request, so the checks below see only what the requests in this test
    // sent.
    cloud.clearJournal();
    SocialServiceResponse response = run(*advanced, std::make_shared<SocialGetUserProfileRequest>());
    ASSERT_FALSE(response.error);
    const auto& profile = std::get<SocialUserProfile>(response.result);
    EXPECT_EQ(profile.userId, "5001");
    EXPECT_EQ(profile.name, "Wen");
    EXPECT_EQ(profile.userName, "u/5001");
    EXPECT_EQ(profile.accessToken, "wtok-1");

    // The image address is sent as given: https stays https.
    response = run(*advanced, sharing("Look", "http://tessel.app/l", "https://img.tessel.app/a.png", {{"Weibo", "@w"}}));
    ASSERT_FALSE(response.error);
    EXPECT_TRUE(std::get<SocialSharingResult>(response.result).sharedPostId);
    const std::vector<CloudRecord> uploads = cloud.journal("/weibo/2/statuses/upload_url_text.json");
    ASSERT_EQ(uploads.size(), 1u);
    // An image address moves the post to the upload endpoint and travels in its own field; the
    // status text holds only the text, link and mention. Without an image, the next request goes
    // to update.json.
    EXPECT_EQ(uploads[0].formParam("url"), "https://img.tessel.app/a.png");
    EXPECT_EQ(uploads[0].formParam("status"), "Look http://tessel.app/l @w");
    response = run(*advanced, sharing("Plain", nullptr));
    ASSERT_FALSE(response.error);
    EXPECT_EQ(cloud.journal("/weibo/2/statuses/update.json").at(0).formParam("status"), "Plain");

    response = run(*advanced, friends(0, "ignored"));
    ASSERT_FALSE(response.error);
    EXPECT_EQ(std::get<SocialGetFriendsResult>(response.result).friends.at(0).userId, "7001");
    const CloudRecord ids = cloud.journal("/weibo/2/friendships/friends/ids.json").at(0);
    // The whole query is compared, which proves that the page given in the request was not sent.
    EXPECT_EQ(ids.query, "count=600");
    response = run(*advanced, friends(1));
    ASSERT_FALSE(response.error);
    const SocialUser& user = std::get<SocialGetFriendsResult>(response.result).friends.at(1);
    EXPECT_EQ(user.userId, "7002");
    EXPECT_EQ(user.userName, "u/7002");
    EXPECT_EQ(user.name, "User 7002");
    EXPECT_EQ(cloud.journal("/weibo/2/friendships/friends/bilateral.json").at(0).query, "count=50");
    for (const CloudRecord& r : cloud.journal("/weibo/2/"))
        EXPECT_EQ(r.header("Authorization"), "OAuth2 wtok-1") << r.path;
    // The token belongs in the Authorization header; a query string containing it would fail here.
    for (const CloudRecord& r : cloud.journal("/weibo/")) EXPECT_EQ(r.query.find("wtok"), std::string::npos);

    auto invite = std::make_shared<SocialAppRequest>();
    invite->userIds = {"7002", "7003"};
    invite->message = "Play \"with\" me";
    response = run(*advanced, invite);
    ASSERT_FALSE(response.error);
    EXPECT_EQ(std::get<SocialAppRequestResult>(response.result).canceled, false);
    ASSERT_EQ(api().invitations().size(), 1u);
    // Two users were named but one invitation results, for the first of them. The message is
    // wrapped in a JSON object, so its quotes must arrive escaped.
    EXPECT_EQ(api().invitations()[0], (std::vector<std::string>{"5001", "7002", R"({"text":"Play \"with\" me"})"}));
    // With no users the request is still sent, with an empty uid, and the failure comes back as a
    // sharing error.
    invite->userIds.clear();
    response = run(*advanced, invite);
    EXPECT_EQ(response.error->code, ERROR_SHARING_FAILED);
    EXPECT_EQ(cloud.journal("/weibo/2/messages/invite.json").back().formParam("uid"), "");
    EXPECT_EQ(advanced->ongoingRequestCount(), 0u);

    // Seven requests so far: the next tag is 8, and an answer for a tag
    // already answered finds nothing.
    testing_support::LogCapture log;
    // The seven are one profile, two posts, two friend lists and two invitations; the login takes
    // no tag. No callback is given, so the log line is what shows that this request has finished.
    advanced->startRequest(sharing("tagged", nullptr), nullptr);
    EXPECT_EQ(advanced->ongoingRequestCount(), 1u);
    // No events have been pumped since the request started, so tag 8 is still open. The late
    // answer for 7 must not close it.
    advanced->didFinishLoading("7", "{}");
    EXPECT_TRUE(log.contains("SinaWeiboAdvancedService request tag can't be found!"));
    ASSERT_TRUE(pumpUntil([&] { return log.contains("SinaWeiboAdvancedService request 8 didFinishLoadingWithResult"); }));
    EXPECT_EQ(advanced->ongoingRequestCount(), 0u);
}

TEST_F(WeiboServiceTest, FailuresMapToTheServiceErrors) {
    advanced = makeAdvanced();
    loginAdvanced();
    // Only the answer held past it meets the short time-out (a service made
    // from the kept login), so a loaded machine cannot make the others time out.
    const std::shared_ptr<SinaWeiboAdvancedService> hasty = makeAdvanced(SHORT_MS);
    const struct {
        const char* name;
        std::shared_ptr<const SocialServiceRequest> request;
        const char* method;
        const char* path;
        ScriptedAnswer answer;
        // The code follows the kind of failure as well as the request. A post that meets a 503 or
        // a lost connection reports ERROR_GET_FRIENDS_FAILED, while a 401 or an unreadable body
        // reports ERROR_SHARING_FAILED.
        int code;
    } cases[] = {
        {"share 503", sharing("a", nullptr), "POST", "/weibo/2/statuses/update.json", ScriptedAnswer::code(503, "busy"), ERROR_GET_FRIENDS_FAILED},
        {"share 401 twice", sharing("a", nullptr), "POST", "/weibo/2/statuses/update.json", ScriptedAnswer::code(401, R"({"error":"x","error_code":21332})"), ERROR_SHARING_FAILED},
        {"share bad body", sharing("a", nullptr), "POST", "/weibo/2/statuses/update.json", ScriptedAnswer::code(200, "{\"idstr\""), ERROR_SHARING_FAILED},
        {"share cut", sharing("a", nullptr), "POST", "/weibo/2/statuses/update.json", ScriptedAnswer::cutConnection(), ERROR_GET_FRIENDS_FAILED},
        {"ids time-out", friends(0), "GET", "/weibo/2/friendships/friends/ids.json", ScriptedAnswer::slow(5000ms), ERROR_GET_FRIENDS_FAILED},
        {"ids missing", friends(0), "GET", "/weibo/2/friendships/friends/ids.json", ScriptedAnswer::code(200, R"({"users":[]})"), ERROR_GET_FRIENDS_FAILED},
        {"users missing", friends(1), "GET", "/weibo/2/friendships/friends/bilateral.json", ScriptedAnswer::code(200, R"({"ids":[]})"), ERROR_GET_FRIENDS_FAILED},
        {"invite refused", std::make_shared<SocialAppRequest>(), "POST", "/weibo/2/messages/invite.json", ScriptedAnswer::code(200, R"({"error_code":1})"), ERROR_SHARING_FAILED},
    };
    for (const auto& c : cases) {
        cloud.clearScripts();
        // One answer for each of the two rounds. The second round expects the same code again, so
        // a failure, the 401 included, must not log the service out: that would give
        // ERROR_NOT_LOGGED_IN instead.
        cloud.script(c.method, c.path, {c.answer, c.answer});
        // The choice depends on the case's name, so renaming that row would send it to the service
        // with the 15000 ms limit, which outlasts the 5000 ms delay.
        SinaWeiboAdvancedService& service = std::string(c.name) == "ids time-out" ? *hasty : *advanced;
        for (int round = 0; round < 2; ++round) {
            const SocialServiceResponse response = run(service, c.request);
            ASSERT_TRUE(response.error) << c.name;
            EXPECT_EQ(response.error->domain, "Weibo") << c.name;
            EXPECT_EQ(response.error->code, c.code) << c.name;
        }
    }
    // 5000 ids name the next page.
    nlohmann::json many = {{"ids", nlohmann::json::array()}, {"next_cursor", 5000}};
    for (int i = 0; i < 5000; ++i) many["ids"].push_back(i);
    cloud.clearScripts();
    cloud.script("GET", "/weibo/2/friendships/friends/ids.json", {ScriptedAnswer::code(200, many.dump())});
    const SocialServiceResponse page = run(*advanced, friends(0));
    EXPECT_EQ(std::get<SocialGetFriendsResult>(page.result).nextPage, "5000");
    advanced->logout();
    // After a logout the request fails with its own code, distinct from those in the table above.
    EXPECT_EQ(run(*advanced, sharing("x", nullptr)).error->code, ERROR_NOT_LOGGED_IN);
}

}  // namespace
