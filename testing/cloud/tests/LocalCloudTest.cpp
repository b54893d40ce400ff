/*
 * Tests the cloud server from the outside: requests are sent with call(), and the journal then
 * shows how each was read, routed and answered. Scripted answers are tried before the services'
 * routes, and a path that neither covers gets 404. The fixture runs a cloud with the built-in echo
 * service and an access token, while tests that need their own options, routes or certificates
 * build their own cloud. A recurring order is to add services, start, send requests and then read
 * the journal. Several tests use more than one thread, because a delayed answer blocks its caller.
 */
#include <atomic>
#include <strings.h>
#include <condition_variable>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

#include "testing/TempDir.h"
#include "testing/TestCertificate.h"
#include "testing/cloud/DevelopmentRoute.h"
#include "testing/cloud/EchoService.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/tests/CloudClient.h"
#include "testing/cloud/tests/FunctionService.h"

using namespace std::chrono_literals;
using localcloud::CloudAnswer;
using localcloud::CloudContext;
using localcloud::CloudRecord;
using localcloud::LocalCloud;
using localcloud::ScriptedAnswer;
using localcloud_test::call;
using localcloud_test::FunctionService;
using localcloud_test::Reply;
using nlohmann::json;
using Pairs = std::vector<std::pair<std::string, std::string>>;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// A cloud on a free loopback port with a valid access token at hand.
class LocalCloudTest : public ::testing::Test {
protected:
    // The address is needed only after start(), when the port is known. Subject "dev1", level 2
    // and segments "seg-a" are what the echo service reports back in the first test.
    void SetUp() override {
        cloud.start();
        token = cloud.tokens().issue("access", "dev1", 2, 3600s, "seg-a").value;
    }

    std::string url(const std::string& path) const { return cloud.address() + path; }
    std::string auth() const { return "X-Access-Token: " + token; }
    // Takes the headers by value so that the access token can be added without touching the
    // caller's list. The rest goes into the URL unescaped, so a test controls the exact bytes
    // sent.
    Reply echo(const std::string& rest, const std::string& method = "GET", const std::string& body = "",
               std::vector<std::string> headers = {}) {
        headers.push_back(auth());
        return call(method, url("/echo/1.0/" + rest), body, headers);
    }

    LocalCloud cloud;
    std::string token;
};

}  // namespace

TEST_F(LocalCloudTest, TheRawQueryAndPathAreKeptAsSentAndDecodedInOrder) {
    Reply r = echo("a%2Fb/c%20d?a%20b=x%26y&k=&plus=1+2&a%20b=again");
    ASSERT_EQ(r.status, 200) << r.body << r.failure;
    std::vector<CloudRecord> journal = cloud.journal();
    ASSERT_EQ(journal.size(), 1u);
    const CloudRecord& rec = journal[0];
    EXPECT_EQ(rec.method, "GET");
    // The path excludes the query and keeps its escapes, so "%2F" can still be told from a real
    // slash.
    EXPECT_EQ(rec.path, "/echo/1.0/a%2Fb/c%20d");
    EXPECT_EQ(rec.query, "a%20b=x%26y&k=&plus=1+2&a%20b=again");
    // "+" in a query is no space; repeats keep their place.
    EXPECT_EQ(rec.queryPairs, (Pairs{{"a b", "x&y"}, {"k", ""}, {"plus", "1+2"}, {"a b", "again"}}));
    // The single form gives the first value of a repeated name, the plural form gives them in
    // order.
    EXPECT_EQ(rec.queryParam("a b"), "x&y");
    EXPECT_THAT(rec.queryParams("a b"), ElementsAre("x&y", "again"));
    EXPECT_EQ(rec.service, "echo");
    EXPECT_EQ(rec.status, 200);
    EXPECT_FALSE(rec.scripted);
    // The echo's own view: the rest of the path stays raw, "%2F" splits nothing.
    json echoed = json::parse(r.body);
    EXPECT_EQ(echoed["rest"], "a%2Fb/c%20d");
    EXPECT_EQ(echoed["query"], rec.query);
    EXPECT_EQ(echoed["subject"], "dev1");
    EXPECT_EQ(echoed["level"], 2);
    EXPECT_EQ(echoed["segments"], "seg-a");
}

