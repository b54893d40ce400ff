/*
 * Checks the stream that downloads a document in its constructor, both used directly and through
 * io::openURI. The fixture serves a 100-byte document, a redirect to it and two answers with other
 * statuses. Because the download happens during construction, failures are expected from the
 * constructor or openURI and not from a later read.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/io/IOException.h"
#include "engine/io/SchemeRegistry.h"
#include "engine/io/Streams.h"
#include "engine/io/URI.h"
#include "engine/net/HttpFileInputStream.h"
#include "engine/net/HttpRequestException.h"
#include "engine/net/HttpSchemes.h"
#include "testing/HttpTestServer.h"

using testing_support::HttpAnswer;
using testing_support::HttpTestServer;

namespace {

class HttpFileInputStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string doc;
        // Each byte equals its own offset, so a byte read back tells the position it came from.
        for (int i = 0; i < 100; ++i) doc.push_back(static_cast<char>(i));
        server.route("GET", "/doc.bin", {HttpAnswer::text(doc, "application/octet-stream")});
        server.route("GET", "/gone", {HttpAnswer::code(404, "not here")});
        server.route("GET", "/moved", {HttpAnswer::redirect("/doc.bin")});
        server.route("GET", "/created", {HttpAnswer::code(201, "made")});
        server.start();
    }

    template <class F>
    static std::string failureOf(F run) {
        try {
            run();
        } catch (const net::HttpRequestException& e) {
            return e.what();
        }
        // Records the failure without leaving the function, hence the empty string after it.
        ADD_FAILURE() << "no HttpRequestException";
        return std::string();
    }

    HttpTestServer server;
};

}  // namespace

TEST_F(HttpFileInputStreamTest, HoldsTheWholeDocument) {
    net::HttpFileInputStream stream(server.url("/doc.bin"));
    EXPECT_EQ(stream.toString(), server.url("/doc.bin"));
    EXPECT_EQ(stream.available(), 100);
    unsigned char buffer[10];
    // Origin 0 counts from the start. Five bytes remain after offset 95, so asking for 10 gives 5,
    // and the next read gives 0 for the end.
    ASSERT_TRUE(stream.seek(95, 0));
    EXPECT_EQ(stream.read(buffer, 10), 5);
    EXPECT_EQ(buffer[0], 95);
    EXPECT_EQ(stream.read(buffer, 10), 0);
    // A target before the start is clamped to 0 and still succeeds, which is why the skip of 1000
    // then covers all 100 bytes.
    ASSERT_TRUE(stream.seek(-5, 0));
    EXPECT_EQ(stream.skip(1000), 100);
    // Origin 2 counts from the end: 100 - 10 leaves 10 bytes to read.
    EXPECT_TRUE(stream.seek(-10, 2));
    EXPECT_EQ(stream.available(), 10);
}

TEST_F(HttpFileInputStreamTest, FollowsRedirectsToTheDocument) {
    net::HttpFileInputStream stream(server.url("/moved"));
    EXPECT_EQ(stream.available(), 100);
}

TEST_F(HttpFileInputStreamTest, OnlyA200MakesAStream) {
    EXPECT_EQ(failureOf([&] { net::HttpFileInputStream s(server.url("/gone")); }),
              "Creating HttpFileInputStream failed with status: 404 URL: " + server.url("/gone"));
    // 201 is a success in HTTP, but the stream takes only 200.
    EXPECT_EQ(failureOf([&] { net::HttpFileInputStream s(server.url("/created")); }),
              "Creating HttpFileInputStream failed with status: 201 URL: " + server.url("/created"));
}

TEST_F(HttpFileInputStreamTest, OtherSchemesAreRefused) {
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1:1/x", "/etc/passwd", "bundle:///x"})
        EXPECT_FALSE(failureOf([&] { net::HttpFileInputStream s(url); }).empty()) << url;
}

TEST_F(HttpFileInputStreamTest, TheIoNameIsTheSameClass) {
    io::HttpFileInputStream stream(server.url("/doc.bin"));
    EXPECT_EQ(stream.available(), 100);
}

TEST_F(HttpFileInputStreamTest, OpenUriDownloadsHttpUrisOnceRegistered) {
    net::registerHttpSchemes();
    net::registerHttpSchemes();  // twice is harmless
    // The smart pointer takes over the stream that the registered opener allocated with new.
    lang::Ptr<io::InputStream> stream = io::openURI(io::URI(server.url("/doc.bin")));
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->toString(), server.url("/doc.bin"));
    EXPECT_EQ(io::readAll(*stream).size(), 100u);
    EXPECT_THROW(io::openURI(io::URI(server.url("/gone"))), net::HttpRequestException);
}
