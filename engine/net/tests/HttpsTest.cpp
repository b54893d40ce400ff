/*
 * Runs HTTPS requests against local TLS servers and checks when a certificate is accepted, when it
 * is refused and which redirects are followed. One temporary directory and one certificate serve
 * the whole fixture suite, while each fixture test gets its own started server. A request passes
 * only after setCaFile names that certificate. The refusal tests look at the exception and also at
 * the server's request count, which shows that no HTTP request got through.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/io/Streams.h"
#include "engine/net/HttpFileInputStream.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/HttpRequestException.h"
#include "testing/HttpTestServer.h"
#include "testing/TempDir.h"
#include "testing/TestCertificate.h"

using net::HttpRequest;
using testing_support::HttpAnswer;
using testing_support::HttpTestServer;

namespace {

class HttpsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The directory has to exist first, because the certificate is made at its path. Teardown
        // deletes in the reverse order.
        dir = new testing_support::TempDir();
        cert = new testing_support::TestCertificate(testing_support::TestCertificate::make(dir->path()));
    }
    static void TearDownTestSuite() {
        delete cert;
        delete dir;
    }
    void SetUp() override {
        // A new server for each test keeps requestCount() free of requests from earlier tests.
        server = std::make_unique<HttpTestServer>(HttpTestServer::Tls{cert->certFile, cert->keyFile});
        server->route("GET", "/secret", {HttpAnswer::text("over tls")});
        server->route("GET", "/down", {HttpAnswer::redirect("http://127.0.0.1:1/plain")});
        server->start();
    }

    // Static because the suite-level setup runs without a fixture object; the tests only read
    // them.
    static testing_support::TempDir* dir;
    static testing_support::TestCertificate* cert;
    std::unique_ptr<HttpTestServer> server;
};

testing_support::TempDir* HttpsTest::dir = nullptr;
testing_support::TestCertificate* HttpsTest::cert = nullptr;

}  // namespace

TEST_F(HttpsTest, TheServerIsTrustedThroughTheGivenCaFile) {
    HttpRequest request;
    // The server's own certificate file doubles as the CA file, so no separate authority is
    // needed.
    request.setCaFile(cert->certFile);
    net::HttpResponse response = request.executeGet(server->url("/secret"));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "over tls");
    EXPECT_EQ(response.url, server->url("/secret"));
}

TEST_F(HttpsTest, WithoutTheCaFileVerificationFails) {
    HttpRequest request;
    try {
        request.executeGet(server->url("/secret"));
        // Reached only if executeGet returns. FAIL records the failure and returns from the test
        // instead of throwing, so the catch below cannot swallow it.
        FAIL() << "an unverified server was accepted";
    } catch (const net::HttpRequestException& e) {
        EXPECT_THAT(e.what(), testing::HasSubstr("certificate"));
    }
    // Zero requests shows that the failure came during the handshake, before the path was sent.
    EXPECT_EQ(server->requestCount(), 0u);
}

TEST(HttpsNames, ACertificateForAnotherNameIsRefused) {
    testing_support::TempDir dir;
    // The certificate is made for other.test and then given as the CA file too, so trust is
    // settled and the name is what remains to fail on.
    auto other = testing_support::TestCertificate::make(dir.path(), "DNS:other.test");
    HttpTestServer server(HttpTestServer::Tls{other.certFile, other.keyFile});
    server.route("GET", "/secret", {HttpAnswer::text("over tls")});
    server.start();
    HttpRequest request;
    request.setCaFile(other.certFile);
    EXPECT_THROW(request.executeGet(server.url("/secret")), net::HttpRequestException);
    EXPECT_EQ(server.requestCount(), 0u);
}

// Leaving TLS for plain text would hand the request (and what the answer
// holds) to anyone on the way.
TEST_F(HttpsTest, RedirectsFromHttpsToHttpAreRefused) {
    HttpTestServer plain;
    plain.route("GET", "/plain", {HttpAnswer::text("in the clear")});
    plain.start();
    // These routes join a server that SetUp already started, since the redirect needs the URL of
    // the plain server made in this test.
    server->route("GET", "/down-live", {HttpAnswer::redirect(plain.url("/plain"))});
    server->route("GET", "/sideways", {HttpAnswer::redirect(server->url("/secret"))});
    HttpRequest request;
    request.setCaFile(cert->certFile);
    try {
        request.executeGet(server->url("/down-live"));
        FAIL() << "the redirect to http was followed";
    } catch (const net::HttpRequestException& e) {
        EXPECT_EQ(std::string(e.what()), "Refusing the redirect from " + server->url("/down-live") + " to " +
                                             plain.url("/plain") + ": it leaves https for http");
    }
    // The plain server is live and would have answered, so a count of 0 means the redirect was
    // refused before its target was contacted.
    EXPECT_EQ(plain.requestCount(), 0u);
    EXPECT_THROW(request.executeGet(server->url("/down")), net::HttpRequestException);
    // https to https is followed.
    EXPECT_EQ(request.executeGet(server->url("/sideways")).body, "over tls");
}

TEST_F(HttpsTest, AStreamThroughAConfiguredRequest) {
    HttpRequest request;
    request.setCaFile(cert->certFile);
    net::HttpFileInputStream stream(server->url("/secret"), request);
    EXPECT_EQ(io::readAllText(stream), "over tls");
    // Without a configured request the constructor itself throws, so the failure does not wait for
    // the first read.
    EXPECT_THROW(net::HttpFileInputStream plain(server->url("/secret")), net::HttpRequestException);
}