// Eight pieces between the ampersands give seven pairs: the empty piece in "&&" is dropped, while
// "novalue" counts as a name with an empty value. In a form, unlike in a query, a plus sign is a
// space, so "a+b%2Bc" becomes "a b+c".
TEST_F(LocalCloudTest, FormPairsComeInOrderWithRepeatsDecoded) {
    std::string body = "b=2&a=1&b=3&sp=a+b%2Bc&empty=&novalue&&pct=%e2%82%ac";
    // The charset parameter after the media type must not keep the body from being read as a form.
    Reply r = echo("form", "POST", body, {"Content-Type: application/x-www-form-urlencoded; charset=utf-8"});
    ASSERT_EQ(r.status, 200) << r.body << r.failure;
    CloudRecord rec = cloud.journal().at(0);
    EXPECT_EQ(rec.body, body);  // the raw body stays
    EXPECT_EQ(rec.form, (Pairs{{"b", "2"},
                               {"a", "1"},
                               {"b", "3"},
                               {"sp", "a b+c"},
                               {"empty", ""},
                               {"novalue", ""},
                               {"pct", "\xe2\x82\xac"}}));
    EXPECT_THAT(rec.formParams("b"), ElementsAre("2", "3"));
    EXPECT_EQ(rec.formParam("sp"), "a b+c");
    EXPECT_EQ(rec.formParam("missing"), "");
}

TEST_F(LocalCloudTest, JsonBodiesAreParsedAndHeadersKept) {
    Reply r = echo("json", "POST", R"({"logs":[{"level":"ERROR"}]})",
                   {"Content-Type: application/json", "X-Extra: one"});
    ASSERT_EQ(r.status, 200) << r.body << r.failure;
    CloudRecord rec = cloud.journal().at(0);
    ASSERT_TRUE(rec.hasJson);
    EXPECT_EQ(rec.json["logs"][0]["level"], "ERROR");
    // Header names are matched without regard to case: "X-Extra" was sent, and either spelling
    // finds it.
    EXPECT_EQ(rec.header("x-extra"), "one");
    EXPECT_EQ(rec.headerCount("X-EXTRA"), 1u);
    EXPECT_EQ(rec.header("X-Access-Token"), token);
    EXPECT_EQ(rec.header("Absent"), "");
    // Not JSON after all: kept as bytes, no JSON.
    echo("json", "POST", "{broken", {"Content-Type: application/json"});
    EXPECT_FALSE(cloud.journal().at(1).hasJson);
    EXPECT_EQ(cloud.journal().at(1).body, "{broken");
}

TEST_F(LocalCloudTest, AGzipMarkedBodyArrivesInflatedWithItsMarker) {
    // The length is given because the bytes contain a zero. Without it the string would end there,
    // at 12 bytes instead of 14.
    std::string protobuf("\x0a\x05token\x12\x03\x0a\x01x\x00\xff", 14);
    Reply r = echo("events", "POST", localcloud_test::gzip(protobuf),
                   {"Content-Type: application/protobuf", "Content-Encoding: gzip"});
    ASSERT_EQ(r.status, 200) << r.body << r.failure;
    CloudRecord rec = cloud.journal().at(0);
    EXPECT_EQ(rec.body, protobuf);
    EXPECT_TRUE(rec.inflated);
    // The header stays although the body is no longer compressed, so a reader must look at the
    // inflated flag before unpacking again.
    EXPECT_EQ(rec.header("Content-Encoding"), "gzip");
    // The dev journal leaves out a body that is neither a form nor JSON (it
    // may carry a token), and gives its size.
    json listed = json::parse(call("GET", url("/dev/journal"), "",
                                   {std::string(localcloud::kDevSecretHeader) + ": " + cloud.devSecret()})
                                  .body);
    EXPECT_FALSE(listed[0].contains("bodyBase64"));
    EXPECT_EQ(listed[0]["body"], "[redacted]");
    EXPECT_EQ(listed[0]["bodySize"], protobuf.size());

    // Marked gzip but not gzip: refused, not handed on as garbage.
    Reply bad = echo("events", "POST", "plainly not gzip", {"Content-Encoding: gzip"});
    EXPECT_EQ(bad.status, 400) << bad.body;
    // A refused request is journaled too, with the status the client received.
    EXPECT_EQ(cloud.journal().at(1).status, 400);
}

