/*
 * Tests the login that opens or renews a session by a POST to the sessions route, and what it
 * leaves behind: callbacks, events, and the refresh token and profile in CloudRegistry. An
 * identity logs in, an Outcome gathers its callbacks, and the requests are counted on the server's
 * side. CloudRegistry outlives a single identity, which is how a test hands a token to a new one.
 * Most tests script the local cloud's answers; where the moment of the answer matters, HeldAnswer
 * keeps the request open on a separate server while the main thread logs out.
 */
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cloud/core/ClientSignature.h"
#include "cloud/core/CloudRegistry.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/core/tests/CloudTestSupport.h"
#include "cloud/identity/HalvernIdentity.h"
#include "cloud/identity/HalvernIdentityImpl.h"
#include "cloud/identity/tests/AccountTestSupport.h"
#include "engine/lang/event/Events.h"
#include "engine/pf/DevicePlatform.h"
#include "engine/pf/ScriptedDevicePlatform.h"
#include "testing/EventPump.h"
#include "testing/HttpTestServer.h"
#include "testing/cloud/IdentityService.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/SessionLoginService.h"

namespace {

using namespace std::chrono_literals;
using localcloud::LocalCloud;
using localcloud::ScriptedAnswer;
using localcloud::SessionLoginService;

using account_test::kSessions;
using account_test::Outcome;

class SessionLoginTest : public account_test::AccountTest {};

TEST_F(SessionLoginTest, FirstRunOpensAGuestSessionAndTheSecondSendsTheStoredRefreshToken) {
    sessions().setSegments({3, 17});
    sessions().setConfig({{"device.logLevel", ""}, {"feature.x", true}});
    {
        // Leaving this block drops the first identity, so the second one can know the token and
        // the profile only from CloudRegistry.
        auto id = identity();
        // The account type goes from 2 before a session to 0 for the guest one; 2 is also the
        // value after a failed login or a logout.
        EXPECT_EQ(id->getAccountType(), 2);
        const Outcome outcome = login(*id);
        EXPECT_EQ(outcome.successes, 1);
        EXPECT_EQ(outcome.failures, 0);
        EXPECT_EQ(loggedIn, 1);
        EXPECT_EQ(id->getAccountType(), 0);
        EXPECT_EQ(id->getNickName(), "Guest 1");
        EXPECT_EQ(id->getIdentity()->getSegments(), "3, 17");
        EXPECT_EQ(id->getIdentity()->getAccountId(), "account-1");
        EXPECT_EQ(id->getImpl()->getConfiguration().get("feature.x"), "true");

        const auto requests = sessionRequests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].status, 200);
        EXPECT_EQ(requests[0].header("Content-type"), "application/json");
        EXPECT_EQ(requests[0].headerCount("X-Access-Token"), 0u);
        ASSERT_TRUE(requests[0].hasJson);
        // With nothing stored the token goes out as JSON null, and the server opens a new guest
        // session.
        EXPECT_TRUE(requests[0].json["refresh"]["token"].is_null());
        EXPECT_EQ(requests[0].json["access"]["clientId"], "app1");
        EXPECT_EQ(requests[0].json["access"]["locale"], "en_US");
        // The secret never travels.
        EXPECT_EQ(requests[0].body.find(qcs::getClientCredential()), std::string::npos);

        const std::string access = id->getIdentity()->getAccessToken(0);
        EXPECT_TRUE(cloud.tokens().check(access, "access"));
        EXPECT_FALSE(storedRefreshToken().empty());
        EXPECT_EQ(nlohmann::json::parse(qcs::CloudRegistry().read("CloudUserProfile_default"))["accountId"],
                  "account-1");
    }
    const std::string stored = storedRefreshToken();
    cloud.clearJournal();
    auto second = identity();
    // The last profile shows before any request.
    EXPECT_EQ(second->getNickName(), "Guest 1");
    EXPECT_EQ(login(*second).successes, 1);
    const auto requests = sessionRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].json["refresh"]["token"], stored);
    // The session refresh token rotates.
    EXPECT_NE(storedRefreshToken(), stored);
    EXPECT_EQ(second->getIdentity()->getAccountId(), "account-1");
}

