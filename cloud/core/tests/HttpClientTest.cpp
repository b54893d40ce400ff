/*
 * Runs HttpClient over the real network proxy against a LocalCloud that the fixture starts anew
 * for each test, so scripts and journals never carry over. A test queues answers for a method and
 * path, sends requests, and then checks what the client returned and what the cloud's journal says
 * arrived. Paths without a script answer 404, which several tests take as proof of a completed
 * exchange. Expected failures go through outcome(), which turns the exception into plain values to
 * compare.
 */
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cloud/core/CloudNetworkAccessProxy.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/core/HttpClient.h"
#include "cloud/core/HttpDataWriter.h"
#include "cloud/core/ProtoBufBody.h"
#include "cloud/core/Request.h"
#include "engine/io/ByteArrayOutputStream.h"
#include "engine/io/IOException.h"
#include "testing/LogCapture.h"
#include "testing/cloud/LocalCloud.h"

namespace {

using namespace std::chrono_literals;
using localcloud::LocalCloud;
using localcloud::ScriptedAnswer;
using qcs::CloudServiceException;
using qcs::HttpClient;
using qcs::Request;

// The failure's code and message, or code 0 when the call answered.
struct Outcome {
    int code = 0;
    std::string message;
    int status = 0;
};

// Takes any callable whose result has a status. Only CloudServiceException is caught: another type
// escapes and fails the test, so the helper also checks that failures are converted. On failure
// status stays 0.
template <class Call>
Outcome outcome(Call call) {
    Outcome o;
    try {
        o.status = call().status;
    } catch (const CloudServiceException& e) {
        o.code = e.getErrorCode();
        o.message = e.what();
    }
    return o;
}

class HttpClientTest : public ::testing::Test {
protected:
    // The address is asked for only once the cloud runs, so url() belongs in test bodies, which
    // run after SetUp.
    void SetUp() override { cloud.start(); }

    std::string url(const std::string& path) const { return cloud.address() + path; }

    // A client of its own, so that its default time-out leaves the process's alone.
    HttpClient client{std::make_unique<qcs::CloudNetworkAccessProxy>()};
    LocalCloud cloud;
};

TEST_F(HttpClientTest, InstanceIsOneClientForTheProcess) {
    // Compares two calls, so an instance() that made a new client each time would fail here.
    EXPECT_EQ(HttpClient::instance(), HttpClient::instance());
    EXPECT_NE(HttpClient::instance(), nullptr);
}

TEST_F(HttpClientTest, PercentEncodedQueryArrivesAsSent) {
    Request request(url("/plain/1.0/q"));
    request.addParameter({"a b", "x&y"});
    request.addParameter({"k", ""});
    // The name is one character in two UTF-8 bytes, each escaped by itself as %C3%BC. The value
    // consists of characters with a meaning in URLs; the percent sign must become %25, or the
    // receiver would decode it as the start of an escape.
    request.addParameter({"\xC3\xBC", "%/+="});
    request.addParameter({"a b", "2"});
    // Any status is an answer at this level: 404 from the cloud, no exception.
    EXPECT_EQ(client.get(request).status, 404);
    const auto journal = cloud.journal();
    // Has to stop the test on failure, because the lines below index the first entry.
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].path, "/plain/1.0/q");
    // The raw query pins the encoding: a space is %20 and not "+", an empty value keeps its "=",
    // and the repeated name "a b" is sent twice in the order added. The pairs below check that it
    // decodes back to the same input.
    EXPECT_EQ(journal[0].query, "a%20b=x%26y&k=&%C3%BC=%25%2F%2B%3D&a%20b=2");
    EXPECT_EQ(journal[0].queryPairs, (std::vector<std::pair<std::string, std::string>>{
                                         {"a b", "x&y"}, {"k", ""}, {"\xC3\xBC", "%/+="}, {"a b", "2"}}));
}

TEST_F(HttpClientTest, MethodsAndBodies) {
    // Each row's request carries the same body, but only POST and PUT send it; GET and DELETE must
    // arrive with an empty one. PUT goes over the wire as POST.
    struct Case {
        int method;
        const char* sent;
        const char* body;
    } cases[] = {
        {HttpClient::GET, "GET", ""},
        {HttpClient::POST, "POST", "payload"},
        {HttpClient::PUT, "POST", "payload"},
        {HttpClient::DELETE, "DELETE", ""},
    };
    for (const Case& c : cases) {
        // Without this the first entry would still be the previous row's request.
        cloud.clearJournal();
        Request request(url("/plain/m"));
        request.addParameter({"p", "1"});
        request.addHeader("X-Custom: v");
        request.setBody(qcs::ProtoBufBody("payload"));
        client.execute(c.method, request, {}, {});
        const auto journal = cloud.journal();
        ASSERT_EQ(journal.size(), 1u) << c.method;
        EXPECT_EQ(journal[0].method, c.sent) << c.method;
        EXPECT_EQ(journal[0].query, "p=1") << c.method;
        EXPECT_EQ(journal[0].body, c.body) << c.method;
        EXPECT_EQ(journal[0].header("X-Custom"), "v") << c.method;
    }
    cloud.clearJournal();
    // A non-zero second argument does not change the method on the wire either.
    client.post(Request(url("/plain/put")), 1);
    EXPECT_EQ(cloud.journal().at(0).method, "POST");
}

