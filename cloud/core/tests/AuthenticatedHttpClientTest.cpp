/*
 * Tests the authenticated HTTP client against a local cloud server that answers from a script or
 * with its own echo service and records each request in a journal. The fixture starts the server,
 * puts the client under test on top of a plain HTTP client, and makes an identity whose logins
 * issue tokens from that server. A test typically makes a call, then checks the answer or the
 * exception along with the journal and the identity's login count. The rule for which URLs may
 * carry credentials has a table test of its own.
 */
#include <atomic>
#include <cctype>
#include <chrono>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>
#include <zlib.h>

#include "cloud/core/AppRequest.h"
#include "cloud/core/AuthenticatedHttpClient.h"
#include "cloud/core/CloudNetworkAccessProxy.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/core/CompressGzip.h"
#include "cloud/core/FormDataBody.h"
#include "cloud/core/HalvernRequest.h"
#include "cloud/core/HttpClient.h"
#include "cloud/core/ProtoBufBody.h"
#include "cloud/core/Request.h"
#include "cloud/core/TokenTransport.h"
#include "testing/RawSocketServer.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/TestIdentity.h"

namespace {

using namespace std::chrono_literals;
using localcloud::LocalCloud;
using localcloud::ScriptedAnswer;
using localcloud::TestIdentity;
using qcs::AuthenticatedHttpClient;
using qcs::CloudServiceException;
using qcs::HalvernRequest;
using qcs::HttpClient;

std::string gzip(const std::string& bytes) {
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // format.
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflate() is called once with Z_FINISH, so the whole result must fit at the first try; the
    // buffer is cut to total_out afterwards.
    std::string out(deflateBound(&z, bytes.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The members depend on their order: auth points to client, and identity takes its address from
// cloud and calls issue() on it at each login. Moving one up would use an object that is not built
// yet.
class AuthenticatedHttpClientTest : public ::testing::Test {
protected:
    // The echo service names the token's subject in its answer, which is how a test can tell that
    // dev1's token arrived.
    std::string issue() { return cloud.tokens().issue("access", "dev1", 0, 3600s, "sgA").value; }

    // The failure's code and message; code 0 when the call answered.
    template <class Call>
    std::pair<int, std::string> failure(Call call) {
        // Only CloudServiceException is turned into a result; an exception of another type leaves
        // the helper and fails the test.
        try {
            call();
            return {0, ""};
        } catch (const CloudServiceException& e) {
            return {e.getErrorCode(), e.what()};
        }
    }

    // Serving before the identity takes its address.
    struct StartedCloud : LocalCloud {
        StartedCloud() { start(); }
    } cloud;
    HttpClient client{std::make_unique<qcs::CloudNetworkAccessProxy>()};
    AuthenticatedHttpClient auth{&client};
    TestIdentity identity{cloud.address(), "app1", [this] { return issue(); }, "seg-1"};
};

TEST_F(AuthenticatedHttpClientTest, CarriesTokenAndSegmentsOnce) {
    // The identity holds no token yet, so this call causes the one login counted below. The last
    // argument is the level that levelsAsked() reports.
    const net::HttpResponse response = auth.get(&identity, HalvernRequest("echo", "1.0", "who"), 1);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(nlohmann::json::parse(response.body)["subject"], "dev1");
    EXPECT_EQ(identity.loginCount(), 1);
    EXPECT_EQ(identity.levelsAsked(), std::vector<int>{1});
    const auto journal = cloud.journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].path, "/echo/1.0/who");
    EXPECT_EQ(journal[0].headerCount("X-Access-Token"), 1u);
    EXPECT_EQ(journal[0].headerCount("Quilm-Sgs"), 1u);
    EXPECT_EQ(journal[0].header("Quilm-Sgs"), "seg-1");
}

TEST_F(AuthenticatedHttpClientTest, ATokenWithALineBreakIsRefusedWithoutShowingIt) {
    // A line feed, a carriage return with line feed, and a lone carriage return at the end. Sent
    // as they are, such breaks could end the header line early and turn the rest of the token into
    // a line of its own.
    for (const std::string token : {"part-one\nsecret-two", "part-one\r\nsecret-two", "secret\r"}) {
        TestIdentity broken(cloud.address(), "app1", [token] { return token; });
        const auto [code, message] = failure([&] { auth.get(&broken, HalvernRequest("echo", "1.0", "who"), 1); });
        EXPECT_EQ(code, -1);
        EXPECT_EQ(message, "HTTP Exception: Malformed header X-Access-Token") << message;
        EXPECT_EQ(message.find("secret"), std::string::npos);
        EXPECT_EQ(message.find("part-one"), std::string::npos);
    }
    // Nothing in the journal shows that the refusal comes before the request is sent, not from the
    // server.
    EXPECT_TRUE(cloud.journal().empty());
}

// Both lines go out even with nothing after ": ". The local cloud's HTTP
// library drops empty header fields, so the request head is read raw here.
TEST_F(AuthenticatedHttpClientTest, EmptyTokenAndSegmentsAreStillSent) {
    testing_support::RawSocketServer raw(
        "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
    TestIdentity empty(
        raw.url(""), "app1", [] { return std::string(); }, "");
    EXPECT_EQ(auth.get(&empty, HalvernRequest("echo", "1.0", "e"), 0).status, 200);
    ASSERT_EQ(raw.received().size(), 1u);
    std::string head = raw.received()[0];
    // Header names are case-insensitive, so the head is put in lower case and the test does not
    // depend on how the client spells them.
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto count = [&](const std::string& line) {
        size_t n = 0;
        for (size_t at = head.find(line); at != std::string::npos; at = head.find(line, at + 1)) ++n;
        return n;
    };
    // The leading line break ties the match to the start of a line. The first count takes the
    // header with any value, the second only with an empty one; both being 1 means it was sent
    // once, and empty.
    EXPECT_EQ(count("\r\nx-access-token:"), 1u) << head;
    EXPECT_EQ(count("\r\nx-access-token:\r\n"), 1u) << head;
    EXPECT_EQ(count("\r\nquilm-sgs:"), 1u) << head;
    EXPECT_EQ(count("\r\nquilm-sgs:\r\n"), 1u) << head;
}

TEST_F(AuthenticatedHttpClientTest, A401LogsInOnceAndTakesTheSecondAnswer) {
    const std::string stale = issue();
    // Set beforehand, so the first request needs no login and the one counted below belongs to the
    // retry. Only the scripted 401 makes this token stale.
    identity.setAccessToken(stale);
    cloud.script("GET", "/echo/1.0/*",
                 {ScriptedAnswer::code(401, "{\"error\":\"expired\"}"), ScriptedAnswer::service()});
    const net::HttpResponse response = auth.get(&identity, HalvernRequest("echo", "1.0", "retry"), 0);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(nlohmann::json::parse(response.body)["rest"], "retry");
    EXPECT_EQ(identity.loginCount(), 1);
    EXPECT_EQ(identity.clearCount(), 1);
    const auto journal = cloud.journal();
    ASSERT_EQ(journal.size(), 2u);
    // The retry must replace both headers; adding them to the first attempt's would give a count
    // of 2 in the second record.
    for (const auto& record : journal) {
        EXPECT_EQ(record.headerCount("X-Access-Token"), 1u);
        EXPECT_EQ(record.headerCount("Quilm-Sgs"), 1u);
    }
    EXPECT_EQ(journal[0].header("X-Access-Token"), stale);
    EXPECT_NE(journal[1].header("X-Access-Token"), stale);
}

TEST_F(AuthenticatedHttpClientTest, ASecond401ThrowsAfterOneLogin) {
    identity.setAccessToken(issue());
    // The two bodies differ so that the message tells which answer was reported: it has to be that
    // of the second attempt.
    cloud.script("GET", "/echo/1.0/*",
                 {ScriptedAnswer::code(401, "first"), ScriptedAnswer::code(401, "second")});
    const auto [code, message] = failure([&] { auth.get(&identity, HalvernRequest("echo", "1.0", "x"), 0); });
    EXPECT_EQ(code, 401);
    EXPECT_EQ(message, "second");
    EXPECT_EQ(identity.loginCount(), 1);
    // Two requests in all: a refusal of the fresh token does not lead to a third attempt.
    EXPECT_EQ(cloud.journal().size(), 2u);
}

TEST_F(AuthenticatedHttpClientTest, AServiceRefusingFreshTokensStopsCostingALoginPerCall) {
    identity.setAccessToken(issue());
    // Twenty answers are more than the calls below use up, so the script does not run out and let
    // a request through to the service.
    cloud.script("POST", "/collector/1.0/*", std::vector<ScriptedAnswer>(20, ScriptedAnswer::code(401, "no")));
    for (int call = 0; call < 6; ++call) {
        SCOPED_TRACE(call);
        const auto [code, message] =
            failure([&] { auth.post(&identity, HalvernRequest("collector", "1.0", "events"), 0, 0); });
        EXPECT_EQ(code, 401);
    }
    // Two calls logged in again and were refused again; the rest pause.
    EXPECT_EQ(identity.loginCount(), 2);
    // The first two calls each send a request and a retry, the other four send one request: 2 * 2
    // + 4 = 8.
    EXPECT_EQ(cloud.journal("/collector/").size(), 2u * 2 + 4);
    // Another service of the same identity still gets its new login.
    cloud.script("GET", "/echo/1.0/*", {ScriptedAnswer::code(401), ScriptedAnswer::service()});
    EXPECT_EQ(auth.get(&identity, HalvernRequest("echo", "1.0", "x"), 0).status, 200);
    // From 2 to 3: the pause applies to the refusing service and not to the identity as a whole.
    EXPECT_EQ(identity.loginCount(), 3);
}

TEST_F(AuthenticatedHttpClientTest, StatusesOutside2xxThrowWithTheBody) {
    struct Case {
        int status;
        const char* body;
        int code;
    } cases[] = {
        {500, "server broke", 500},
        {404, "{\"error\":\"none\"}", 404},
        {204, "", 0},
        {201, "made", 0},
        {302, "moved", 302},
        {403, "no", 403},
    };
    for (const Case& c : cases) {
        // Each round scripts a single answer, so a status that was silently retried would get a
        // different one.
        cloud.script("GET", "/echo/1.0/*", {ScriptedAnswer::code(c.status, c.body)});
        const auto [code, message] =
            failure([&] { auth.get(&identity, HalvernRequest("echo", "1.0", "s"), 0); });
        EXPECT_EQ(code, c.code) << c.status;
        // An expected code of 0 means that the call returned, as for 201 and 204. failure() gives
        // an empty message then, so there is no body to compare.
        if (c.code) {
            EXPECT_EQ(message, c.body) << c.status;
        }
    }
    // One login for all six calls: the token is reused, and unlike a 401 the 403 does not cause a
    // new login.
    EXPECT_EQ(identity.loginCount(), 1);
}

TEST_F(AuthenticatedHttpClientTest, ClosedPortAndTimeoutAreCodeMinusOne) {
    LocalCloud closed;
    closed.start();
    TestIdentity gone(closed.address(), "app1", [] { return std::string("t"); });
    // Stopped only after its address was taken, which leaves the identity with a port where
    // nothing listens any more.
    closed.stop();
    EXPECT_EQ(failure([&] { auth.get(&gone, HalvernRequest("echo", "1.0", "x"), 0); }).first, -1);

    cloud.script("GET", "/echo/1.0/*", {ScriptedAnswer::slow(10min)});
    HalvernRequest slow("echo", "1.0", "slow");
    // In milliseconds. The server would hold its answer for ten minutes, so the call can only end
    // soon through this limit.
    slow.setTimeout(300);
    const auto [code, message] = failure([&] { auth.get(&identity, slow, 0); });
    EXPECT_EQ(code, -1);
    // A closed port and a timeout share the code -1; the message is what tells the timeout apart.
    EXPECT_EQ(message, "HTTP Exception: HTTP request did timeout");
}

TEST_F(AuthenticatedHttpClientTest, PostPutsParametersInTheQueryAndTheFormInTheBody) {
    HalvernRequest request("echo", "1.0", "push/register");
    request.addParameter({"q", "1 2"});
    // The ampersand in "t&u" has to arrive as %26, or the server would split the value into two
    // fields. The parsed form below checks that it comes back whole.
    request.setBody(
        qcs::FormDataBody({{"messageToken", "t&u"}, {"utcOffset", "3600"}, {"serviceIds", "channel"}}));
    // With either value of the last argument the request goes out as a POST and looks the same.
    for (int put : {0, 1}) {
        // Emptied each round, so that record 0 is the request just made.
        cloud.clearJournal();
        EXPECT_EQ(auth.post(&identity, request, 0, put).status, 200);
        const auto record = cloud.journal().at(0);
        EXPECT_EQ(record.method, "POST") << put;
        EXPECT_EQ(record.query, "q=1%202");
        EXPECT_EQ(record.body, "messageToken=t%26u&utcOffset=3600&serviceIds=channel");
        EXPECT_EQ(record.form,
                  (std::vector<std::pair<std::string, std::string>>{
                      {"messageToken", "t&u"}, {"utcOffset", "3600"}, {"serviceIds", "channel"}}));
        EXPECT_EQ(record.header("Content-type"), "application/x-www-form-urlencoded");
    }
}

TEST_F(AuthenticatedHttpClientTest, ProtobufBodyArrivesWithItsGzipMarker) {
    const std::string message("\x0a\x05token\x12\x09\x0a\x04name\x10\xe8\x07");
    // The payload is compressed by the test itself. The server unpacks it, as the inflated flag
    // says, so comparing with the plain message checks the bytes over the whole way.
    qcs::ProtoBufBody proto(gzip(message));
    HalvernRequest request("echo", "1.0", "collector/events");
    request.setBody(qcs::CompressGzip(&proto));
    EXPECT_EQ(auth.post(&identity, request, 1, 0).status, 200);
    const auto record = cloud.journal().at(0);
    EXPECT_EQ(record.header("Content-Encoding"), "gzip");
    EXPECT_EQ(record.header("Content-Type"), "application/protobuf");
    EXPECT_TRUE(record.inflated);
    EXPECT_EQ(record.body, message);
}

TEST_F(AuthenticatedHttpClientTest, ApplicationRequestsGoBelowTheClientId) {
    // The request is given no application; the app1 in the path below comes from the identity when
    // the call is made.
    qcs::AppRequest request("echo", "1.0", "assets");
    request.addParameter({"name", "A"});
    auth.get(&identity, request, 0);
    EXPECT_EQ(cloud.journal().at(0).path, "/echo/1.0/apps/app1/assets");
}

TEST_F(AuthenticatedHttpClientTest, FailedLoginPassesThrough) {
    identity.setAccessToken(issue());
    TestIdentity refusing(cloud.address(), "app1",
                          []() -> std::string { throw CloudServiceException("no login", 403); });
    // With a token in place the first request does go out. Its 401 then forces a login, whose own
    // exception must reach the caller instead of that 401.
    refusing.setAccessToken(issue());
    cloud.script("GET", "/echo/1.0/*", {ScriptedAnswer::code(401)});
    const auto [code, message] = failure([&] { auth.get(&refusing, HalvernRequest("echo", "1.0", "x"), 0); });
    EXPECT_EQ(code, 403);
    EXPECT_EQ(message, "no login");
    // The failed login leaves nothing to retry with, so only the first request is recorded.
    EXPECT_EQ(cloud.journal().size(), 1u);
}

// A token goes nowhere but https or a loopback host: refused before it is
// even fetched, nothing sent.
TEST_F(AuthenticatedHttpClientTest, TokenToAPlainHttpRemoteHostIsRefused) {
    int logins = 0;
    // This host lies in a range reserved for documentation, so no real machine is meant. The
    // counter shows whether a token was ever asked for.
    TestIdentity remote("http://192.0.2.10:8080", "app1", [&] {
        ++logins;
        return std::string("t");
    });
    // Here -1 selects the GET; 0 and 1 are passed on as the last argument of post().
    for (int put : {-1, 0, 1}) {
        const auto [code, message] = failure([&] {
            if (put < 0) {
                auth.get(&remote, HalvernRequest("echo", "1.0", "x"), 0);
            } else {
                auth.post(&remote, HalvernRequest("echo", "1.0", "x"), 0, put);
            }
        });
        EXPECT_EQ(code, -1);
        EXPECT_NE(message.find("Refusing to send an access token"), std::string::npos) << message;
    }
    EXPECT_EQ(logins, 0);
    EXPECT_TRUE(remote.levelsAsked().empty());
    // authorize() refuses by itself, so code that prepares a request without get() or post() meets
    // the same rule.
    EXPECT_THROW(auth.authorize(&remote, qcs::Request("http://192.0.2.10/x"), 0), CloudServiceException);
}

// The refused entries are mostly near misses. Some hosts only begin with a loopback name, one URL
// has the loopback address in its user part, and two addresses lie just outside the 127 block at
// either end. Comparing text at the start of the URL would let several of them through, so the
// host must come from a real parse.
TEST(TokenTransportTest, HttpsOrLoopbackOnly) {
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://cloud.example.org/identity/2.0/x", true},
        {"HTTPS://cloud.example.org", true},
        {"http://127.0.0.1:4000/x", true},
        {"http://127.1.2.3/x", true},
        {"http://127.255.255.255", true},
        {"http://localhost:8080/x", true},
        {"http://LocalHost/x", true},
        {"http://[::1]:9000/x", true},
        {"http://0x7f000001/x", true},  // the parser's own reading: 127.0.0.1
        {"http://user@127.0.0.1/x", true},
        {"http://cloud.example.org/x", false},
        {"http://10.0.0.1/x", false},
        {"http://128.0.0.1/x", false},
        {"http://126.255.255.255/x", false},
        {"http://127.0.0.1.example.org/x", false},
        {"http://localhost.example.org/x", false},
        {"http://127.0.0.1@example.org/x", false},
        {"http://[::ffff:127.0.0.1]/x", false},
        {"http://[::2]/x", false},
        {"ftp://127.0.0.1/x", false},
        {"file:///etc/passwd", false},
        {"127.0.0.1/x", false},
        {"", false},
        {"not a url", false},
    };
    for (const Case& c : cases) EXPECT_EQ(qcs::mayCarryCredentials(c.url), c.allowed) << c.url;
}

TEST_F(AuthenticatedHttpClientTest, ManyWorkersShareOneIdentity) {
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            // Each thread has its own authenticated client, while the plain client and the
            // identity below it are shared.
            AuthenticatedHttpClient mine(&client);
            for (int i = 0; i < 5; ++i)
                if (mine.get(&identity, HalvernRequest("echo", "1.0", "w"), 0).status == 200) ++ok;
        });
    // All threads must be done before the counts are read and before the fixture's members, which
    // they use by reference, go away.
    for (auto& t : threads) t.join();
    // Six threads with five calls each make 30. They all start without a token, so the single
    // login below shows that threads arriving together wait for one login instead of each making
    // their own.
    EXPECT_EQ(ok.load(), 30);
    EXPECT_EQ(identity.loginCount(), 1);
}

}  // namespace