TEST_F(SessionLoginTest, RejectedRefreshTokenBringsExactlyOneSecondRequestWithoutIt) {
    qcs::CloudRegistry().write("QuilmIdentityRefreshToken", "stale-token");
    auto id = identity();
    // The 401 for the stale token stays inside the login, which asks again with a null token and
    // gets a guest session. The caller sees one success, and neither a failure callback nor a
    // failure event.
    const Outcome outcome = login(*id);
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_EQ(outcome.failures, 0);
    const auto requests = sessionRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].json["refresh"]["token"], "stale-token");
    EXPECT_EQ(requests[0].status, 401);
    EXPECT_TRUE(requests[1].json["refresh"]["token"].is_null());
    EXPECT_EQ(requests[1].status, 200);
    EXPECT_EQ(loggedIn, 1);
    EXPECT_TRUE(failedCodes.empty());
    EXPECT_FALSE(storedRefreshToken().empty());
    EXPECT_NE(storedRefreshToken(), "stale-token");
}

TEST_F(SessionLoginTest, EveryFailingAnswerReportsOnceWithItsCodeAndEvent) {
    struct Case {
        const char* name;
        std::vector<ScriptedAnswer> answers;
        // What the failure callback gets: 400 becomes 4, 403 becomes 2 and 412 becomes 3, the
        // other HTTP statuses here stay as they are, and -1 stands for an answer without a usable
        // session or a connection that was cut.
        int code;
        std::string message;
        std::optional<int> event;   // LOGIN_FAILED's status; none when nullopt
        // 2 only where the first answer is 401, since a token was sent that can be left out of a
        // second request.
        size_t requests;
        bool keepsStoredToken;
    };
    const std::string okButNoUserAuth = R"({"segments": [], "profile": {"accountId": "a"}, "config": {}})";
    // Only the array in config spoils this answer. Its refresh token "r" must not be stored when
    // the login fails, so the check for "stored-token" also shows that nothing is kept from a
    // half-good answer.
    const std::string badConfig =
        R"({"segments": [], "userAuth": {"accessToken": "t", "refreshToken": "r", "expiresIn": 60},)"
        R"( "profile": {"accountId": "a", "publicAccountId": "p"}, "config": {"x": [1]}})";
    const Case cases[] = {
        {"400", {ScriptedAnswer::code(400, "bad")}, 4, "Client credentials are not valid", 400, 1, true},
        {"403", {ScriptedAnswer::code(403, "account banned")}, 2, "account banned", 403, 1, true},
        {"412", {ScriptedAnswer::code(412, "confirm first")}, 3, "confirm first", 412, 1, true},
        {"500", {ScriptedAnswer::code(500, "down")}, 500, "Login failed: down", 500, 1, true},
        {"401 twice",
         {ScriptedAnswer::code(401, "no"), ScriptedAnswer::code(401, "still no")},
         401, "Login failed: still no", 401, 2, true},
        // The token was not what the server refused: it stays.
        {"401 then 500",
         {ScriptedAnswer::code(401, "no"), ScriptedAnswer::code(500, "down")},
         500, "Login failed: down", 500, 2, true},
        {"200 without userAuth", {ScriptedAnswer::code(200, okButNoUserAuth)}, -1,
         "Login failed: Invalid response string", std::nullopt, 1, true},
        {"200 not JSON", {ScriptedAnswer::code(200, "<html>")}, -1, "Login failed: Invalid response string",
         std::nullopt, 1, true},
        {"200 with a bad config", {ScriptedAnswer::code(200, badConfig)}, -1,
         "JSON parse error when parsing session configuration: unsupported property value type", std::nullopt, 1,
         true},
        {"cut", {ScriptedAnswer::cutConnection()}, -1, "", std::nullopt, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cloud.clearJournal();
        failedCodes.clear();
        loggedIn = 0;
        qcs::CloudRegistry().write("QuilmIdentityRefreshToken", "");
        // A valid stored token: the scripted answer refuses it or not.
        qcs::CloudRegistry().write("QuilmIdentityRefreshToken", "stored-token");
        cloud.script("POST", kSessions, c.answers);
        // A new identity for each row, so that no failure remembered from the row before shapes
        // this one.
        auto id = identity();
        const Outcome outcome = login(*id);
        // Answers that a row didn't use up must not reach the next row's login.
        cloud.clearScripts();
        EXPECT_EQ(outcome.successes, 0);
        EXPECT_EQ(outcome.failures, 1);
        EXPECT_EQ(outcome.code, c.code);
        if (!c.message.empty()) {
            EXPECT_EQ(outcome.message, c.message);
        }
        EXPECT_EQ(loggedIn, 0);
        if (c.event) {
            // The event carries the HTTP status, not the callback's code: the first row gives the
            // callback 4 and the event 400.
            EXPECT_EQ(failedCodes, std::vector<int>{*c.event});
        } else {
            EXPECT_TRUE(failedCodes.empty());
        }
        EXPECT_EQ(sessionRequests().size(), c.requests);
        EXPECT_EQ(storedRefreshToken(), c.keepsStoredToken ? "stored-token" : "");
        EXPECT_FALSE(id->getIdentityLevel2()->isLoggedIn());
        EXPECT_EQ(id->getAccountType(), 2);
    }
}

TEST_F(SessionLoginTest, NoRefreshTokenAnd401FailsWithoutASecondRequest) {
    // Without a stored token there is nothing to leave out of a second request, so this 401 is
    // final; with one, the same answer would bring a retry.
    cloud.script("POST", kSessions, {ScriptedAnswer::code(401, "who")});
    auto id = identity();
    const Outcome outcome = login(*id);
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(outcome.code, 401);
    EXPECT_EQ(sessionRequests().size(), 1u);
}

TEST_F(SessionLoginTest, ALoggedInIdentityAnswersAtOnce) {
    auto id = identity();
    ASSERT_EQ(login(*id).successes, 1);
    // Drops the first login's request, so the 0 below counts the second login alone. Its success
    // callback still runs.
    cloud.clearJournal();
    const Outcome again = login(*id);
    EXPECT_EQ(again.successes, 1);
    EXPECT_EQ(sessionRequests().size(), 0u);
}

TEST_F(SessionLoginTest, LaterRenewalFailuresNeverReachAFinishedLogin) {
    auto id = identity();
    ASSERT_EQ(login(*id).successes, 1);
    // The next renewal is refused: the finished login hears nothing.
    id->getIdentity()->clearAccessToken();
    cloud.script("POST", kSessions, {ScriptedAnswer::code(403, "banned now")});
    std::optional<int> code;
    std::thread worker([&] {
        try {
            id->getIdentity()->getAccessToken(0);
        } catch (const qcs::CloudServiceException& e) {
            code = e.getErrorCode();
        }
    });
    worker.join();
    settle();
    // getAccessToken() throws the HTTP status itself, where a login's callback would get 2 for the
    // same 403. The failure event is sent for this renewal too.
    EXPECT_EQ(code, 403);
    EXPECT_EQ(failedCodes, std::vector<int>{403});
}

TEST_F(SessionLoginTest, TwoFailuresOfOneLoginReportOnce) {
    cloud.script("POST", kSessions, {ScriptedAnswer::code(403, "one")});
    auto id = identity();
    auto outcome = std::make_shared<Outcome>();
    id->login(0, onSuccess(outcome), onFailure(outcome));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return outcome->total() > 0; }));
    // A later failure of the same login, reported from a worker.
    std::thread worker([&] { id->getImpl()->callOnFailure(2, "two"); });
    worker.join();
    settle();
    // Both failures carry code 2, the first from the 403, so the count of 1 is what shows that the
    // second was dropped.
    EXPECT_EQ(outcome->failures, 1);
    EXPECT_EQ(outcome->code, 2);
    EXPECT_EQ(sessionRequests().size(), 1u);
}