TEST_F(LocalCloudTest, ScriptsAreTakenInOrderThenTheServiceAnswersAgain) {
    // Two entries for three requests. The first answers 401, the second is used up by letting the
    // request through, and the third request finds no script left.
    cloud.script("GET", "/echo/1.0/*",
                 {ScriptedAnswer::code(401, R"({"error":"scripted"})"), ScriptedAnswer::service()});
    Reply first = echo("x");
    Reply second = echo("x");
    Reply third = echo("x");
    EXPECT_EQ(first.status, 401);
    EXPECT_EQ(first.body, R"({"error":"scripted"})");
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(third.status, 200);
    std::vector<CloudRecord> j = cloud.journal();
    ASSERT_EQ(j.size(), 3u);
    EXPECT_TRUE(j[0].scripted);
    EXPECT_FALSE(j[1].scripted);  // passed to the service
    EXPECT_FALSE(j[2].scripted);
    EXPECT_EQ(cloud.scriptedLeft(), 0u);
}

TEST_F(LocalCloudTest, ScriptsFollowMethodAndTheMostSpecificPattern) {
    // Four requests use this up together with the exact script: POST takes the 409, the next POST
    // and the DELETE take one 503 each, and the last POST reaches the echo service.
    cloud.script("*", "/echo/1.0/*", {ScriptedAnswer::code(503), ScriptedAnswer::code(503)});
    cloud.script("POST", "/echo/1.0/exact", {ScriptedAnswer::code(409)});
    cloud.script("GET", "/nowhere/{id}", {ScriptedAnswer::code(418, "teapot")});
    EXPECT_EQ(echo("exact", "POST").status, 409);  // more literal segments win
    EXPECT_EQ(echo("exact", "POST").status, 503);  // used up: the wider script
    EXPECT_EQ(echo("exact", "DELETE").status, 503);
    EXPECT_EQ(echo("exact", "POST").status, 200);
    // A script answers for a path that no service has; then "no route".
    Reply scripted = call("GET", url("/nowhere/7"));
    EXPECT_EQ(scripted.status, 418);
    EXPECT_EQ(scripted.body, "teapot");
    Reply none = call("GET", url("/nowhere/7"));
    EXPECT_EQ(none.status, 404);
    EXPECT_EQ(json::parse(none.body), json({{"error", "no route"}}));
    // No service handled the request, so its name is left empty in the record.
    EXPECT_EQ(cloud.journal().back().service, "");

    // Scripting a route again replaces what was left; an empty list removes it.
    cloud.script("GET", "/echo/1.0/*", {ScriptedAnswer::code(500), ScriptedAnswer::code(500)});
    cloud.script("GET", "/echo/1.0/*", {ScriptedAnswer::code(502)});
    // One, not three: the second call dropped both unused 500 answers before adding the 502.
    EXPECT_EQ(cloud.scriptedLeft(), 1u);
    cloud.script("GET", "/echo/1.0/*", {});
    EXPECT_EQ(cloud.scriptedLeft(), 0u);
    EXPECT_THROW(cloud.script("GET", "no-slash", {ScriptedAnswer::code(500)}), std::invalid_argument);
}

TEST_F(LocalCloudTest, ScriptedHeadersAndChunkedBodiesReachTheClient) {
    ScriptedAnswer chunked = ScriptedAnswer::code(200);
    // The empty piece must be skipped. In chunked encoding a chunk of length zero ends the body,
    // so sending it would cut the answer to "ab".
    chunked.chunks = {"ab", "", "cd", "e"};
    chunked.contentType = "text/plain";
    chunked.headers = {{"X-Scripted", "yes"}};
    cloud.script("GET", "/echo/1.0/chunks", {chunked});
    Reply r = echo("chunks");
    ASSERT_EQ(r.status, 200) << r.failure;
    EXPECT_EQ(r.body, "abcde");
    EXPECT_THAT(r.headers, testing::Contains("Transfer-Encoding: chunked"));
    EXPECT_THAT(r.headers, testing::Contains("X-Scripted: yes"));
}

