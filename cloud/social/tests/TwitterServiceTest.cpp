/*
 * Drives the Twitter service against an API served by the local cloud, and checks both what the
 * caller hears and what the server received. The account store supplies a token and secret, the
 * service signs with them, and the cloud verifies the signature and journals the call; a script
 * can replace the API's own answer. Login state and preferred account live in user defaults, so a
 * new service over the same defaults resumes where the last one stopped. Completions may need the
 * event pump, which the login and run helpers take care of. Two tests bypass the service and post
 * hand-signed requests to check the cloud itself.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "cloud/core/tests/CloudTestSupport.h"
#include "cloud/social/SocialAppRequest.h"
#include "cloud/social/SocialGetUserProfileRequest.h"
#include "cloud/social/SocialNotificationCenter.h"
#include "cloud/social/SocialService.h"
#include "cloud/social/TwitterService.h"
#include "cloud/social/tests/LoginRecord.h"
#include "cloud/social/linux/ReverseAuthentication.h"
#include "cloud/social/tests/RunRequest.h"
#include "engine/Settings.h"
#include "engine/net/HttpRequest.h"
#include "engine/pf/ScriptedUserDefaults.h"
#include "testing/EventPump.h"
#include "testing/LogCapture.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/OAuthVerifier.h"
#include "testing/cloud/TwitterApiService.h"

namespace {

using namespace social;
using namespace std::chrono_literals;
using localcloud::CloudRecord;
using localcloud::LocalCloud;
using localcloud::ScriptedAnswer;
using localcloud::TwitterApiService;
using testing_support::pumpUntil;
using Login = social_test::LoginRecord;

// These paths serve as keys for the journal and the scripts, and their "/twitter" prefix has to
// match the base that settings() builds.
const char* const STATUS_PATH = "/twitter/1.1/statuses/update.json";
const char* const FRIENDS_PATH = "/twitter/1.1/friends/ids.json";
const char* const REQUEST_TOKEN_PATH = "/twitter/oauth/request_token";
const char* const ACCESS_TOKEN_PATH = "/twitter/oauth/access_token";

// A Twitter service over the system account store (a file in a temporary
// app-data folder) and in-memory user defaults, signing its requests for the
// local cloud's Twitter API.
class TwitterServiceTest : public ::testing::Test {
protected:
    // Time-out for ordinary requests, long enough that a slow machine does not turn an expected
    // answer into a transport error.
    static constexpr int GENEROUS_MS = 15000;
    // Has to stay well below the 5000 ms that the scripted slow answer is held, or the time-out
    // case would not time out.
    static constexpr int SHORT_MS = 300;

    TwitterServiceTest() {
        // Installed before a service is created, because a service reads its login state and
        // preferred account from the defaults.
        pf::UserDefaults::set(defaults);
        cloud.addService(std::make_unique<TwitterApiService>());
        cloud.start();
        // Token and secret of each account match the store's entries below. A signature made from
        // the store's copy is checked against this one, so changing one side alone leads to 401.
        api().addAccount({"tok-tess", "sec-tess", "100", "tess", {}, {}});
        api().addAccount({"tok-bo", "sec-bo", "101", "bo", {}, {}});
        // The order matters: login falls back to the first entry, "@tess", when no usable
        // preference is stored.
        store->setAccounts(TWITTER_NAME, {{"@tess", "tok-tess", "sec-tess"}, {"@bo", "tok-bo", "sec-bo"}});
        // Both observers append to one list, so a test can check the order and number of notices
        // as well as their kind.
        loggedIn = SocialNotificationCenter::defaultCenter().addObserver(SOCIAL_SERVICE_LOGGED_IN_NOTIFICATION,
                                                                         [this](const auto&) { notices.push_back("in"); });
        loggedOut = SocialNotificationCenter::defaultCenter().addObserver(
            SOCIAL_SERVICE_LOGGED_OUT_NOTIFICATION, [this](const auto&) { notices.push_back("out"); });
    }
    ~TwitterServiceTest() override {
        // The fixture lets go of its service first, while the defaults and the observers are still
        // in place.
        service.reset();
        // The observer callbacks capture this fixture, and the notification center outlives it, so
        // they have to be removed before notices is destroyed.
        SocialNotificationCenter::defaultCenter().removeObserver(loggedIn);
        SocialNotificationCenter::defaultCenter().removeObserver(loggedOut);
        pf::UserDefaults::set(nullptr);
    }

    TwitterApiService& api() { return cloud.service<TwitterApiService>(); }
    // Reads the cloud's address, so it can be called only once the cloud has started.
    TwitterSettings settings(int timeoutMs = GENEROUS_MS) const {
        TwitterSettings s;
        s.twitterBase = cloud.address() + "/twitter";
        s.timeoutMs = timeoutMs;
        return s;
    }
    // Each call gives a fresh service over the same store and the same user defaults, which acts
    // like a restart of the program.
    std::shared_ptr<TwitterService> make(int timeoutMs = GENEROUS_MS) {
        return TwitterService::create(store, settings(timeoutMs));
    }

    // Logs the current service in and pumps events until the completion has run. The record is
    // shared with the callback, so a completion that comes after the wait has given up still
    // writes to live memory.
    Login login() {
        auto result = std::make_shared<Login>();
        service->loginWithParams({}, Login::into(result));
        EXPECT_TRUE(pumpUntil([&] { return result->calls > 0; }));
        // Two more frames give a second, unwanted completion the chance to show up before the
        // count is checked.
        testing_support::pumpFrames(2);
        EXPECT_EQ(result->calls, 1);
        return *result;
    }
    // Starts the request on the current service and returns the response once it is there, so
    // tests read as straight-line code.
    SocialServiceResponse run(std::shared_ptr<const SocialServiceRequest> request) {
        return social_test::runRequest(*service, std::move(request));
    }
    // Gives nullopt both for a missing key and for a value that is not a string.
    std::optional<std::string> stored(const std::string& key) {
        std::optional<util::JSON> value = defaults->value(key);
        if (!value || !value->isString()) return std::nullopt;
        return value->getString();
    }
    // A missing key, a value of another type and a stored false all read as false, so this cannot
    // tell "cleared" from "set to false".
    bool storedFlag(const std::string& key) {
        std::optional<util::JSON> value = defaults->value(key);
        return value && value->isBool() && value->getBool();
    }

    // Declared before the store so that the folder exists first and is destroyed last; the store
    // keeps its file in it.
    cloud_test::AppDataFolder folder;
    // Held by the fixture as well as installed globally, so tests can prepare and inspect the
    // stored values directly.
    lang::Ptr<pf::ScriptedUserDefaults> defaults = lang::Ptr<pf::ScriptedUserDefaults>(new pf::ScriptedUserDefaults);
    std::shared_ptr<SystemAccountStore> store = std::make_shared<SystemAccountStore>();
    LocalCloud cloud;
    std::shared_ptr<TwitterService> service;
    // Holds "in" and "out" in the order the notices arrived. Tests clear it after their setup to
    // count only what follows.
    std::vector<std::string> notices;
    // The ids from addObserver, kept because removal in the destructor needs them.
    uint64_t loggedIn = 0;
    uint64_t loggedOut = 0;
};

// A null text or url leaves that field unset. A url that does not parse also ends up unset,
// because Url::parse then returns no value.
std::shared_ptr<SocialSharingRequest> sharing(const char* text, const char* url,
                                              std::map<std::string, std::string> mentions = {}) {
    auto request = std::make_shared<SocialSharingRequest>();
    if (text) request->text = text;
    if (url) request->url = Url::parse(url);
    request->serviceMentions = std::move(mentions);
    return request;
}

// Without a page the request asks for the first one; otherwise page is the nextPage value of an
// earlier result.
std::shared_ptr<SocialGetFriendsRequest> friends(std::optional<std::string> page = std::nullopt) {
    auto request = std::make_shared<SocialGetFriendsRequest>();
    request->pagination = std::move(page);
    return request;
}

TEST_F(TwitterServiceTest, FieldsAndTheFileOfAccountsIsPrivate) {
    service = make();
    EXPECT_EQ(service->serviceName(), "Twitter");
    EXPECT_EQ(service->displayName(), "Twitter");
    EXPECT_EQ(service->brandColor(), (Color{0, 172 / 255.0f, 237 / 255.0f, 1}));
    EXPECT_TRUE(service->supportMultipleAccounts());
    EXPECT_TRUE(service->isAccountAvailable());
    EXPECT_FALSE(service->isLoggedIn());
    // Even a URL with a "twitter" scheme is not claimed: this service logs in through the account
    // store and not through an opened URL.
    EXPECT_FALSE(service->onOpenUrl(Url::parse("twitter://x"), nullptr));
    EXPECT_EQ(service->flavour().statusesUpdateAPI, cloud.address() + STATUS_PATH);
    EXPECT_EQ(service->flavour().friendsAPI, cloud.address() + FRIENDS_PATH);
    // The struct keyword is needed because stat is also the name of the function called below.
    struct stat info {};
    ASSERT_EQ(stat(folder.file(SystemAccountStore::FILE_NAME).c_str(), &info), 0);
    // The mask drops the file type bits. 0600 leaves reading and writing to the owner alone, which
    // matters because the file holds tokens and secrets.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// "@bo" is in the store and stays. "@gone" is not, and with no preference there is nothing to look
// for, so both of those cases end at "@tess", the first entry.
TEST_F(TwitterServiceTest, LoginKeepsAPreferredAccountThatExistsElseTakesTheFirst) {
    const struct {
        std::optional<std::string> preferred;
        std::string kept;
    } cases[] = {{"@bo", "@bo"}, {"@gone", "@tess"}, {std::nullopt, "@tess"}};
    for (const auto& c : cases) {
        // Emptied for each case, since the login of the case before has stored its own preferred
        // account and flag.
        defaults->values = util::JSON(util::JSON::ObjectType());
        if (c.preferred) defaults->setValue("twitter_preferred_account", util::JSON(*c.preferred));
        service = make();
        // Before login the stored name is taken as it is: "@gone" is still reported here and is
        // replaced only when login compares it with the store.
        EXPECT_EQ(service->preferredAccount(), c.preferred);
        notices.clear();
        const Login result = login();
        EXPECT_FALSE(result.error);
        EXPECT_EQ(result.account, c.kept);
        EXPECT_TRUE(service->isLoggedIn());
        EXPECT_EQ(notices, std::vector<std::string>{"in"});
        EXPECT_TRUE(storedFlag("twitter_logged_in"));
        EXPECT_EQ(stored("twitter_preferred_account"), c.kept);
        // A new service reads the same state back.
        service = make();
        EXPECT_TRUE(service->isLoggedIn());
        EXPECT_EQ(service->preferredAccount(), c.kept);
    }
}

// With access granted, an empty list proves that the account is gone, so the preference is
// cleared. With access denied the list says nothing about it, so "@tess" is kept for a later try.
// Login fails and logs out either way.
TEST_F(TwitterServiceTest, LoginWithoutAnAccountFailsAndClearsThePreferredOneWhenAccessWasGranted) {
    const struct {
        bool granted;
        std::optional<std::string> preferredAfter;
    } cases[] = {{true, std::nullopt}, {false, "@tess"}};
    for (const auto& c : cases) {
        store->setAccounts(TWITTER_NAME, {}, c.granted);
        defaults->setValue("twitter_preferred_account", util::JSON(std::string("@tess")));
        // Assigning true to the temporary JSON object leaves a value that holds a bool, the type
        // the logged-in flag is stored as.
        defaults->setValue("twitter_logged_in", util::JSON(util::JSON::ObjectType()) = true);
        service = make();
        // Starting from the logged-in state is what makes the "out" notice below possible; a
        // logout from the logged-out state sends none.
        ASSERT_TRUE(service->isLoggedIn());
        notices.clear();
        const Login result = login();
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->domain, "Twitter");
        EXPECT_EQ(result.error->code, ERROR_LOGIN_FAILED);
        EXPECT_EQ(service->preferredAccount(), c.preferredAfter);
        // A failed login still reports the preferred account that remains, or none.
        EXPECT_EQ(result.account, c.preferredAfter);
        EXPECT_FALSE(service->isLoggedIn());
        EXPECT_FALSE(storedFlag("twitter_logged_in"));
        EXPECT_EQ(notices, std::vector<std::string>{"out"});
    }
}

TEST_F(TwitterServiceTest, AnUnreadableStorePassesItsErrorOn) {
    testing_support::writeFile(folder.file(SystemAccountStore::FILE_NAME), "");
    // A directory takes the place of the accounts file, so reading it as a file fails whatever the
    // rights of the user who runs the test.
    ASSERT_EQ(::mkdir(folder.file("blocked").c_str(), 0700), 0);
    auto blocked = std::make_shared<SystemAccountStore>("blocked");
    service = TwitterService::create(blocked, settings());
    const Login result = login();
    ASSERT_TRUE(result.error);
    // The store's own domain reaches the caller. This separates a store that cannot be read from
    // one without accounts, which gives the "Twitter" domain.
    EXPECT_EQ(result.error->domain, SystemAccountStore::ERROR_DOMAIN);
    EXPECT_FALSE(service->isLoggedIn());
}

TEST_F(TwitterServiceTest, AccountAccessListsTheDescriptionsInStoreOrder) {
    service = make();
    // An optional, so that an empty list still counts as an answer: the waits below test whether
    // the handler ran, not whether it found accounts.
    std::optional<std::vector<std::string>> accounts;
    bool granted = false;
    service->accessAccountWithCompletionHandler(
        [&](const std::vector<std::string>& a, bool g, const std::optional<SocialError>&) {
            accounts = a;
            granted = g;
        });
    ASSERT_TRUE(pumpUntil([&] { return accounts.has_value(); }));
    EXPECT_TRUE(granted);
    EXPECT_EQ(*accounts, (std::vector<std::string>{"@tess", "@bo"}));
    // A granted answer is also kept in the service, where it can be read without asking again.
    EXPECT_EQ(service->cachedAccounts(), accounts);
    // The store still holds an account but access is refused, so the empty list below comes from
    // the refusal and not from an empty store.
    store->setAccounts(TWITTER_NAME, {{"@tess", "t", "s"}}, false);
    // Without this reset the next wait would end at once on the first answer.
    accounts.reset();
    service->accessAccountWithCompletionHandler(
        [&](const std::vector<std::string>& a, bool g, const std::optional<SocialError>&) {
            accounts = a;
            granted = g;
        });
    ASSERT_TRUE(pumpUntil([&] { return accounts.has_value(); }));
    EXPECT_FALSE(granted);
    EXPECT_TRUE(accounts->empty());
    // A refusal drops the cached list altogether; it does not cache an empty one.
    EXPECT_FALSE(service->cachedAccounts());
}

// The status is text, URL and mention joined by single spaces. Only the "Twitter" mention is used,
// so the "Weibo" one leaves no trace. A URL without text gets no leading space, but a mention
// does, which is why the last row expects " @only".
TEST_F(TwitterServiceTest, StatusTextLayoutAndEverySignatureChecksOut) {
    service = make();
    login();
    const struct {
        const char* text;
        const char* url;
        std::map<std::string, std::string> mentions;
        std::string status;
    } cases[] = {
        {"Hi there", "http://tessel.app/l/1", {{"Twitter", "@tessel"}}, "Hi there http://tessel.app/l/1 @tessel"},
        {"Hi there", nullptr, {}, "Hi there"},
        {nullptr, "https://tessel.app/x?a=1&b=2", {}, "https://tessel.app/x?a=1&b=2"},
        {"Tweet, ~100% & \"more\" \xC3\xA9", nullptr, {{"Weibo", "@wb"}}, "Tweet, ~100% & \"more\" \xC3\xA9"},
        {nullptr, nullptr, {{"Twitter", "@only"}}, " @only"},
    };
    for (const auto& c : cases) {
        // Each case looks for exactly one post, so the records of the case before have to go.
        cloud.clearJournal();
        const SocialServiceResponse response = run(sharing(c.text, c.url, c.mentions));
        EXPECT_EQ(response.serviceName, "Twitter");
        EXPECT_FALSE(response.error) << c.status << ": " << (response.error ? response.error->description() : "");
        // Checked first because std::get throws when the variant holds another type.
        ASSERT_TRUE(std::holds_alternative<SocialSharingResult>(response.result)) << c.status;
        EXPECT_TRUE(std::get<SocialSharingResult>(response.result).sharedPostId);
        const std::vector<CloudRecord> posts = cloud.journal(STATUS_PATH);
        ASSERT_EQ(posts.size(), 1u);
        // Compared after form decoding, so "&", "%", quotes and UTF-8 have to survive the encoding
        // of both the body and the signature.
        EXPECT_EQ(posts[0].formParam("status"), c.status);
        EXPECT_EQ(posts[0].status, 200);
        // rfind with position 0 tests whether the header starts with this text.
        EXPECT_EQ(posts[0].header("Authorization").rfind("OAuth oauth_consumer_key=\"", 0), 0u);
    }
    // The statuses landed on the first store account, one for each case, so none was posted twice
    // or under "@bo".
    EXPECT_EQ(api().account("tok-tess")->statuses.size(), std::size(cases));
}

// A duplicate needs both status 403 and code 187 in a list of errors. 403 with 186, 400 with 187,
// or an object in place of the list all give the general sharing error. A cut connection keeps the
// transport domain, since no answer came that could be mapped.
TEST_F(TwitterServiceTest, RefusalsMapToTheServiceErrors) {
    service = make();
    login();
    // Puts "once" on the account, so that the first case is refused as a duplicate by the API
    // itself, without a script.
    ASSERT_FALSE(run(sharing("once", nullptr)).error);
    const struct {
        const char* name;
        // When empty, the API's own logic answers.
        std::vector<ScriptedAnswer> script;
        // Null stands for a text of 300 characters, which the API refuses as too long.
        const char* text;
        std::string domain;
        int code;
    } cases[] = {
        {"duplicate from the API", {}, "once", "Twitter", ERROR_DUPLICATE_POST},
        {"too long from the API", {}, nullptr, "Twitter", ERROR_SHARING_FAILED},
        {"403 code 187", {ScriptedAnswer::code(403, R"({"errors":[{"code":187}]})")}, "x", "Twitter", ERROR_DUPLICATE_POST},
        {"403 code 186", {ScriptedAnswer::code(403, R"({"errors":[{"code":186}]})")}, "x", "Twitter", ERROR_SHARING_FAILED},
        {"187 without 403", {ScriptedAnswer::code(400, R"({"errors":[{"code":187}]})")}, "x", "Twitter", ERROR_SHARING_FAILED},
        {"403 empty errors", {ScriptedAnswer::code(403, R"({"errors":[]})")}, "x", "Twitter", ERROR_SHARING_FAILED},
        {"403 errors not a list", {ScriptedAnswer::code(403, R"({"errors":{"code":187}})")}, "x", "Twitter", ERROR_SHARING_FAILED},
        {"503", {ScriptedAnswer::code(503, "busy")}, "x", "Twitter", ERROR_SHARING_FAILED},
        {"401", {ScriptedAnswer::code(401, "{}")}, "x", "Twitter", ERROR_SHARING_FAILED},
        {"bad body", {ScriptedAnswer::code(200, "{\"id\": ")}, "x", "Twitter", ERROR_SHARING_FAILED},
        {"cut", {ScriptedAnswer::cutConnection()}, "x", SignedRequest::ERROR_DOMAIN, SignedRequest::ERROR_TRANSPORT},
    };
    for (const auto& c : cases) {
        // Keeps a scripted answer of one case from being served to the next.
        cloud.clearScripts();
        if (!c.script.empty()) cloud.script("POST", STATUS_PATH, c.script);
        std::string text = c.text ? c.text : std::string(300, 'y');
        const SocialServiceResponse response = run(sharing(text.c_str(), nullptr));
        ASSERT_TRUE(response.error) << c.name;
        EXPECT_EQ(response.error->domain, c.domain) << c.name;
        EXPECT_EQ(response.error->code, c.code) << c.name;
        EXPECT_TRUE(std::holds_alternative<std::monostate>(response.result)) << c.name;
    }
    // None of the refusals, the 401 included, logs the service out.
    EXPECT_TRUE(service->isLoggedIn());
}

TEST_F(TwitterServiceTest, AWrongSignatureGets401) {
    const struct {
        const char* name;
        SystemAccount account;
    } cases[] = {{"wrong secret", {"@tess", "tok-tess", "not-the-secret"}},
                 {"unknown token", {"@tess", "tok-nobody", "sec-tess"}}};
    for (const auto& c : cases) {
        // The faulty account is the only one in the store, so login is bound to pick it. Login
        // itself succeeds because it does not verify the credentials with the API.
        store->setAccounts(TWITTER_NAME, {c.account});
        service = make();
        login();
        cloud.clearJournal();
        const SocialServiceResponse response = run(sharing("signed", nullptr));
        ASSERT_TRUE(response.error) << c.name;
        EXPECT_EQ(response.error->code, ERROR_SHARING_FAILED);
        // userInfo holds strings, so the HTTP status is compared as text.
        EXPECT_EQ(response.error->userInfo.at("httpStatus"), "401");
        // One record means that the refused post was not sent again.
        ASSERT_EQ(cloud.journal(STATUS_PATH).size(), 1u);
        EXPECT_EQ(cloud.journal(STATUS_PATH)[0].status, 401);
        // A reason recorded by the API shows that its own check caused the 401.
        EXPECT_NE(api().lastRefusal(), "");
    }
}

TEST_F(TwitterServiceTest, TheCloudRefusesTamperingReplaysAndStaleTimes) {
    // The cloud's checks against hand-made requests: the client's own
    // signer makes them, the cloud's own code refuses them.
    const std::string url = cloud.address() + STATUS_PATH;
    const OAuthSigner::Credentials credentials = {settings::kTwitterConsumerKey, settings::kTwitterConsumerSecret,
                                                  "tok-tess", "sec-tess"};
    // The cloud's clock counts milliseconds, while OAuth timestamps are in seconds.
    const int64_t now = cloud.now() / 1000;
    // Sends a ready-made header with a body of the test's choice, so that the two can disagree. It
    // returns just the HTTP status.
    auto post = [&](const std::string& header, const std::string& body) {
        net::HttpRequest request;
        request.setHeader(header);
        request.setHeader("Content-Type: application/x-www-form-urlencoded");
        return request.executePost(url, body).status;
    };
    // Signed for status "a" with nonce "n1"; the next three posts all reuse this header.
    const std::string good = OAuthSigner::authorizationHeader("POST", url, {{"status", "a"}}, credentials, "n1", now);
    EXPECT_EQ(post(good, "status=b"), 401);  // the body is not what was signed
    EXPECT_EQ(api().lastRefusal(), "wrong signature");
    // Accepted although the same nonce was in the refused post before it, so a wrong signature
    // does not use a nonce up. This order of posts is part of the test.
    EXPECT_EQ(post(good, "status=a"), 200);
    EXPECT_EQ(post(good, "status=a"), 401);  // the same nonce again
    EXPECT_EQ(api().lastRefusal(), "nonce used before");
    // Has a nonce of its own and a matching body, so the time, an hour back, is all that can be
    // refused.
    const std::string stale =
        OAuthSigner::authorizationHeader("POST", url, {{"status", "c"}}, credentials, "n2", now - 3600);
    EXPECT_EQ(post(stale, "status=c"), 401);
    EXPECT_EQ(api().lastRefusal(), "stale timestamp");
    // Only the consumer key differs, so the refusal can be pinned to it.
    OAuthSigner::Credentials otherApp = credentials;
    otherApp.consumerKey = "someone-else";
    EXPECT_EQ(post(OAuthSigner::authorizationHeader("POST", url, {{"status", "d"}}, otherApp, "n3", now), "status=d"), 401);
    EXPECT_EQ(api().lastRefusal(), "wrong consumer key");
    EXPECT_EQ(post("Authorization: Bearer tok-tess", "status=e"), 401);
}

// The exchange has two steps: the consumer asks for a request token, then the account trades it
// for an access token. The resulting profile is stored under the preferred account's name, and a
// second request is answered from there.
TEST_F(TwitterServiceTest, TheProfileComesByReverseAuthenticationOnceAnAccount) {
    // Capturing starts before the service exists, so the login and both steps of the exchange are
    // covered.
    testing_support::LogCapture log;
    service = make();
    login();
    const SocialServiceResponse response = run(std::make_shared<SocialGetUserProfileRequest>());
    ASSERT_FALSE(response.error) << response.error->message;
    const auto& profile = std::get<SocialUserProfile>(response.result);
    EXPECT_EQ(profile.accessToken, "tok-tess");
    EXPECT_EQ(profile.userId, "100");
    EXPECT_EQ(profile.userName, "@tess");  // the preferred account, not the screen name
    // The first step is the consumer's alone, the second the account's.
    ASSERT_EQ(cloud.journal(REQUEST_TOKEN_PATH).size(), 1u);
    EXPECT_EQ(cloud.journal(REQUEST_TOKEN_PATH)[0].formParam("x_auth_mode"), "reverse_auth");
    // Without oauth_token the header was signed for the app alone; no account is involved in this
    // step.
    EXPECT_EQ(cloud.journal(REQUEST_TOKEN_PATH)[0].header("Authorization").find("oauth_token"), std::string::npos);
    ASSERT_EQ(cloud.journal(ACCESS_TOKEN_PATH).size(), 1u);
    EXPECT_EQ(cloud.journal(ACCESS_TOKEN_PATH)[0].status, 200);
    // The target names the app that the token is meant for, here the app itself.
    EXPECT_EQ(cloud.journal(ACCESS_TOKEN_PATH)[0].formParam("x_reverse_auth_target"), settings::kTwitterConsumerKey);
    EXPECT_NE(cloud.journal(ACCESS_TOKEN_PATH)[0].header("Authorization").find("oauth_token=\"tok-tess\""),
              std::string::npos);
    // Kept: the next request asks nobody.
    cloud.clearJournal();
    EXPECT_EQ(std::get<SocialUserProfile>(run(std::make_shared<SocialGetUserProfileRequest>()).result).accessToken,
              "tok-tess");
    EXPECT_TRUE(cloud.journal().empty());
    EXPECT_EQ(service->userProfiles().count("@tess"), 1u);
    // The answer is logged without the token or its secret.
    EXPECT_TRUE(log.contains("TwitterService getUserProfile: {oauth_token = (hidden), oauth_token_secret = (hidden), "
                             "screen_name = tess, user_id = 100}"));
    // The check covers all captured messages, not just the line that prints the answer with its
    // values hidden.
    for (const std::string& message : log.messages())
        for (const char* secret : {"tok-tess", "sec-tess"}) EXPECT_EQ(message.find(secret), std::string::npos) << message;
    // Without a preferred account the screen name names the player.
    service->setPreferredAccount(std::nullopt);
    EXPECT_EQ(service->createUserProfile({{"screen_name", "tess"}}).userName, "tess");
}

// A refusal or an unusable answer carries the ReverseAuthentication domain and the code of its
// step. A cut connection keeps the SignedRequest domain. A 200 is no success by itself: an empty
// body, or one without a readable token, fails the second step.
TEST_F(TwitterServiceTest, AFailedReverseAuthenticationStoresNothingAndSaysWhichStep) {
    using Step = ReverseAuthentication::ErrorCode;
    const struct {
        const char* name;
        const char* path;
        ScriptedAnswer answer;
        const char* domain;
        int code;
    } cases[] = {
        {"request token refused", REQUEST_TOKEN_PATH, ScriptedAnswer::code(503), ReverseAuthentication::ERROR_DOMAIN,
         Step::ERROR_REQUEST_TOKEN},
        {"request token cut", REQUEST_TOKEN_PATH, ScriptedAnswer::cutConnection(), SignedRequest::ERROR_DOMAIN,
         SignedRequest::ERROR_TRANSPORT},
        {"access token refused", ACCESS_TOKEN_PATH, ScriptedAnswer::code(401, "no"),
         ReverseAuthentication::ERROR_DOMAIN, Step::ERROR_ACCESS_TOKEN},
        {"access token empty", ACCESS_TOKEN_PATH, ScriptedAnswer::code(200, ""), ReverseAuthentication::ERROR_DOMAIN,
         Step::ERROR_ACCESS_TOKEN},
        {"answer without a token", ACCESS_TOKEN_PATH, ScriptedAnswer::code(200, "user_id=100&screen_name=tess"),
         ReverseAuthentication::ERROR_DOMAIN, Step::ERROR_ACCESS_TOKEN},
        {"answer not a query", ACCESS_TOKEN_PATH, ScriptedAnswer::code(200, "{\"oauth_token\": 1}"),
         ReverseAuthentication::ERROR_DOMAIN, Step::ERROR_ACCESS_TOKEN},
    };
    for (const auto& c : cases) {
        // A new service for each case, because the last request of the case before succeeded and
        // its profile would be answered from memory without reaching the script.
        service = make();
        login();
        cloud.clearJournal();
        // Just one path is scripted. In the access token cases the API answers the first step
        // itself, so the exchange gets as far as the second.
        cloud.script("POST", c.path, {c.answer});
        const SocialServiceResponse response = run(std::make_shared<SocialGetUserProfileRequest>());
        ASSERT_TRUE(response.error) << c.name;
        EXPECT_EQ(response.error->domain, c.domain) << c.name;
        EXPECT_EQ(response.error->code, c.code) << c.name;
        EXPECT_TRUE(std::holds_alternative<std::monostate>(response.result)) << c.name;
        EXPECT_TRUE(service->userProfiles().empty()) << c.name;
        // Nothing was kept: the next request runs the exchange again and succeeds.
        cloud.clearScripts();
        EXPECT_FALSE(run(std::make_shared<SocialGetUserProfileRequest>()).error) << c.name;
    }
}

TEST_F(TwitterServiceTest, TheCloudTradesARequestTokenOnceAndOnlyItsOwn) {
    const std::string requestUrl = cloud.address() + REQUEST_TOKEN_PATH;
    const std::string accessUrl = cloud.address() + ACCESS_TOKEN_PATH;
    // Empty token and secret sign for the app alone, as the first step requires.
    const OAuthSigner::Credentials consumer = {settings::kTwitterConsumerKey, settings::kTwitterConsumerSecret, "", ""};
    const OAuthSigner::Credentials tess = {settings::kTwitterConsumerKey, settings::kTwitterConsumerSecret, "tok-tess",
                                           "sec-tess"};
    // Builds the signature and the body from the same list, so the signature fits whatever form is
    // passed. A new nonce for each call rules out a refusal as a replay.
    auto post = [&](const std::string& url, const qcs::ParameterList& form, const OAuthSigner::Credentials& who) {
        net::HttpRequest request;
        // Signed at the cloud's clock, which the test moves.
        request.setHeader(OAuthSigner::authorizationHeader("POST", url, form, who, OAuthSigner::newNonce(),
                                                           cloud.now() / 1000));
        request.setHeader("Content-Type: application/x-www-form-urlencoded");
        std::string body;
        for (const auto& [name, value] : form)
            body += (body.empty() ? "" : "&") + OAuthSigner::percentEncode(name) + "=" + OAuthSigner::percentEncode(value);
        return request.executePost(url, body);
    };
    // Signed for an account, or not asking for reverse authentication: refused.
    EXPECT_EQ(post(requestUrl, {{"x_auth_mode", "reverse_auth"}}, tess).status, 401);
    EXPECT_EQ(post(requestUrl, {{"x_auth_mode", "client_auth"}}, consumer).status, 400);
    const net::HttpResponse first = post(requestUrl, {{"x_auth_mode", "reverse_auth"}}, consumer);
    ASSERT_EQ(first.status, 200);
    // The body of the first answer goes back unchanged as one parameter of the second step.
    const qcs::ParameterList trade = {{"x_reverse_auth_target", settings::kTwitterConsumerKey},
                                      {"x_reverse_auth_parameters", first.body}};
    EXPECT_EQ(post(accessUrl, trade, consumer).status, 401);  // not signed for an account
    qcs::ParameterList forged = trade;
    // oauth_token=" is 13 characters long, so this overwrites the first four characters of the
    // token's value and leaves the rest of the text intact.
    forged[1].second.replace(forged[1].second.find("oauth_token=\"") + 13, 4, "beef");
    EXPECT_EQ(post(accessUrl, forged, tess).status, 401);
    qcs::ParameterList otherTarget = trade;
    otherTarget[0].second = "someone-else";
    EXPECT_EQ(post(accessUrl, otherTarget, tess).status, 401);
    // The same request token still works after the refusals above, so a failed trade does not use
    // it up. Only this successful one does.
    const net::HttpResponse tokens = post(accessUrl, trade, tess);
    ASSERT_EQ(tokens.status, 200);
    const auto answer = ReverseAuthentication::parseAnswer(tokens.body);
    EXPECT_EQ(answer.at("oauth_token"), "tok-tess");
    EXPECT_EQ(answer.at("user_id"), "100");
    EXPECT_EQ(post(accessUrl, trade, tess).status, 401);  // used once already
    EXPECT_EQ(api().lastRefusal(), "unknown or stale request token");
    // A request token lives REQUEST_TOKEN_TTL_S seconds of the cloud's clock.
    const net::HttpResponse late = post(requestUrl, {{"x_auth_mode", "reverse_auth"}}, consumer);
    ASSERT_EQ(late.status, 200);
    // One second past the lifetime is enough to make the unused token stale.
    cloud.advanceClock(std::chrono::seconds(TwitterApiService::REQUEST_TOKEN_TTL_S + 1));
    // The target is the valid one from before and the token is unused, so age is the remaining
    // reason to refuse.
    EXPECT_EQ(post(accessUrl, {trade[0], {"x_reverse_auth_parameters", late.body}}, tess).status, 401);
    EXPECT_EQ(api().lastRefusal(), "unknown or stale request token");
}

// 12000 friends in pages of 5000 give cursors -1, 5000 and 10000. The third page holds 2000, below
// the threshold, so it names no next page.
TEST_F(TwitterServiceTest, FriendIdsPageWithCursorsOverTheThreshold) {
    // A copy with the same token; adding it again makes the API serve the longer list for this
    // account.
    TwitterApiService::Account tess = *api().account("tok-tess");
    // The ids start at 2^60, beyond the 2^53 up to which a double holds each integer. 2^60 itself
    // would survive a double, but 2^60 + 5000, checked on the second page, would not: doubles are
    // 256 apart there.
    for (int64_t i = 0; i < 12000; ++i) tess.friends.push_back((int64_t(1) << 60) + i);
    api().addAccount(tess);
    service = make();
    login();
    SocialServiceResponse response = run(friends());
    ASSERT_FALSE(response.error);
    SocialGetFriendsResult page = std::get<SocialGetFriendsResult>(response.result);
    ASSERT_EQ(page.friends.size(), 5000u);
    // 64-bit ids come through exactly.
    EXPECT_EQ(page.friends.front().userId, std::to_string((int64_t(1) << 60)));
    EXPECT_EQ(page.nextPage, "5000");
    std::vector<CloudRecord> calls = cloud.journal(FRIENDS_PATH);
    ASSERT_EQ(calls.size(), 1u);
    // The first page is asked for with cursor -1, although the request named no page.
    EXPECT_EQ(calls[0].queryParam("cursor"), "-1");
    response = run(friends("5000"));
    page = std::get<SocialGetFriendsResult>(response.result);
    EXPECT_EQ(page.friends.front().userId, std::to_string((int64_t(1) << 60) + 5000));
    EXPECT_EQ(page.nextPage, "10000");
    response = run(friends("10000"));
    page = std::get<SocialGetFriendsResult>(response.result);
    EXPECT_EQ(page.friends.size(), 2000u);
    EXPECT_FALSE(page.nextPage);  // short of the threshold
    // The journal was not cleared between the pages, so index 2 is the third call.
    EXPECT_EQ(cloud.journal(FRIENDS_PATH)[2].queryParam("cursor"), "10000");
}

// An empty list would read as "no friends", so an unusable answer has to surface as an error, even
// a 200 whose body is not JSON or lacks the ids.
TEST_F(TwitterServiceTest, FriendFailuresAreErrorsNeverAnEmptyList) {
    service = make();
    login();
    const struct {
        const char* name;
        ScriptedAnswer answer;
        std::string domain;
        int code;
    } cases[] = {
        {"503", ScriptedAnswer::code(503, "{}"), "Twitter", ERROR_GET_FRIENDS_FAILED},
        {"401", ScriptedAnswer::code(401, R"({"errors":[{"code":32}]})"), "Twitter", ERROR_GET_FRIENDS_FAILED},
        {"not JSON", ScriptedAnswer::code(200, "<html>"), "Twitter", ERROR_GET_FRIENDS_FAILED},
        {"no ids", ScriptedAnswer::code(200, R"({"users":[]})"), "Twitter", ERROR_GET_FRIENDS_FAILED},
        {"cut", ScriptedAnswer::cutConnection(), SignedRequest::ERROR_DOMAIN, SignedRequest::ERROR_TRANSPORT},
        {"time-out", ScriptedAnswer::slow(5000ms), SignedRequest::ERROR_DOMAIN, SignedRequest::ERROR_TRANSPORT},
    };
    for (const auto& c : cases) {
        // Only the answer held past it meets the short time-out, so a loaded
        // machine cannot make the other cases time out.
        if (std::string(c.name) == "time-out") {
            // This case is the last in the table, so the short time-out does not carry over to
            // another one.
            service = make(SHORT_MS);
            login();
        }
        cloud.clearScripts();
        cloud.script("GET", FRIENDS_PATH, {c.answer});
        const SocialServiceResponse response = run(friends());
        ASSERT_TRUE(response.error) << c.name;
        EXPECT_EQ(response.error->domain, c.domain) << c.name;
        EXPECT_EQ(response.error->code, c.code) << c.name;
    }
    // Replaces the service that still has the short time-out.
    service = make();
    login();
    cloud.clearScripts();
    // Scripted answers are used up one a request. Two refusals in a row also show that a 401 does
    // not log the service out, or the third request could not succeed.
    cloud.script("GET", FRIENDS_PATH, {ScriptedAnswer::code(401, "{}"), ScriptedAnswer::code(401, "{}")});
    EXPECT_TRUE(run(friends()).error);
    EXPECT_TRUE(run(friends()).error);
    EXPECT_FALSE(run(friends()).error);  // the script is used up: the API answers again
}

// The service looks the preferred account up in the store again for a request. Once it is missing,
// the request fails before anything is signed, and both the login state and the stored preference
// are cleared.
TEST_F(TwitterServiceTest, ARemovedPreferredAccountFailsTheRequestAndLogsOut) {
    defaults->setValue("twitter_preferred_account", util::JSON(std::string("@bo")));
    service = make();
    login();
    ASSERT_EQ(service->preferredAccount(), "@bo");
    // The account disappears behind the service's back, which still counts as logged in until its
    // next request.
    store->setAccounts(TWITTER_NAME, {{"@tess", "tok-tess", "sec-tess"}});
    notices.clear();
    cloud.clearJournal();
    const SocialServiceResponse response = run(sharing("x", nullptr));
    ASSERT_TRUE(response.error);
    EXPECT_EQ(response.error->code, ERROR_NOT_LOGGED_IN);
    // The count comes first because at() throws on a missing key.
    EXPECT_EQ(response.error->userInfo.count("Reason") ? response.error->userInfo.at("Reason") : "", "preferredAccount is invalid");
    // Logged out now: the next request is refused at once.
    EXPECT_EQ(run(friends()).error->code, ERROR_NOT_LOGGED_IN);
    // The second refusal adds no notice, because the service was already logged out.
    EXPECT_EQ(notices, std::vector<std::string>{"out"});
    EXPECT_FALSE(service->isLoggedIn());
    EXPECT_FALSE(service->preferredAccount());
    EXPECT_FALSE(stored("twitter_preferred_account"));
    EXPECT_FALSE(storedFlag("twitter_logged_in"));
    // Neither request reached the cloud.
    EXPECT_TRUE(cloud.journal().empty());
}

TEST_F(TwitterServiceTest, LoggedOutRequestsAndOtherKindsAnswerAtOnce) {
    service = make();
    int calls = 0;
    std::optional<SocialError> error;
    // Called directly and not through run(), which may pump events: the count below then proves
    // that the handler ran before startRequest returned.
    service->startRequest(sharing("x", nullptr), [&](const SocialServiceResponse& r) {
        ++calls;
        error = r.error;
    });
    EXPECT_EQ(calls, 1);  // at once, no access asked
    EXPECT_EQ(error->code, ERROR_NOT_LOGGED_IN);
    login();
    testing_support::LogCapture log;
    // Logged in by now, so the refusal is due to the kind of request and not to the login state.
    EXPECT_EQ(run(std::make_shared<SocialAppRequest>()).error->code, ERROR_UNSUPPORTED_REQUEST);
    EXPECT_TRUE(log.contains("Unknown request type: SocialAppRequest"));
    EXPECT_TRUE(cloud.journal().empty());
    service->logout();
    // The second logout finds the service logged out already and sends no notice, so the count
    // below stays at 1.
    service->logout();
    EXPECT_EQ(std::count(notices.begin(), notices.end(), "out"), 1);
}

TEST_F(TwitterServiceTest, NoSignedRequestTravelsInTheClearAndNoSecretIsLogged) {
    testing_support::LogCapture log;
    service = make();
    login();
    ASSERT_FALSE(run(sharing("logged?", nullptr)).error);
    // The app's own secret is searched for as well as the account's token and secret.
    for (const std::string& message : log.messages()) {
        for (const char* secret : {"tok-tess", "sec-tess", settings::kTwitterConsumerSecret})
            EXPECT_EQ(message.find(secret), std::string::npos) << message;
    }
    // A plain-http base off this machine is refused before any connection.
    TwitterSettings remote = settings();
    remote.twitterBase = "http://198.51.100.7/twitter";
    service = TwitterService::create(store, remote);
    login();
    SocialServiceResponse response = run(sharing("x", nullptr));
    EXPECT_EQ(response.error->domain, SignedRequest::ERROR_DOMAIN);
    // ERROR_REFUSED and not ERROR_TRANSPORT: the request was turned down on its address, not lost
    // in a failed connection attempt.
    EXPECT_EQ(response.error->code, SignedRequest::ERROR_REFUSED);
    remote.twitterBase = "";
    service = TwitterService::create(store, remote);
    login();
    response = run(friends());
    EXPECT_EQ(response.error->code, SignedRequest::ERROR_REFUSED);
}

}  // namespace