TEST_F(SessionLoginTest, WorkersAfterAFailedRenewalFailFastInsteadOfEachAskingTheServer) {
    // Only one 503 is scripted, so a second request would get the local cloud's normal answer and
    // a token. Eight failures with 503 therefore mean that seven workers got the first one's
    // failure without asking.
    cloud.script("POST", kSessions, {ScriptedAnswer::code(503, "busy")});
    auto id = identity();
    qcs::Identity* identity = id->getIdentity();
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 8; ++i)
        workers.emplace_back([&] {
            try {
                identity->getAccessToken(0);
            } catch (const qcs::CloudServiceException& e) {
                if (e.getErrorCode() == 503) ++failures;
            }
        });
    for (auto& w : workers) w.join();
    EXPECT_EQ(failures.load(), 8);
    EXPECT_EQ(sessionRequests().size(), 1u);
    // The player's own login tries again at once.
    EXPECT_EQ(login(*id).successes, 1);
    // The login ignores the back-off that held the workers: one request from them and one from it
    // make 2.
    EXPECT_EQ(sessionRequests().size(), 2u);
}

TEST_F(SessionLoginTest, ManyWorkersOnAFreshIdentityOpenOneSession) {
    auto id = identity();
    qcs::Identity* identity = id->getIdentity();
    // Sized before the threads start: each writes only its own element, so no lock is needed. Each
    // takes i by value because the loop goes on while they run.
    std::vector<std::string> tokens(8);
    std::vector<std::thread> workers;
    for (int i = 0; i < 8; ++i) workers.emplace_back([&, i] { tokens[i] = identity->getAccessToken(0); });
    for (auto& w : workers) w.join();
    // Whichever worker comes first opens the session; the others wait and take its token, so eight
    // calls make one request.
    EXPECT_EQ(sessionRequests().size(), 1u);
    for (const auto& t : tokens) EXPECT_EQ(t, tokens[0]);
    // Profile readers on other threads get whole copies.
    EXPECT_EQ(id->getUserProfile().getAccountId(), "account-1");
}