TEST_F(LocalCloudTest, ADelayLongerThanTheClientsTimeOutTimesOutAndStopIsNotHeldUp) {
    cloud.script("GET", "/echo/1.0/slow", {ScriptedAnswer::slow(std::chrono::hours(1))});
    // The time limit of 300 makes the client give up long before the scripted hour is over.
    Reply r = call("GET", url("/echo/1.0/slow"), "", {auth()}, 300);
    // No answer arrived, so there is no HTTP status, only a failure text.
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.failure, HasSubstr("timeout"));
    // Makes sure the request has reached the cloud before stop(), so that the journal has a record
    // to look at.
    ASSERT_TRUE(cloud.waitForRequests(1, 30s));
    // An hour's delay would hold stop() for an hour; it is cut short and the
    // request answered as stopping.
    cloud.stop();
    EXPECT_EQ(cloud.journal().at(0).status, 503);
}

TEST_F(LocalCloudTest, ARequestIsInTheJournalWhileItsAnswerIsDelayed) {
    cloud.script("GET", "/echo/1.0/slow", {ScriptedAnswer::slow(std::chrono::hours(1))});
    Reply reply;
    // Runs in its own thread because call() blocks until the answer comes or the connection ends.
    std::thread client([&] { reply = call("GET", url("/echo/1.0/slow"), "", {auth()}); });
    // Returns when the request has arrived, not when it has been answered. That is why the status
    // below is still 0.
    ASSERT_TRUE(cloud.waitForRequests(1, 30s));
    EXPECT_EQ(cloud.journal().at(0).status, 0);  // still being answered
    cloud.stop();
    // The reply is written by the other thread, so it may be read only after the join.
    client.join();
    // The client's request ends with the cloud (503, or the connection closed).
    EXPECT_TRUE(reply.status == 503 || !reply.failure.empty()) << reply.status;
    EXPECT_EQ(cloud.journal().at(0).status, 503);
}

TEST_F(LocalCloudTest, ACutConnectionIsATransportFailureForTheClient) {
    ScriptedAnswer cut = ScriptedAnswer::cutConnection();
    cut.body = std::string(10000, 'b');
    // Covers a cut with a long body and one with the default body. Both entries are used by the
    // loop, so the third request goes to the service.
    cloud.script("GET", "/echo/1.0/cut", {cut, ScriptedAnswer::cutConnection()});
    for (int i = 0; i < 2; ++i) {
        Reply r = echo("cut");
        EXPECT_FALSE(r.failure.empty()) << "status " << r.status << " with " << r.body.size() << " bytes";
        // The failure speaks of bytes remaining: the client was promised more than it received.
        EXPECT_THAT(r.failure, HasSubstr("remaining"));
    }
    // The connection is gone, the cloud is not.
    EXPECT_EQ(echo("cut").status, 200);
    // The journal holds the status that was sent, even though the client could not complete the
    // answer.
    EXPECT_EQ(cloud.journal().at(0).status, 200);
    EXPECT_TRUE(cloud.journal().at(0).scripted);
}

TEST(LocalCloudBody, BodiesAboveTheCapGet413) {
    LocalCloud::Options options;
    // The cap is inclusive: 1024 bytes pass and 1025 are refused.
    options.maxBodyBytes = 1024;
    LocalCloud cloud(options);
    cloud.start();
    std::string auth = "X-Access-Token: " + cloud.tokens().issue("access", "d", 0, 60s).value;
    std::string at = cloud.address() + "/echo/1.0/up";

    EXPECT_EQ(call("POST", at, std::string(1024, 'a'), {auth}).status, 200);
    Reply over = call("POST", at, std::string(1025, 'a'), {auth});
    EXPECT_EQ(over.status, 413);
    EXPECT_EQ(json::parse(over.body)["error"], "request body too large");
    // The cap holds for what a small gzip body inflates to.
    Reply inflated = call("POST", at, localcloud_test::gzip(std::string(4096, 'z')), {auth, "Content-Encoding: gzip"});
    EXPECT_EQ(inflated.status, 413);
    // And for a chunked body, which declares no length at all.
    std::string chunk(700, 'c');
    char size[16];
    // Writes the chunk header in hex, as HTTP requires: 700 becomes "2bc". One chunk fits under
    // 1024, but two make 1400, so the cap can only be noticed while reading on.
    std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
    // Built by hand to control the framing exactly. The closing zero chunk makes it a complete,
    // valid request, so the size is the only ground for refusing it.
    std::string raw = "POST /echo/1.0/up HTTP/1.1\r\nHost: x\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n" +
                      auth + "\r\n\r\n" + size + chunk + "\r\n" + size + chunk + "\r\n0\r\n\r\n";
    EXPECT_THAT(localcloud_test::rawExchange(cloud.port(), raw), testing::StartsWith("HTTP/1.1 413"));

    std::vector<CloudRecord> j = cloud.journal();
    ASSERT_EQ(j.size(), 4u);
    EXPECT_EQ(j[0].body.size(), 1024u);
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(j[i].status, 413) << i;
        // The record shows that the request came, but none of the refused body is kept.
        EXPECT_TRUE(j[i].body.empty()) << i;
    }
    // The connection stays usable after a refused body.
    EXPECT_EQ(call("POST", at, "small", {auth}).status, 200);
}

