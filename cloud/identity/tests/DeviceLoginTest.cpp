/*
 * Tests the device login (level 1) against a local identity service, from the form it sends to the
 * tokens it keeps. A test builds an identity with device(), triggers a login directly with login()
 * or on demand with getAccessToken(), and then compares the identity's tokens with the requests in
 * the cloud's journal. Scripted answers stand in front of the real service: each is used for one
 * request, after which the service answers normally again. Several tests count requests on this
 * basis, to show that a login happened once, was repeated or was not needed.
 */
#include <atomic>
#include <barrier>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "cloud/core/AuthenticatedHttpClient.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/core/DeviceId.h"
#include "cloud/core/HalvernRequest.h"
#include "cloud/core/HttpClient.h"
#include "cloud/core/tests/CloudTestSupport.h"
#include "cloud/identity/AccountUUID.h"
#include "cloud/identity/LoginLevel1.h"
#include "cloud/identity/QuilmDeviceIdentity.h"
#include "engine/pf/DevicePlatform.h"
#include "engine/pf/ScriptedDevicePlatform.h"
#include "testing/cloud/IdentityService.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/TestDeviceIdentity.h"

namespace {

using namespace std::chrono_literals;
using localcloud::IdentityService;
using localcloud::LocalCloud;
using localcloud::ScriptedAnswer;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// The failure's code and message; code 0 when the call succeeded.
template <class Call>
std::pair<int, std::string> failure(Call call) {
    // Other exception types are not caught here, so they fail the test instead of passing for a
    // service failure.
    try {
        call();
        return {0, ""};
    } catch (const qcs::CloudServiceException& e) {
        return {e.getErrorCode(), e.what()};
    }
}

std::vector<std::string> names(const Pairs& pairs) {
    std::vector<std::string> out;
    for (const auto& pair : pairs) out.push_back(pair.first);
    return out;
}

class DeviceLoginTest : public ::testing::Test {
protected:
    DeviceLoginTest() {
        // The platform values are fixed so that the device fields of the form can be compared
        // literally on any machine.
        platform->model = "TestModel 3";
        platform->osName = "Linux";
        platform->osVersion = "6.1";
        pf::DevicePlatform::set(platform);
        cloud.addService(std::make_unique<IdentityService>());
        cloud.start();
    }
    // Clears the global platform before the member that holds it is destroyed.
    ~DeviceLoginTest() override { pf::DevicePlatform::set(nullptr); }

    IdentityService& service() { return cloud.service<IdentityService>(); }
    std::vector<localcloud::CloudRecord> accessRequests() { return cloud.journal("/identity/2.0/access"); }

    // Gives a new identity without tokens on each call; nothing is sent until a login is asked
    // for.
    lang::Ptr<qcs::QuilmDeviceIdentity> device(const std::string& locale = "en_US", const std::string& definition = "HD",
                                               const std::string& buildId = "b7") {
        return lang::Ptr<qcs::QuilmDeviceIdentity>(new qcs::QuilmDeviceIdentity(
            cloud.address(), "app1", "2.5", qcs::getClientCredential(), locale, "Apple", definition, buildId));
    }