TEST_F(SessionLoginTest, LogoutForgetsTheSessionAndTheCachedProfile) {
    auto id = identity();
    ASSERT_EQ(login(*id).successes, 1);
    int loggedOut = 0;
    auto link = lang::event::listen(qcs::HalvernIdentity::LOGGED_OUT, [&] { ++loggedOut; });
    id->logout();
    settle();
    EXPECT_EQ(loggedOut, 1);
    EXPECT_EQ(storedRefreshToken(), "");
    EXPECT_EQ(qcs::CloudRegistry().read("CloudUserProfile_default"), "");
    EXPECT_FALSE(id->getIdentityLevel2()->isLoggedIn());
    // A new identity starts from CloudRegistry, so this would show a profile that the logout had
    // cleared in memory only.
    EXPECT_EQ(identity()->getAccountType(), 2);
}

// A session login held on the server until the test lets it answer.
struct HeldAnswer {
    // Guards all the fields below, which the test's thread and the server's side share.
    std::mutex mutex;
    std::condition_variable changed;
    bool arrived = false;
    bool released = false;
    int requests = 0;
    // The server gave up waiting: whoever should have let it go was stuck.
    bool gaveUp = false;
    std::string body;
    int status = 200;

    bool waitForArrival() {
        std::unique_lock<std::mutex> lock(mutex);
        // The condition is checked before waiting, so an arrival that came first isn't missed. The
        // 20 s outlast the server's 15 s; false means that no request came in that time.
        return changed.wait_for(lock, 20s, [&] { return arrived; });
    }
    // False when the server had given up already.
    bool release(int answerStatus, const std::string& answerBody) {
        std::lock_guard<std::mutex> lock(mutex);
        status = answerStatus;
        body = answerBody;
        // Never set back, so a request that comes after the release is answered at once with the
        // same status and body.
        released = true;
        changed.notify_all();
        return !gaveUp;
    }
    // The server's side: holds the request until released (503 after 15 s).
    testing_support::HttpAnswer serve() {
        std::unique_lock<std::mutex> lock(mutex);
        ++requests;
        arrived = true;
        changed.notify_all();
        // The wait gives up the mutex, so release() can take it from the test's thread. After 15 s
        // without a release the 503 ends the request, and gaveUp lets release() tell the test.
        if (!changed.wait_for(lock, 15s, [&] { return released; })) {
            gaveUp = true;
            return testing_support::HttpAnswer::code(503, "gave up");
        }
        testing_support::HttpAnswer answer = testing_support::HttpAnswer::text(body, "application/json");
        answer.status = status;
        return answer;
    }
};