TEST_F(HttpClientTest, DefaultTimeout) {
    EXPECT_EQ(client.getDefaultTimeout(), 0);
    // Zero and negative values are replaced by 30000, so the initial 0 can be read only until the
    // first set.
    for (int value : {0, -7}) {
        client.setDefaultTimeout(value);
        EXPECT_EQ(client.getDefaultTimeout(), 30000) << value;
    }
    client.setDefaultTimeout(1234);
    EXPECT_EQ(client.getDefaultTimeout(), 1234);
}

// A handler slower than the time-out: the call fails by its time-out (the
// handler would answer only when the cloud stops).
TEST_F(HttpClientTest, SlowAnswerFailsByTheTimeout) {
    // Scripted answers are used up one per request, so there is one for each of the two calls
    // below.
    cloud.script("GET", "/plain/slow", {ScriptedAnswer::slow(10min), ScriptedAnswer::slow(10min)});
    Request own(url("/plain/slow"));
    own.setTimeout(300);
    const Outcome byRequest = outcome([&] { return client.get(own); });
    EXPECT_EQ(byRequest.code, -1);
    EXPECT_EQ(byRequest.message, "HTTP Exception: HTTP request did timeout");

    client.setDefaultTimeout(300);
    // This request sets no time-out of its own, so the default of 300 applies.
    const Outcome byDefault = outcome([&] { return client.get(Request(url("/plain/slow"))); });
    EXPECT_EQ(byDefault.code, -1);
    EXPECT_EQ(byDefault.message, "HTTP Exception: HTTP request did timeout");
}

// A request's own time-out wins over the default, which would end the call.
TEST_F(HttpClientTest, OwnTimeoutWinsOverTheDefault) {
    client.setDefaultTimeout(1);
    // The delay lies far above the default of 1 and far below the request's 60000, so only the
    // request's own value lets the call finish. The scripted answer only delays; what follows is
    // the usual 404.
    cloud.script("GET", "/plain/late", {ScriptedAnswer::slow(300ms)});
    Request request(url("/plain/late"));
    request.setTimeout(60000);
    EXPECT_EQ(client.get(request).status, 404);
}

TEST_F(HttpClientTest, TransportFailuresBecomeCodeMinusOne) {
    // Started only to obtain an address with a real port, then stopped so that nothing listens
    // there any more.
    LocalCloud closed;
    closed.start();
    const std::string closedUrl = closed.address() + "/plain/x";
    closed.stop();
    cloud.script("GET", "/plain/cut", {ScriptedAnswer::cutConnection()});

    struct Case {
        const char* name;
        Request request;
        const char* prefix;
    } cases[] = {
        {"closed port", Request(closedUrl), "HTTP Exception: "},
        {"cut connection", Request(url("/plain/cut")), "HTTP Exception: "},
        {"scheme not spoken", Request("ftp://127.0.0.1/x"), "HTTP Exception: "},
    };
    // Kept out of the table because its whole message is compared. For the others only the prefix
    // is checked, as the rest of the text depends on the transport.
    Request malformed(url("/plain/x"));
    malformed.addHeader("NoColon");
    for (const Case& c : cases) {
        const Outcome o = outcome([&] { return client.get(c.request); });
        EXPECT_EQ(o.code, -1) << c.name;
        // With a start position of 0, rfind can match only at the beginning: 0 means the message
        // starts with the prefix, anything else is npos.
        EXPECT_EQ(o.message.rfind(c.prefix, 0), 0u) << c.name << ": " << o.message;
    }
    const Outcome bad = outcome([&] { return client.get(malformed); });
    EXPECT_EQ(bad.code, -1);
    EXPECT_EQ(bad.message, "HTTP Exception: Malformed header without a colon");
}