    cloud_test::AppDataFolder appData;
    lang::Ptr<pf::ScriptedDevicePlatform> platform{new pf::ScriptedDevicePlatform()};
    LocalCloud cloud;
};

TEST_F(DeviceLoginTest, SendsTheFormInOrderAndTheServerAcceptsItsSignature) {
    lang::Ptr<qcs::QuilmDeviceIdentity> identity = device();
    identity->login();
    const auto requests = accessRequests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& form = requests[0].form;
    EXPECT_EQ(requests[0].status, 200);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].header("Content-type"), "application/x-www-form-urlencoded");
    // No token travels with the device login.
    EXPECT_EQ(requests[0].headerCount("X-Access-Token"), 0u);
    // Comparing whole vectors checks the order as well as the names, and an extra or repeated
    // field fails too.
    EXPECT_EQ(names(form), (std::vector<std::string>{"clientId", "clientSignature", "clientSalt", "clientVersion",
                                                     "persistentGuid", "installationId", "deviceType", "os",
                                                     "osVersion", "sdkVersion", "tesselVersion",
                                                     "distributionChannel", "locale", "utcOffset", "definition",
                                                     "buildId"}));
    // Holds 13 of the 16 fields. The salt and the signature change with each login and utcOffset
    // depends on the machine, so these three are checked by name only, the first two also by
    // length.
    const Pairs expected{{"clientId", "app1"},
                         {"clientVersion", "2.5"},
                         {"persistentGuid", qcs::getDeviceId()},
                         {"installationId", qcs::getAccountUUID()},
                         {"deviceType", "TestModel 3"},
                         {"os", "Linux"},
                         {"osVersion", "6.1"},
                         {"sdkVersion", "1130400"},
                         {"tesselVersion", "66594"},
                         {"distributionChannel", "Apple"},
                         {"locale", "en_US"},
                         {"definition", "HD"},
                         {"buildId", "b7"}};
    for (const auto& [name, value] : expected) EXPECT_EQ(requests[0].formParam(name), value) << name;
    EXPECT_EQ(requests[0].formParam("clientSalt").size(), 40u);
    EXPECT_EQ(requests[0].formParam("clientSignature").size(), 40u);
    // The secret itself never goes out.
    EXPECT_EQ(requests[0].body.find(qcs::getClientCredential()), std::string::npos);
    EXPECT_FALSE(identity->getCurrentAccessToken().empty());
    // The token must be one the server itself issued as an access token, not just some text.
    EXPECT_TRUE(cloud.tokens().check(identity->getCurrentAccessToken(), "access"));
    EXPECT_EQ(service().devices()[qcs::getDeviceId()]["installationId"], qcs::getAccountUUID());
}

TEST_F(DeviceLoginTest, EmptyOptionalFieldsAreLeftOut) {
    // Each row names the fields its empty values must remove. The last row empties everything at
    // once, including the client version, which is not in its absent list because it is sent even
    // when empty.
    struct Case {
        std::string locale, definition, buildId, clientVersion;
        std::vector<std::string> absent;
    } cases[] = {
        {"", "HD", "b", "1", {"locale"}},
        {"de", "", "b", "1", {"definition"}},
        {"de", "HD", "", "1", {"buildId"}},
        {"", "", "", "", {"locale", "definition", "buildId"}},
    };
    for (const Case& c : cases) {
        // Without this, at(0) below would return the first row's request for every row.
        cloud.clearJournal();
        lang::Ptr<qcs::QuilmDeviceIdentity> identity(new qcs::QuilmDeviceIdentity(
            cloud.address(), "app1", c.clientVersion, qcs::getClientCredential(), c.locale, "", c.definition,
            c.buildId));
        identity->login();
        const auto record = accessRequests().at(0);
        const auto sent = names(record.form);
        // Counting names tells a field that was left out from one that was sent empty.
        for (const std::string& name : c.absent)
            EXPECT_EQ(std::count(sent.begin(), sent.end(), name), 0) << name << " " << c.locale;
        for (const char* name : {"locale", "definition", "buildId"})
            if (std::find(c.absent.begin(), c.absent.end(), name) == c.absent.end()) {
                EXPECT_EQ(std::count(sent.begin(), sent.end(), name), 1) << name;
            }
        // An empty client version is still sent, empty; an empty channel is "Apple".
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "clientVersion"), 1);
        EXPECT_EQ(record.formParam("clientVersion"), c.clientVersion);
        EXPECT_EQ(record.formParam("distributionChannel"), "Apple");
    }
}

TEST_F(DeviceLoginTest, EveryLoginCarriesAFreshSalt) {
    lang::Ptr<qcs::QuilmDeviceIdentity> identity = device();
    identity->login();
    // login() sends a request even though the identity already holds a valid token;
    // getAccessToken() is the call that reuses one.
    identity->login();
    const Pairs credentials = identity->getDeviceCredentials();
    const auto requests = accessRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].formParam("clientSalt"), requests[1].formParam("clientSalt"));
    EXPECT_NE(requests[0].formParam("clientSignature"), requests[1].formParam("clientSignature"));
    EXPECT_EQ(requests[1].status, 200);
    // The credentials for a session login are the same form with a salt of their own.
    EXPECT_EQ(names(credentials), names(requests[1].form));
    // Index 2 is clientSalt in the order of the form.
    EXPECT_NE(credentials[2].second, requests[1].formParam("clientSalt"));
    // Still two requests: making the credentials sends nothing.
    EXPECT_EQ(accessRequests().size(), 2u);
}