TEST_F(SessionLoginTest, IsLoggedInAndLogoutNeverWaitForALoginOnTheNetworkAndTheLogoutWins) {
    auto held = std::make_shared<HeldAnswer>();
    testing_support::HttpTestServer server;
    server.route("POST", kSessions, [held](const testing_support::HttpRecord&) { return held->serve(); });
    server.start();
    qcs::CloudRegistry().write("QuilmIdentityRefreshToken", "stored-token");
    auto id = identityAt(server.url(""));
    auto outcome = std::make_shared<Outcome>();
    id->login(0, onSuccess(outcome), onFailure(outcome));
    ASSERT_TRUE(held->waitForArrival());

    // The login is in its request: neither call waits for it.
    EXPECT_FALSE(id->getIdentityLevel2()->isLoggedIn());
    // Returns while the request is still open. If it waited for the login, the server would give
    // up after 15 s and release() below would return false.
    id->logout();
    // A complete session, so that only the logout can be the reason why the login fails.
    const std::string session =
        R"({"segments": [], "userAuth": {"accessToken": "late", "refreshToken": "late-r", "expiresIn": 3600},)"
        R"( "profile": {"accountId": "a", "publicAccountId": "p"}, "config": {}})";
    EXPECT_TRUE(held->release(200, session));

    // The answer came after the logout: nothing of it is kept.
    const Outcome result = waitFor(outcome);
    EXPECT_EQ(result.failures, 1);
    EXPECT_EQ(result.successes, 0);
    EXPECT_FALSE(id->getIdentityLevel2()->isLoggedIn());
    EXPECT_EQ(id->getIdentityLevel2()->getCurrentRefreshToken(), "");
    EXPECT_EQ(storedRefreshToken(), "");
    EXPECT_EQ(qcs::CloudRegistry().read("CloudUserProfile_default"), "");
    EXPECT_EQ(id->getAccountType(), 2);
    EXPECT_EQ(loggedIn, 0);
}

// The player's login is under way from the call on: a logout before its
// worker even reached the session login (waiting here behind a renewal that
// holds the lock) makes it report the logout, with no request sent and
// nothing stored or announced.
TEST_F(SessionLoginTest, ALogoutBeforeTheLoginsWorkerBeganWinsAndNoRequestGoes) {
    qcs::CloudRegistry().write("QuilmIdentityRefreshToken", "stored-token");
    auto id = identity();
    auto outcome = std::make_shared<Outcome>();
    {
        // Both calls below return while this thread holds the lock, so neither may wait for it.
        // The end of the block frees it, and only then can the login's worker go on and find the
        // logout.
        qcs::TokenIdentity::RenewalLock renewal(*id->getImpl());
        id->login(qcs::HalvernIdentity::SESSION, onSuccess(outcome), onFailure(outcome));
        id->logout();
    }
    const Outcome result = waitFor(outcome);
    EXPECT_EQ(result.successes, 0);
    EXPECT_EQ(result.failures, 1);
    EXPECT_EQ(result.code, -1);
    EXPECT_EQ(result.message, "Logged out during the login");
    EXPECT_EQ(loggedIn, 0);
    // No event either: the login ended before a request, so there is no HTTP status to report.
    EXPECT_TRUE(failedCodes.empty());
    EXPECT_TRUE(sessionRequests().empty());
    EXPECT_FALSE(id->getIdentityLevel2()->isLoggedIn());
    EXPECT_EQ(storedRefreshToken(), "");
    EXPECT_EQ(id->getAccountType(), 2);

    // A login after the logout opens a session as before.
    EXPECT_EQ(login(*id).successes, 1);
    EXPECT_EQ(loggedIn, 1);
}