TEST_F(LocalCloudTest, TheJournalKeepsArrivalOrderAndWaitForRequestsCounts) {
    // Nothing has been sent yet, so the wait runs out and returns false.
    EXPECT_FALSE(cloud.waitForRequests(1, 10ms));
    echo("one");
    call("GET", url("/dev/status"), "",
         {std::string(localcloud::kDevSecretHeader) + ": " +
          cloud.devSecret()});  // the dev service is never journaled
    echo("two", "POST", "b");
    call("DELETE", url("/elsewhere"));
    // Four requests were made, but the one to the dev service does not count.
    EXPECT_TRUE(cloud.waitForRequests(3, 30s));
    std::vector<CloudRecord> j = cloud.journal();
    ASSERT_EQ(j.size(), 3u);
    EXPECT_EQ(j[0].path, "/echo/1.0/one");
    EXPECT_EQ(j[1].path, "/echo/1.0/two");
    EXPECT_EQ(j[2].path, "/elsewhere");
    EXPECT_EQ(j[2].method, "DELETE");
    EXPECT_LT(j[0].seq, j[1].seq);
    EXPECT_LT(j[1].seq, j[2].seq);
    // The argument selects records by path, which leaves out "/elsewhere".
    EXPECT_EQ(cloud.journal("/echo/").size(), 2u);
    cloud.clearJournal();
    EXPECT_TRUE(cloud.journal().empty());
    echo("three");
    // Numbers go on after a clear.
    EXPECT_GT(cloud.journal().at(0).seq, j[2].seq);
}

TEST(LocalCloudJournal, ALimitedJournalDropsTheOldest) {
    LocalCloud::Options options;
    // With room for two, the third request pushes out "/a". Paths without a route are journaled
    // like others, with status 404.
    options.journalLimit = 2;
    LocalCloud cloud(options);
    cloud.start();
    for (const char* path : {"/a", "/b", "/c"}) call("GET", cloud.address() + path);
    std::vector<CloudRecord> j = cloud.journal();
    ASSERT_EQ(j.size(), 2u);
    EXPECT_EQ(j[0].path, "/b");
    EXPECT_EQ(j[1].path, "/c");
    EXPECT_EQ(j[1].status, 404);
}

TEST_F(LocalCloudTest, RequestsFromManyThreadsAreAllJournaledOnce) {
    // Gives 48 requests in total. Each one carries its thread in the path and its turn in the
    // query, so the journal can be checked without knowing how the threads interleaved.
    constexpr int kThreads = 6, kEach = 8;
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                if (echo("t" + std::to_string(t) + "?i=" + std::to_string(i)).status == 200) ++ok;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok.load(), kThreads * kEach);
    std::vector<CloudRecord> j = cloud.journal();
    ASSERT_EQ(j.size(), size_t(kThreads * kEach));
    // Holds, for each thread, the turn expected next. A lost, repeated or reordered request breaks
    // the count.
    std::vector<int> next(kThreads, 0);
    for (size_t k = 0; k < j.size(); ++k) {
        if (k > 0) {
            // Strictly rising numbers rule out duplicates across the threads.
            EXPECT_LT(j[k - 1].seq, j[k].seq);
        }
        // The query is not part of the path, so for "/echo/1.0/t3" only "3" is left to convert.
        int t = std::stoi(j[k].path.substr(std::string("/echo/1.0/t").size()));
        // Each thread's requests in the order it sent them.
        EXPECT_EQ(j[k].queryParam("i"), std::to_string(next[t]++));
    }
}