TEST_F(DeviceLoginTest, AWrongSecretIsRefusedByTheServer) {
    lang::Ptr<qcs::QuilmDeviceIdentity> identity(new qcs::QuilmDeviceIdentity(
        cloud.address(), "app1", "1", "not-the-secret-0000", "", "", "", ""));
    // The failure carries the HTTP status as its code, and no token is left behind.
    EXPECT_EQ(failure([&] { identity->login(); }), std::make_pair(401, std::string("Login level 1 failure: 401")));
    EXPECT_TRUE(identity->getCurrentAccessToken().empty());
}

TEST_F(DeviceLoginTest, AnswersGiveTokensOrThePartsFailures) {
    const std::string token = R"("accessToken":"a1","refreshToken":"r1")";
    // Each row is one answer and what must come of it. Only status 200 counts as success: the 201
    // row has a perfectly good body and still fails. Failures with a bad status carry that status,
    // while unreadable bodies, missing or mistyped fields, empty tokens and a cut connection give
    // -1.
    struct Case {
        ScriptedAnswer answer;
        int code;
        std::string message;
        int64_t lifetime;  // of the stored tokens when the login succeeded; 0: none
    } cases[] = {
        {ScriptedAnswer::code(200, "{" + token + ",\"expiresIn\":3600}"), 0, "", 3600},
        {ScriptedAnswer::code(201, "{" + token + ",\"expiresIn\":3600}"), 201, "Login level 1 failure: 201", 0},
        {ScriptedAnswer::code(500, "{\"error\":\"down\"}"), 500, "Login level 1 failure: 500", 0},
        {ScriptedAnswer::code(200, "<html>busy</html>"), -1, "JSON parse error when parsing access response", 0},
        {ScriptedAnswer::code(200, "{" + token + "}"), -1, "JSON parse error when parsing access response", 0},
        {ScriptedAnswer::code(200, R"({"accessToken":"a1","refreshToken":7,"expiresIn":1})"), -1,
         "JSON parse error when parsing access response", 0},
        {ScriptedAnswer::code(200, R"({"accessToken":"","refreshToken":"r1","expiresIn":3600})"), -1,
         "Server responded with empty access token", 0},
        {ScriptedAnswer::code(200, R"({"accessToken":"a1","refreshToken":"","expiresIn":3600})"), -1,
         "Server responded with empty access token", 0},
        {ScriptedAnswer::code(200, "{" + token + ",\"expiresIn\":0}"), 0, "", 0},
        {ScriptedAnswer::code(200, "{" + token + ",\"expiresIn\":300}"), 0, "", 300},
        {ScriptedAnswer::code(200, "{" + token + ",\"expiresIn\":700}"), 0, "", 700},
        {ScriptedAnswer::cutConnection(), -1, "", 0},
    };
    for (const Case& c : cases) {
        lang::Ptr<qcs::QuilmDeviceIdentity> identity = device();
        // The seed has segments but no tokens, so a token found after the login can only have come
        // from the answer.
        identity->updateTokens(qcs::Tokens("", "", 0, "7, 9"));
        cloud.script("POST", "/identity/2.0/access", {c.answer});
        // The expiry is the time of the answer plus the lifetime, and the clock may move on during
        // the login. Reading it before and after gives a range: with 3600 and readings of 1000 and
        // 1002, any expiry from 4600 to 4602 is right.
        const int64_t before = qcs::Tokens::now();
        const auto [code, message] = failure([&] { identity->login(); });
        const int64_t after = qcs::Tokens::now();
        const std::string label = c.answer.body;
        EXPECT_EQ(code, c.code) << label;
        // The cut connection has no expected text in its row, so just its code is compared.
        if (!c.message.empty()) {
            EXPECT_EQ(message, c.message) << label;
        }
        const qcs::Tokens tokens = identity->getTokens();
        // An answer without "segment" keeps the segments known.
        EXPECT_EQ(tokens.segments, "7, 9") << label;
        // The checks after this one describe stored tokens, which a failed login does not have.
        if (c.code != 0) {
            EXPECT_TRUE(tokens.accessToken.empty()) << label;
            continue;
        }
        EXPECT_EQ(tokens.accessToken, "a1") << label;
        EXPECT_EQ(tokens.refreshToken, "r1") << label;
        // A lifetime of 0 is stored as an expiry of 0, not as the current time, and such a token
        // does not count as expired below.
        if (c.lifetime == 0) {
            EXPECT_EQ(tokens.expiresAt, 0) << label;
        } else {
            EXPECT_GE(tokens.expiresAt, before + c.lifetime) << label;
            EXPECT_LE(tokens.expiresAt, after + c.lifetime) << label;
        }
        // Even a 300 s token is used before it is renewed.
        EXPECT_FALSE(tokens.isExpired()) << label;
    }
}