TEST_F(SessionLoginTest, ALoginALogoutOvertookHoldsNoLaterRenewalBack) {
    auto held = std::make_shared<HeldAnswer>();
    testing_support::HttpTestServer server;
    server.route("POST", kSessions, [held](const testing_support::HttpRecord&) { return held->serve(); });
    server.start();
    auto id = identityAt(server.url(""));
    auto outcome = std::make_shared<Outcome>();
    id->login(0, onSuccess(outcome), onFailure(outcome));
    ASSERT_TRUE(held->waitForArrival());
    id->logout();
    // This answer serves twice: the logged-out login drops it, and the renewal below gets it again
    // at once, since released stays true.
    held->release(200, R"({"segments": [], "userAuth": {"accessToken": "next", "refreshToken": "next-r",)"
                       R"( "expiresIn": 3600}, "profile": {"accountId": "a", "publicAccountId": "p"}, "config": {}})");
    EXPECT_EQ(waitFor(outcome).failures, 1);

    // Within the back-off time a renewal asks the server again instead of
    // failing with the overtaken login's failure.
    std::string access;
    try {
        access = id->getIdentityLevel2()->getAccessToken(0);
    } catch (const qcs::CloudServiceException& e) {
        ADD_FAILURE() << "held back: " << e.what();
    }
    EXPECT_EQ(access, "next");
    // The token "next" is in both answers, so the count is what proves a second request: one for
    // the login, one for the renewal. The lock is needed because the server's side writes the
    // count.
    std::lock_guard<std::mutex> lock(held->mutex);
    EXPECT_EQ(held->requests, 2);
}

TEST_F(SessionLoginTest, ARedirectToAnotherHostGetsNeitherTheRefreshTokenNorItsAnswerStored) {
    // Another host that would hand out a session of its own.
    testing_support::HttpTestServer elsewhere;
    // Any method and path gets a session here, so a redirect that was followed would show in
    // requestCount() and could leave "theirs" in CloudRegistry.
    elsewhere.route("*", "*", {testing_support::HttpAnswer::text(
                                  R"({"segments": [], "userAuth": {"accessToken": "theirs", "refreshToken": "theirs",)"
                                  R"( "expiresIn": 3600}, "profile": {"accountId": "x"}, "config": {}})",
                                  "application/json")});
    elsewhere.start();
    qcs::CloudRegistry().write("QuilmIdentityRefreshToken", "mine");
    // 307 and 308 keep the method and the body when followed, so the POST would carry the refresh
    // token to the other host.
    for (int status : {307, 308}) {
        SCOPED_TRACE(status);
        ScriptedAnswer moved = ScriptedAnswer::code(status);
        moved.headers.emplace_back("Location", elsewhere.url("/sessions"));
        cloud.script("POST", kSessions, {moved});
        auto id = identity();
        const Outcome outcome = login(*id);
        EXPECT_EQ(outcome.successes, 0);
        EXPECT_EQ(outcome.failures, 1);
        EXPECT_EQ(elsewhere.requestCount(), 0u);
        // The redirect counts as a failed login but not as a refused token, so the stored one
        // stays, for the second round too.
        EXPECT_EQ(storedRefreshToken(), "mine");
        EXPECT_NE(id->getIdentity()->getAccountId(), "x");
    }
}

}  // namespace