TEST_F(LocalCloudTest, EchoWantsAValidAccessToken) {
    std::string refresh = cloud.tokens().issue("refresh", "dev1", 0, 3600s).value;
    struct Case {
        const char* what;
        std::vector<std::string> headers;
    } cases[] = {
        {"no token", {}},
        {"an unknown token", {"X-Access-Token: not-a-token"}},
        {"a token of another kind", {"X-Access-Token: " + refresh}},
        {"a token with more after it", {"X-Access-Token: " + token + "x"}},
    };
    for (const Case& c : cases) {
        Reply r = call("GET", url("/echo/1.0/x"), "", c.headers);
        EXPECT_EQ(r.status, 401) << c.what;
        // The body is the same in the four cases, so a client cannot tell an unknown token from
        // one of the wrong kind.
        EXPECT_EQ(r.body, R"({"error":"invalid access token"})") << c.what;
    }
    EXPECT_EQ(echo("x").status, 200);
}

TEST_F(LocalCloudTest, TokensExpireOnTheCloudsClock) {
    // Ten minutes to live: halfway through it holds however slow the machine
    // is; just past the end it is gone.
    std::string shortLived = cloud.tokens().issue("access", "dev2", 0, 600s).value;
    std::string header = "X-Access-Token: " + shortLived;
    EXPECT_EQ(call("GET", url("/echo/1.0/x"), "", {header}).status, 200);
    // Moves only the cloud's own clock, so the test does not wait. After both steps it stands 601
    // s ahead, past the 600 s of this token but well within the 3600 s of the fixture's.
    cloud.advanceClock(300s);
    EXPECT_EQ(call("GET", url("/echo/1.0/x"), "", {header}).status, 200);
    cloud.advanceClock(301s);
    EXPECT_EQ(call("GET", url("/echo/1.0/x"), "", {header}).status, 401);
    EXPECT_EQ(echo("x").status, 200);  // the hour-long one is still good
    // Revokes by subject and kind, which ends the fixture's token before its time is up.
    cloud.tokens().revokeSubject("dev1", "access");
    EXPECT_EQ(echo("x").status, 401);
}

TEST(LocalCloudRoutes, TheMostSpecificRouteWinsThenTheOneAddedLast) {
    // Makes a handler that answers with its own name and the parameters it was given, so a test
    // can see which route was chosen. The name is captured by value because the handler outlives
    // this call.
    auto answering = [](std::string name) {
        return [name](const CloudRecord&, CloudContext& c) {
            json params = c.params;
            return CloudAnswer::json({{"route", name}, {"params", params}});
        };
    };
    LocalCloud cloud;
    // The widest route comes first and the exact one later, so the order of adding alone does not
    // explain the results. Only {id} and {other} are equally specific, and there the later one
    // wins. DELETE fits no route but the "*" one.
    cloud.addService(std::make_unique<FunctionService>(
        "routes", std::vector<FunctionService::Route>{
                      {"*", "/r/*", answering("rest")},
                      {"GET", "/r/{id}", answering("id")},
                      {"GET", "/r/{other}", answering("other")},  // as specific, added later
                      {"GET", "/r/fixed", answering("fixed")},
                      {"GET", "/r/{id}/sub", answering("sub")},
                      {"POST", "/r/fixed", answering("post")},
                      {"GET", "/", answering("root")},
                  }));
    cloud.start();
    struct Case {
        const char* method;
        const char* path;
        const char* route;
        json params;
    } cases[] = {
        {"GET", "/r/fixed", "fixed", json::object()},
        {"POST", "/r/fixed", "post", json::object()},
        {"GET", "/r/7", "other", {{"other", "7"}}},
        {"GET", "/r/a%20b/sub", "sub", {{"id", "a b"}}},
        {"GET", "/r/a/b/c", "rest", {{"*", "a/b/c"}}},
        {"DELETE", "/r/7", "rest", {{"*", "7"}}},
        {"GET", "/r", "rest", {{"*", ""}}},
        {"GET", "/r/", "rest", {{"*", ""}}},  // an empty segment is no {id}
        {"GET", "/", "root", json::object()},
    };
    for (const Case& c : cases) {
        Reply r = call(c.method, cloud.address() + c.path);
        ASSERT_EQ(r.status, 200) << c.method << " " << c.path << r.body << r.failure;
        json got = json::parse(r.body);
        EXPECT_EQ(got["route"], c.route) << c.method << " " << c.path;
        // Parameters arrive decoded: "a%20b" is given as "a b". The rest pattern also matches "/r"
        // itself, with an empty rest.
        EXPECT_EQ(got["params"], c.params) << c.method << " " << c.path;
    }
    EXPECT_EQ(call("GET", cloud.address() + "/rr").status, 404);
}

