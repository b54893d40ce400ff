/*
 * Drives the cloud's /dev routes over HTTP: minting tokens, scripting answers, listing the
 * journal, moving the clock and resetting. The fixture adds no service, since dev and echo are
 * there from the start, and echo() is the probe whose status shows if a token is accepted or a
 * scripted answer was used. dev() puts the secret on a request, post() and mint() build on it, and
 * a bare call() plays an ordinary client. The journal counts rest on /dev requests not being
 * recorded.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/cloud/DevelopmentRoute.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/tests/CloudClient.h"

using namespace std::chrono_literals;
using localcloud::LocalCloud;
using localcloud_test::call;
using localcloud_test::Reply;
using nlohmann::json;

namespace {

class DevServiceTest : public ::testing::Test {
protected:
    void SetUp() override { cloud.start(); }

    std::string url(const std::string& path) const { return cloud.address() + path; }
    std::string secret() const {
        return std::string(localcloud::kDevSecretHeader) + ": " + cloud.devSecret();
    }
    // A request with the development secret.
    Reply dev(const std::string& method, const std::string& path, const std::string& body = "",
              std::vector<std::string> headers = {}) {
        // The list was taken by value, so the secret goes into a copy and not into the caller's
        // headers.
        headers.push_back(secret());
        return call(method, url(path), body, headers);
    }
    Reply post(const std::string& path, const json& body) {
        return dev("POST", path, body.dump(), {"Content-Type: application/json"});
    }
    std::string mint(const json& body = json::object()) {
        Reply r = post("/dev/tokens", body);
        // EXPECT rather than ASSERT, which works only in functions returning void. If the reply is
        // an object without a token, the result is an empty string and the caller's own checks go
        // on to fail.
        EXPECT_EQ(r.status, 200) << r.body;
        return json::parse(r.body).value("accessToken", "");
    }
    int echo(const std::string& token) {
        return call("GET", url("/echo/1.0/x"), "", {"X-Access-Token: " + token}).status;
    }

    LocalCloud cloud;
};

}  // namespace

TEST_F(DevServiceTest, StatusNamesTheServices) {
    Reply r = dev("GET", "/dev/status");
    ASSERT_EQ(r.status, 200);
    json status = json::parse(r.body);
    EXPECT_EQ(status["name"], "tessel-cloud");
    // A flat list of two strings makes a JSON array, not a key with its value, so this compares
    // the names and their order.
    EXPECT_EQ(status["services"], json({"dev", "echo"}));
    EXPECT_TRUE(cloud.journal().empty());
}

TEST_F(DevServiceTest, MintedTokensOpenTheEchoAndCarryWhatWasAsked) {
    Reply r = post("/dev/tokens", {{"subject", "me"}, {"level", 1}, {"ttl", 90}, {"segments", "a,b"}});
    ASSERT_EQ(r.status, 200) << r.body;
    json minted = json::parse(r.body);
    EXPECT_EQ(minted["expiresIn"], 90);
    std::string token = minted["accessToken"];
    Reply echoed = call("GET", url("/echo/1.0/x"), "", {"X-Access-Token: " + token});
    ASSERT_EQ(echoed.status, 200);
    EXPECT_EQ(json::parse(echoed.body)["subject"], "me");
    EXPECT_EQ(json::parse(echoed.body)["segments"], "a,b");
    // Defaults with no body at all, as `curl -X POST` sends.
    Reply bare = dev("POST", "/dev/tokens");
    ASSERT_EQ(bare.status, 200) << bare.body;
    EXPECT_EQ(json::parse(bare.body)["expiresIn"], 3600);
    EXPECT_EQ(echo(json::parse(bare.body)["accessToken"]), 200);
}

TEST_F(DevServiceTest, BadBodiesGet400) {
    // The numbers test conversion: 1e300 is beyond any 64-bit integer, 99999999999 beyond 32 bits,
    // and 18446744073709551615 is 2^64 - 1, which parses as unsigned but would become -1 in a
    // signed 64-bit value. A route has to check the range before it converts.
    struct Case {
        const char* path;
        std::string body;
    } cases[] = {
        {"/dev/tokens", "{not json"},
        {"/dev/tokens", "[1]"},
        {"/dev/tokens", R"({"ttl": -1})"},
        {"/dev/tokens", R"({"ttl": 1e300})"},
        {"/dev/tokens", R"({"level": "high"})"},
        {"/dev/tokens", R"({"level": 99999999999})"},
        {"/dev/tokens", R"({"level": 1.5})"},
        {"/dev/clock", R"({"advance": 18446744073709551615})"},
        {"/dev/script", R"({"answers": []})"},
        {"/dev/script", R"({"path": "/x", "answers": {}})"},
        {"/dev/script", R"({"path": "no-slash", "answers": [{}]})"},
        {"/dev/script", R"({"path": "/x", "answers": [{"status": 42}]})"},
        {"/dev/script", R"({"path": "/x", "answers": [{"delayMs": -5}]})"},
        {"/dev/script", R"({"path": "/x", "answers": [{"headers": {"A": 1}}]})"},
        {"/dev/clock", R"({"advance": "later"})"},
    };
    for (const Case& c : cases) {
        Reply r = dev("POST", c.path, c.body, {"Content-Type: application/json"});
        EXPECT_EQ(r.status, 400) << c.path << " " << c.body << " -> " << r.body;
        EXPECT_TRUE(json::parse(r.body).contains("error")) << r.body;
    }
    // Some script bodies above are wrong only inside an answer; they too must leave nothing queued
    // that could answer a later request.
    EXPECT_EQ(cloud.scriptedLeft(), 0u);
}

TEST_F(DevServiceTest, ScriptsSetOverHttpAnswerInTurn) {
    std::string token = mint();
    // Four answers, used up one for each matching request: a 401 with a JSON body, a pass that
    // lets the echo reply itself, a plain 202 with a header, and a cut connection. The fifth
    // request finds the script spent and reaches the echo again.
    Reply set = post("/dev/script", {{"method", "GET"},
                                     {"path", "/echo/1.0/*"},
                                     {"answers",
                                      {{{"status", 401}, {"body", {{"error", "again"}}}},
                                       {{"pass", true}},
                                       {{"status", 202}, {"body", "plain"}, {"contentType", "text/plain"},
                                        {"headers", {{"X-From", "script"}}}},
                                       {{"cut", true}}}}});
    ASSERT_EQ(set.status, 200) << set.body;
    EXPECT_EQ(json::parse(set.body)["scripted"], 4);
    Reply first = call("GET", url("/echo/1.0/x"), "", {"X-Access-Token: " + token});
    EXPECT_EQ(first.status, 401);
    EXPECT_EQ(json::parse(first.body), json({{"error", "again"}}));  // a JSON body is written out
    EXPECT_EQ(echo(token), 200);
    Reply third = call("GET", url("/echo/1.0/x"), "", {"X-Access-Token: " + token});
    EXPECT_EQ(third.status, 202);
    EXPECT_EQ(third.body, "plain");
    EXPECT_THAT(third.headers, testing::Contains("X-From: script"));
    // A cut connection gives no status to compare; it shows as a failure of the transfer.
    EXPECT_FALSE(call("GET", url("/echo/1.0/x"), "", {"X-Access-Token: " + token}).failure.empty());
    EXPECT_EQ(echo(token), 200);

    // The innermost braces are a key and its value, the next make an object of it, and the outer
    // ones the array with that one answer. Nothing asks for the path afterwards, so the answer is
    // still waiting when the script is deleted. A script without a method is accepted too.
    post("/dev/script", {{"path", "/echo/1.0/*"}, {"answers", {{{"status", 500}}}}});
    EXPECT_EQ(cloud.scriptedLeft(), 1u);
    EXPECT_EQ(dev("DELETE", "/dev/script").status, 200);
    EXPECT_EQ(cloud.scriptedLeft(), 0u);
}

TEST_F(DevServiceTest, TheJournalIsListedFilteredAndCleared) {
    std::string token = mint();
    echo(token);
    call("POST", url("/other/path?q=1"), "a=1", {"Content-Type: application/x-www-form-urlencoded"});
    json all = json::parse(dev("GET", "/dev/journal").body);
    // A request that no route takes is recorded as well, with its 404.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]["path"], "/echo/1.0/x");
    EXPECT_EQ(all[0]["status"], 200);
    EXPECT_EQ(all[1]["query"], "q=1");
    // The form is listed as name and value pairs. Both json::array calls are needed, as plain
    // braces would turn the single pair into the object {"a": "1"}.
    EXPECT_EQ(all[1]["form"], json::array({json::array({"a", "1"})}));
    EXPECT_EQ(all[1]["body"], "a=1");
    EXPECT_EQ(all[1]["status"], 404);
    // %2Fother is /other once decoded, so the filter has to decode its value before comparing it
    // with the recorded paths.
    json some = json::parse(dev("GET", "/dev/journal?prefix=%2Fother").body);
    ASSERT_EQ(some.size(), 1u);
    EXPECT_EQ(some[0]["path"], "/other/path");
    EXPECT_EQ(dev("DELETE", "/dev/journal").status, 200);
    EXPECT_TRUE(cloud.journal().empty());
}

TEST_F(DevServiceTest, TheJournalShowsNoPasswordTokenSignatureOrReceipt) {
    const std::string token = mint();
    echo(token);
    // Between them the four requests carry secrets in a token header, the query, a form, a cookie,
    // nested JSON and a binary body, so hiding them in one place is not enough.
    call("POST", url("/identity/2.0/plid/login?access_token=q-secret&page=2"),
         "email=a%40b.c&password=p-secret&level1RefreshToken=r-secret",
         {"Content-Type: application/x-www-form-urlencoded", "Cookie: session=c-secret"});
    // post() is just a handy way to send JSON here: the path is not under /dev, so this request is
    // recorded like the others.
    post("/session/1/apps/app1/sessions",
         {{"access", {{"clientId", "app1"}, {"signature", "s-secret"}}}, {"refresh", {{"token", "t-secret"}}},
          {"receipts", json::array({{{"receipt", "rc-secret"}}})}});
    // Two bytes stand before the token, which is why the size compared below is token.size() + 2.
    call("POST", url("/collector/1.0/events"), std::string("\x0a\x05") + token, {"Content-Type: application/x-protobuf"});

    const std::string listed = dev("GET", "/dev/journal").body;
    for (const std::string& secret : {token, std::string("q-secret"), std::string("p-secret"), std::string("r-secret"),
                                      std::string("c-secret"), std::string("s-secret"), std::string("t-secret"),
                                      std::string("rc-secret")})
        EXPECT_EQ(listed.find(secret), std::string::npos) << secret;
    json all = json::parse(listed);
    ASSERT_EQ(all.size(), 4u);
    // Just the value is replaced: the name, the order and the ordinary parameter page=2 stay
    // readable.
    EXPECT_EQ(all[1]["query"], "access_token=[redacted]&page=2");
    EXPECT_EQ(all[1]["form"], json::parse(R"([["email", "a@b.c"], ["password", "[redacted]"],
                                              ["level1RefreshToken", "[redacted]"]])"));
    EXPECT_EQ(all[1]["body"], "email=a%40b.c&password=[redacted]&level1RefreshToken=[redacted]");
    EXPECT_EQ(json::parse(all[2]["body"].get<std::string>())["access"]["clientId"], "app1");
    EXPECT_EQ(all[3]["bodySize"], token.size() + 2);
    // In the process the journal is whole, for the tests that need it.
    EXPECT_EQ(cloud.journal()[1].formParam("password"), "p-secret");
    EXPECT_EQ(cloud.journal()[0].header("X-Access-Token"), token);
}

TEST_F(DevServiceTest, TheClockMovesAndResetForgets) {
    // The token lasts 60 seconds and the clock moves by 61, one past its end, so it expires
    // without any waiting. The advance is given in seconds and the offset reported in
    // milliseconds.
    std::string token = mint({{"ttl", 60}});
    Reply moved = post("/dev/clock", {{"advance", 61}});
    ASSERT_EQ(moved.status, 200);
    EXPECT_EQ(json::parse(moved.body)["offsetMs"], 61'000);
    EXPECT_EQ(echo(token), 401);
    EXPECT_EQ(json::parse(dev("GET", "/dev/clock").body)["offsetMs"], 61'000);

    // Minted after the move, so its hour starts at the moved time. When it gets 401 after the
    // reset, that is because the reset forgot it: putting the clock back cannot make a token
    // expire.
    std::string other = mint();
    EXPECT_EQ(echo(other), 200);
    EXPECT_EQ(dev("POST", "/dev/reset").status, 200);
    EXPECT_EQ(echo(other), 401);
    EXPECT_EQ(cloud.clockOffset(), 0);
    EXPECT_EQ(cloud.journal().size(), 1u);  // only the echo after the reset
}
