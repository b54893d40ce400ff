/*
 * Checks the scripted HTTP server with httplib's client over real loopback connections. Each test
 * sets its routes, starts a server of its own, sends requests and then compares the replies or the
 * server's journal of what arrived. The client is made after start because it needs the server's
 * port.
 */
#include <chrono>
#include <gtest/gtest.h>
#include <httplib.h>

#include "testing/HttpTestServer.h"
#include "testing/TempDir.h"
#include "testing/TestCertificate.h"

using testing_support::HttpAnswer;
using testing_support::HttpRecord;
using testing_support::HttpTestServer;

namespace {

httplib::Client clientFor(const HttpTestServer& server) {
    httplib::Client client("127.0.0.1", server.port());
    // A server that hangs then gives a failed request after five seconds and doesn't block the
    // whole run.
    client.set_read_timeout(5, 0);
    return client;
}

}  // namespace

TEST(HttpTestServer, ScriptedAnswersRunInOrderAndTheLastRepeats) {
    HttpTestServer server;
    server.route("GET", "/seq", {HttpAnswer::code(503, "busy"), HttpAnswer::text("ready")});
    server.start();
    auto client = clientFor(server);
    std::vector<std::pair<int, std::string>> seen;
    for (int i = 0; i < 3; ++i) {
        auto res = client.Get("/seq");
        // The result is empty when the connection itself failed, so it is checked before it is
        // dereferenced.
        ASSERT_TRUE(res);
        seen.emplace_back(res->status, res->body);
    }
    EXPECT_EQ(seen,
              (std::vector<std::pair<int, std::string>>{{503, "busy"}, {200, "ready"}, {200, "ready"}}));
}

TEST(HttpTestServer, JournalKeepsMethodPathQueryHeadersAndBody) {
    HttpTestServer server;
    // This route computes its answer from the request. The star covers the rest of the path, and
    // the path it sees has no query.
    server.route("POST", "/api/*", [](const HttpRecord& r) { return HttpAnswer::text("got " + r.path); });
    server.start();
    auto client = clientFor(server);
    std::string body("a\0b", 3);
    auto res = client.Post("/api/x?k=v&n=1", httplib::Headers{{"X-Token", "t1"}}, body, "application/x-bin");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, "got /api/x");
    HttpRecord r = server.lastRequest();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/api/x");
    EXPECT_EQ(r.query, "k=v&n=1");
    EXPECT_EQ(r.param("k"), "v");
    // The header was sent as X-Token, so the lookup ignores case.
    EXPECT_EQ(r.header("x-token"), "t1");
    // httplib's server adds this entry to the headers by itself; the journal must show only what
    // the client sent.
    EXPECT_FALSE(r.hasHeader("REMOTE_ADDR"));
    EXPECT_EQ(r.body, body);
}

TEST(HttpTestServer, UnknownPathsGet404AndLaterRoutesWin) {
    HttpTestServer server;
    server.route("*", "/a", {HttpAnswer::text("first")});
    server.route("GET", "/a", {HttpAnswer::text("second")});
    server.start();
    auto client = clientFor(server);
    EXPECT_EQ(client.Get("/a")->body, "second");
    // The later route is for GET only, so DELETE falls back to the earlier one for any method.
    EXPECT_EQ(client.Delete("/a")->body, "first");
    EXPECT_EQ(client.Get("/nothing")->status, 404);
    // The request that matched no route is counted as well.
    EXPECT_EQ(server.requestCount(), 3u);
}

TEST(HttpTestServer, ChunkedPiecesArriveWhole) {
    HttpTestServer server;
    // In chunked encoding a chunk of length zero ends the body. If the empty piece were sent as
    // one, "two" and "three" would be lost.
    server.route("GET", "/chunks", {HttpAnswer::pieces({"one", "", "two", "three"})});
    server.start();
    auto res = clientFor(server).Get("/chunks");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, "onetwothree");
    EXPECT_EQ(res->get_header_value("Transfer-Encoding"), "chunked");
}

TEST(HttpTestServer, StopCutsShortAPendingDelay) {
    HttpTestServer server;
    server.route("GET", "/slow", {HttpAnswer::text("late").after(std::chrono::seconds(30))});
    server.start();
    // Sent from a second thread, as the request blocks while the server holds back its answer.
    // What it returns doesn't matter.
    std::thread client([&] { clientFor(server).Get("/slow"); });
    // Makes sure that the request has arrived, so that stop meets a delay in progress and not an
    // idle server.
    ASSERT_TRUE(server.waitForRequests(1, std::chrono::seconds(5)));
    auto begin = std::chrono::steady_clock::now();
    server.stop();
    client.join();
    // Far below the 30 seconds of the delay, so a server that waited it out would fail.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));
}

TEST(HttpTestServer, ServesTlsWithATestCertificate) {
    testing_support::TempDir dir;
    auto cert = testing_support::TestCertificate::make(dir.path());
    HttpTestServer server(HttpTestServer::Tls{cert.certFile, cert.keyFile});
    server.route("GET", "/s", {HttpAnswer::text("secret")});
    server.start();
    EXPECT_EQ(server.url("/s").rfind("https://127.0.0.1:", 0), 0u);
    httplib::SSLClient client("127.0.0.1", server.port());
    // The server's own certificate is named as the authority, so verification can stay on without
    // the system's certificates.
    client.set_ca_cert_path(cert.certFile.c_str());
    client.enable_server_certificate_verification(true);
    auto res = client.Get("/s");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->body, "secret");
}