// The text of a std::exception goes into the error body. Something else that is thrown, like the
// int here, has no text to give and gets a fixed message. The cloud goes on serving after either.
TEST(LocalCloudRoutes, AHandlerExceptionGives500WithItsText) {
    LocalCloud cloud;
    cloud.addService(std::make_unique<FunctionService>(
        "thrower", std::vector<FunctionService::Route>{
                       {"GET", "/boom", [](const CloudRecord&, CloudContext&) -> CloudAnswer {
                            throw std::runtime_error("the handler broke");
                        }},
                       {"GET", "/odd", [](const CloudRecord&, CloudContext&) -> CloudAnswer { throw 42; }},
                   }));
    cloud.start();
    Reply r = call("GET", cloud.address() + "/boom");
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(json::parse(r.body), json({{"error", "the handler broke"}}));
    EXPECT_EQ(cloud.journal().at(0).status, 500);
    EXPECT_EQ(cloud.journal().at(0).service, "thrower");
    Reply odd = call("GET", cloud.address() + "/odd");
    EXPECT_EQ(odd.status, 500);
    EXPECT_EQ(json::parse(odd.body)["error"], "unknown exception");
}

TEST(LocalCloudRoutes, HandlersOfDifferentRequestsRunAtOnce) {
    // Declared before the cloud, and so destroyed after it, because the handler uses these three
    // by reference.
    std::mutex lock;
    std::condition_variable arrived;
    int inside = 0;
    LocalCloud cloud;
    cloud.addService(std::make_unique<FunctionService>(
        "meet", std::vector<FunctionService::Route>{
                    {"GET", "/meet", [&](const CloudRecord&, CloudContext&) {
                         std::unique_lock<std::mutex> guard(lock);
                         ++inside;
                         arrived.notify_all();
                         // Both requests must be inside at once for either to pass.
                         bool met = arrived.wait_for(guard, 30s, [&] { return inside >= 2; });
                         return CloudAnswer::json({{"met", met}});
                     }}}));
    cloud.start();
    Reply a, b;
    std::thread first([&] { a = call("GET", cloud.address() + "/meet"); });
    std::thread second([&] { b = call("GET", cloud.address() + "/meet"); });
    first.join();
    second.join();
    EXPECT_EQ(a.body, R"({"met":true})");
    EXPECT_EQ(b.body, R"({"met":true})");
}

TEST(LocalCloudServices, AddingIsCheckedAndServicesAreFoundByType) {
    LocalCloud cloud;
    auto make = [](std::string name) {
        return std::make_unique<FunctionService>(name, std::vector<FunctionService::Route>{});
    };
    // The echo service is part of a new cloud, so its name is in use before anything is added.
    EXPECT_THROW(cloud.addService(make("echo")), std::invalid_argument);    // taken
    EXPECT_THROW(cloud.addService(make("tokens")), std::invalid_argument);  // the token store's file
    EXPECT_THROW(cloud.addService(make("../up")), std::invalid_argument);   // a file name of the folder
    EXPECT_THROW(cloud.addService(make("")), std::invalid_argument);
    cloud.addService(make("mine"));
    // Looked up by type alone; the name only confirms that the right object was found.
    EXPECT_EQ(cloud.service<FunctionService>().name(), "mine");
    EXPECT_EQ(cloud.service<localcloud::EchoService>().name(), "echo");
    cloud.start();
    // Being too late is a std::logic_error, unlike a bad name, which is std::invalid_argument.
    EXPECT_THROW(cloud.addService(make("late")), std::logic_error);
    EXPECT_THROW(cloud.start(), std::logic_error);
    cloud.stop();
    cloud.stop();  // safe twice
}

TEST(LocalCloudServices, BindingATakenPortThrows) {
    LocalCloud first;
    first.start();
    LocalCloud::Options options;
    // The port is known only after the first cloud has started, so the second is set up
    // afterwards. Building it is fine; it is start() that throws.
    options.port = first.port();
    LocalCloud second(options);
    EXPECT_THROW(second.start(), std::runtime_error);
}