TEST_F(HttpClientTest, AnswersCollectedInMemoryHaveASizeCap) {
    HttpClient capped(std::make_unique<qcs::CloudNetworkAccessProxy>(1024));
    // Two answers on either side of the cap of 1024: exactly 1024 bytes pass, 1025 fail.
    cloud.script("GET", "/plain/big",
                 {ScriptedAnswer::code(200, std::string(1024, 'a')),
                  ScriptedAnswer::code(200, std::string(1025, 'a'))});
    EXPECT_EQ(capped.get(Request(url("/plain/big"))).body.size(), 1024u);
    const Outcome over = outcome([&] { return capped.get(Request(url("/plain/big"))); });
    EXPECT_EQ(over.code, -1);
    EXPECT_EQ(over.message.rfind("HTTP Exception: ", 0), 0u) << over.message;
    // The proxy's public limit must be at least 16 * 2^20 = 16777216 bytes.
    EXPECT_GE(qcs::CloudNetworkAccessProxy::MAX_ANSWER_BYTES, uint64_t(16) << 20);

    // A download that goes to a write function is not held in memory, so not capped.
    cloud.script("GET", "/plain/file", {ScriptedAnswer::code(200, std::string(5000, 'f'))});
    qcs::HttpDataWriter writer;
    writer.stream = new io::ByteArrayOutputStream();
    EXPECT_EQ(capped
                  .get(Request(url("/plain/file")), {},
                       HttpClient::WriteFunction(&writer, &qcs::HttpDataWriter::writeFunc))
                  .status,
              200);
    // 5000 bytes came through the same client that refused 1025 in memory.
    EXPECT_EQ(writer.bytesWritten, 5000u);
}

// A stream that refuses every write.
class BrokenStream : public io::OutputStream {
public:
    void write(const void*, int) override { throw io::IOException(lang::Format("disk full")); }
};

TEST_F(HttpClientTest, DownloadGoesToTheWriter) {
    ScriptedAnswer chunked = ScriptedAnswer::code(200);
    // Three pieces of very different size, 5000 + 2 + 70000 = 75002 bytes, must reach the writer
    // in order and without gaps. The answer is queued twice, for the working writer and for the
    // broken one.
    chunked.chunks = {std::string(5000, 'x'), "yz", std::string(70000, 'w')};
    cloud.script("GET", "/files/a", {chunked, chunked});

    qcs::HttpDataWriter writer;
    // A pointer of the test's own, so that the collected bytes can be read after the download.
    lang::Ptr<io::ByteArrayOutputStream> bytes(new io::ByteArrayOutputStream());
    writer.stream = bytes;
    const net::HttpResponse response = client.get(
        Request(url("/files/a")), {}, HttpClient::WriteFunction(&writer, &qcs::HttpDataWriter::writeFunc));
    EXPECT_EQ(response.status, 200);
    // Bytes handed to the write function are not also collected in the response.
    EXPECT_EQ(response.body, "");
    EXPECT_EQ(writer.bytesWritten, 75002u);
    const std::string got(bytes->getBuffer()->begin(), bytes->getBuffer()->end());
    EXPECT_EQ(got, std::string(5000, 'x') + "yz" + std::string(70000, 'w'));

    // Set up before the failing download, so that the writer's log line is captured.
    testing_support::LogCapture log;
    qcs::HttpDataWriter broken;
    broken.stream = new BrokenStream();
    const Outcome failed = outcome([&] {
        return client.get(Request(url("/files/a")), {},
                          HttpClient::WriteFunction(&broken, &qcs::HttpDataWriter::writeFunc));
    });
    EXPECT_EQ(failed.code, -1);
    EXPECT_EQ(failed.message.rfind("HTTP Exception: ", 0), 0u) << failed.message;
    // Only bytes that the stream accepted are counted.
    EXPECT_EQ(broken.bytesWritten, 0u);
    // The cause is looked for in the log; of the exception only the general prefix is checked.
    EXPECT_TRUE(log.contains("HttpDataWriter", 1, "Write failed: disk full"));
}

TEST_F(HttpClientTest, ManyThreadsAtOnce) {
    std::atomic<int> ok{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                // Changes the shared default while other threads are sending. Every value, 20000
                // to 20005, is long enough for a local answer, so it does not matter which one a
                // request picks up.
                client.setDefaultTimeout(20000 + t);
                Request request(url("/plain/t"));
                request.addParameter({"t", std::to_string(t)});
                if (client.get(request).status == 404) ++ok;
            }
        });
    // All threads must be done before the counts are read: 6 threads with 5 requests each make 30.
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok.load(), 30);
    // Counted on the cloud's side as well, so a request sent twice or answered without being sent
    // would show.
    EXPECT_EQ(cloud.journal().size(), 30u);
}

}  // namespace