TEST_F(DeviceLoginTest, AnswerSegmentReplacesTheKnownOnes) {
    service().setDeviceSegments("3, 17");
    lang::Ptr<qcs::QuilmDeviceIdentity> identity = device();
    // Starts with other segments, so the result shows that the answer's value replaces them and is
    // not appended.
    identity->updateTokens(qcs::Tokens("", "", 0, "1"));
    identity->login();
    EXPECT_EQ(identity->getSegments(), "3, 17");
    EXPECT_EQ(cloud.tokens().check(identity->getCurrentAccessToken(), "access")->segments, "3, 17");
}

TEST_F(DeviceLoginTest, AnAddressThatWouldExposeTheTokensIsRefused) {
    // Plain http to a host that is not loopback. The local cloud's own address passes the same
    // check in the other tests.
    lang::Ptr<qcs::QuilmDeviceIdentity> identity(new qcs::QuilmDeviceIdentity(
        "http://cloud.example.org", "app1", "1", qcs::getClientCredential(), "", "", "", ""));
    const auto [code, message] = failure([&] { identity->login(); });
    EXPECT_EQ(code, -1);
    EXPECT_EQ(message, "Refusing to log in: the server address is neither https nor a loopback host");
}

// However many workers find the tokens expired at once, one login runs and
// they all use its token.
TEST_F(DeviceLoginTest, ThirtyTwoThreadsOnAnExpiredIdentityMakeOneLogin) {
    lang::Ptr<qcs::QuilmDeviceIdentity> identity = device();
    // The token is present but ran out ten seconds ago, so the renewal is due to its expiry and
    // not to a missing token.
    identity->updateTokens(qcs::Tokens("stale", "r0", qcs::Tokens::now() - 10, ""));
    // A slow answer keeps the renewal open while the others arrive.
    cloud.script("POST", "/identity/2.0/access", {ScriptedAnswer::slow(300ms)});
    constexpr int kThreads = 32;
    // The barrier lets no thread go on until all 32 have arrived, so their calls fall together
    // instead of following the thread starts.
    std::barrier start(kThreads);
    std::vector<std::string> tokens(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            tokens[i] = identity->getAccessToken(0);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(accessRequests().size(), 1u);
    // One request alone would not be enough: a thread that gave up waiting could return the stale
    // token. Comparing all of them and checking the first with the server rules that out.
    for (const std::string& token : tokens) EXPECT_EQ(token, tokens[0]);
    EXPECT_TRUE(cloud.tokens().check(tokens[0], "access"));
}

TEST_F(DeviceLoginTest, A401BringsOneLoginAndOneRepeat) {
    lang::Ptr<qcs::QuilmDeviceIdentity> identity = device();
    // This is the first of the two logins counted below.
    const std::string first = identity->getAccessToken(0);
    // Just one 401 is scripted, so the repeated request reaches the real echo service and gets its
    // 200.
    cloud.script("GET", "/echo/1.0/*", {ScriptedAnswer::code(401, "{\"error\":\"expired\"}")});
    const net::HttpResponse response =
        qcs::AuthenticatedHttpClient().get(identity.get(), qcs::HalvernRequest("echo", "1.0", "who"), 0);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(nlohmann::json::parse(response.body)["subject"], qcs::getDeviceId());
    EXPECT_EQ(accessRequests().size(), 2u);
    const auto echoes = cloud.journal("/echo/");
    ASSERT_EQ(echoes.size(), 2u);
    // The first request went out with the old token and the repeat with the one the identity holds
    // now. A repeat with the old token would show up here.
    EXPECT_EQ(echoes[0].header("X-Access-Token"), first);
    EXPECT_NE(echoes[1].header("X-Access-Token"), first);
    EXPECT_EQ(echoes[1].header("X-Access-Token"), identity->getCurrentAccessToken());
}

// The re-login after a 401 is the only one: a second 401 is the caller's
// failure, with the server's message, and no third request goes out.
TEST_F(DeviceLoginTest, A401TwiceFailsAfterOneLoginAndOneRepeat) {
    lang::Ptr<qcs::QuilmDeviceIdentity> identity = device();
    // Logs in beforehand, so that the 401 meets an identity with a token and the second login is
    // the one the 401 caused.
    identity->getAccessToken(0);
    // Both scripted answers are used up by the request and its repeat. A third request would reach
    // the real service and succeed, so the failure below also shows that there was none.
    cloud.script("GET", "/echo/1.0/*",
                 {ScriptedAnswer::code(401, "{\"error\":\"expired\"}"), ScriptedAnswer::code(401, "still no")});
    const auto [code, message] = failure(
        [&] { qcs::AuthenticatedHttpClient().get(identity.get(), qcs::HalvernRequest("echo", "1.0", "who"), 0); });
    EXPECT_EQ(code, 401);
    EXPECT_EQ(message, "still no");
    EXPECT_EQ(cloud.journal("/echo/").size(), 2u);
    EXPECT_EQ(accessRequests().size(), 2u);
    // The identity holds the re-login's token, which the server still knows.
    EXPECT_TRUE(cloud.tokens().check(identity->getCurrentAccessToken(), "access"));
}

// An identity service slower than the client's time-out: the renewal fails by
// the time-out, the tokens stay empty, and the next call logs in afresh.
TEST_F(DeviceLoginTest, ALoginPastTheTimeoutFailsAndLeavesNoToken) {
    // A short default only for the slow login: on a loaded machine a real
    // login may take longer than it.
    struct DefaultTimeout {
        // The destructor puts the default back at the end of the scope, even if something in it
        // throws, so the short time-out cannot reach later tests.
        DefaultTimeout() { qcs::HttpClient::instance()->setDefaultTimeout(300); }
        ~DefaultTimeout() { qcs::HttpClient::instance()->setDefaultTimeout(0); }
    };
    lang::Ptr<qcs::QuilmDeviceIdentity> identity = device();
    identity->updateTokens(qcs::Tokens("stale", "r0", qcs::Tokens::now() - 10, "5"));
    cloud.script("POST", "/identity/2.0/access", {ScriptedAnswer::slow(10min)});
    std::pair<int, std::string> outcome;
    {
        // The scope ends before the second getAccessToken(), which therefore runs without the
        // short time-out.
        DefaultTimeout shortTimeout;
        outcome = failure([&] { identity->getAccessToken(0); });
    }
    EXPECT_EQ(outcome.first, -1);
    EXPECT_EQ(outcome.second, "HTTP Exception: HTTP request did timeout");
    const qcs::Tokens tokens = identity->getTokens();
    // The failed renewal drops just the stale access token; the refresh token and the segments
    // from before are kept.
    EXPECT_EQ(tokens.accessToken, "");
    EXPECT_EQ(tokens.refreshToken, "r0");
    EXPECT_EQ(tokens.segments, "5");
    // The slow answer was used up by the first attempt, so this login gets the real service.
    const std::string token = identity->getAccessToken(0);
    EXPECT_TRUE(cloud.tokens().check(token, "access"));
}

TEST_F(DeviceLoginTest, AFailedRenewalReachesTheCallerAndTheNextCallTriesAgain) {
    lang::Ptr<qcs::QuilmDeviceIdentity> identity = device();
    cloud.script("POST", "/identity/2.0/access", {ScriptedAnswer::code(503, "")});
    // A single 503 is scripted. The failure is not remembered: the next call sends its own request
    // at once, which makes two in all.
    EXPECT_EQ(failure([&] { identity->getAccessToken(0); }).first, 503);
    EXPECT_FALSE(identity->isLoggedIn());
    EXPECT_FALSE(identity->getAccessToken(0).empty());
    EXPECT_EQ(accessRequests().size(), 2u);
}

TEST_F(DeviceLoginTest, TheTestHelperLogsInOnFirstUse) {
    lang::Ptr<qcs::QuilmDeviceIdentity> identity = localcloud::makeDeviceIdentity(cloud);
    // Making the identity sends nothing. The first getAccessToken() logs in and the second returns
    // the same token, hence the single request at the end.
    EXPECT_FALSE(identity->isLoggedIn());
    const std::string token = identity->getAccessToken(0);
    EXPECT_EQ(cloud.tokens().check(token, "access")->subject, qcs::getDeviceId());
    EXPECT_EQ(identity->getAccessToken(0), token);
    EXPECT_EQ(accessRequests().size(), 1u);
}

}  // namespace