TEST(LocalCloudServices, ServesHttpsWithTheGivenCertificate) {
    testing_support::TempDir dir;
    testing_support::TestCertificate cert = testing_support::TestCertificate::make(dir.path());
    LocalCloud::Options options;
    options.tlsCert = cert.certFile;
    options.tlsKey = cert.keyFile;
    LocalCloud cloud(options);
    cloud.start();
    EXPECT_EQ(cloud.address(), "https://127.0.0.1:" + std::to_string(cloud.port()));
    std::string token = cloud.tokens().issue("access", "tls", 0, 60s).value;
    // The last argument names the certificate to trust. The test certificate vouches for itself
    // here, so the same file serves both sides.
    Reply r = call("GET", cloud.address() + "/echo/1.0/x", "", {"X-Access-Token: " + token}, 0, cert.certFile);
    EXPECT_EQ(r.status, 200) << r.failure;
    // Not trusted without the certificate: verification stays on.
    EXPECT_FALSE(call("GET", cloud.address() + "/echo/1.0/x").failure.empty());

    // Changes only the local options; the running cloud keeps serving with its own. A missing file
    // shows up in start(), not in the constructor.
    options.tlsCert = dir.file("missing.pem");
    LocalCloud broken(options);
    EXPECT_THROW(broken.start(), std::runtime_error);
}

// Ranges are answered as HTTP says: clipped to the body, 416 past its end;
// one that reaches past the end never announces bytes that do not come.
TEST(LocalCloudRoutes, ARangeIsClippedToTheBodyAndOnePastItsEndIs416) {
    LocalCloud cloud;
    std::string bytes;
    // The repeating alphabet makes a slice taken at a wrong offset differ from the expected one,
    // unless it is off by a multiple of 26.
    for (int i = 0; i < 1000; ++i) bytes += char('a' + i % 26);
    cloud.addService(std::make_unique<FunctionService>(
        "files", std::vector<FunctionService::Route>{
                     {"GET", "/file", [&](const CloudRecord&, CloudContext&) { return CloudAnswer::text(200, bytes, "application/octet-stream"); }},
                     {"POST", "/file", [&](const CloudRecord&, CloudContext&) { return CloudAnswer::text(200, bytes, "application/octet-stream"); }},
                 }));
    cloud.start();
    // Finds a header without regard to case and returns its value, or an empty string if it is
    // absent. The colon check keeps a longer name with the same beginning from matching. Two
    // characters are skipped for the colon and the space.
    auto header = [](const Reply& r, const std::string& name) {
        for (const std::string& h : r.headers)
            if (h.size() > name.size() && strncasecmp(h.c_str(), name.c_str(), name.size()) == 0 && h[name.size()] == ':')
                return h.substr(name.size() + 2);
        return std::string();
    };
    struct Case {
        const char* range;
        int status;
        const char* contentRange;
        size_t first, length;
    };
    // Ends are inclusive, so 0-99 is 100 bytes. "-5" means the last five, 995 to 999, and "-5000"
    // is clipped to the whole body. A start of 1000 is already past the last byte, 999, and gives
    // 416. Several ranges at once are not split up: the whole body comes with 200 and no
    // Content-Range.
    const Case cases[] = {
        {"bytes=0-99", 206, "bytes 0-99/1000", 0, 100},
        {"bytes=900-1999", 206, "bytes 900-999/1000", 900, 100},
        {"bytes=0-524287", 206, "bytes 0-999/1000", 0, 1000},
        {"bytes=990-", 206, "bytes 990-999/1000", 990, 10},
        {"bytes=-5", 206, "bytes 995-999/1000", 995, 5},
        {"bytes=-5000", 206, "bytes 0-999/1000", 0, 1000},
        {"bytes=1000-1999", 416, "bytes */1000", 0, 0},
        {"bytes=0-9,20-29", 200, "", 0, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        const Reply r = call("GET", cloud.address() + "/file", "", {std::string("Range: ") + c.range});
        // Catches an announced length larger than the body, which the client would report as a
        // broken transfer even if the status were right.
        EXPECT_EQ(r.failure, "");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(header(r, "Content-Range"), c.contentRange);
        EXPECT_EQ(r.body, bytes.substr(c.first, c.length));
    }
    // Only a GET's answer is cut to a range.
    const Reply posted = call("POST", cloud.address() + "/file", "x", {"Range: bytes=0-9"});
    EXPECT_EQ(posted.status, 200);
    EXPECT_EQ(posted.body, bytes);
}
