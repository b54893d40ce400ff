// What HttpClient does around the transfer, seen through a proxy that
// records its calls or fails as told (the transfers themselves are tested
// against the local cloud).
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>

#include "cloud/core/CloudEvents.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/core/HttpClient.h"
#include "cloud/core/NetworkAccessProxy.h"
#include "cloud/core/Request.h"
#include "engine/lang/event/Events.h"
#include "engine/net/HttpRequestException.h"

namespace {

using qcs::HttpClient;
using qcs::Request;

// Each operation funnels into answer(), which notes the call and then throws or returns a fixed
// response. The fields hold only the latest call, so a test has to check them before it makes the
// next one.
class FakeProxy : public qcs::NetworkAccessProxy {
public:
    enum Failure { NONE, HTTP, STANDARD, OTHER };

    net::HttpResponse get(const std::string& url, const std::set<std::string>&, int timeout) override {
        return answer("get", url, timeout);
    }
    net::HttpResponse get(const std::string& url, const std::set<std::string>&, int timeout,
                          const ProgressFunction&, const WriteFunction&) override {
        return answer("get with callbacks", url, timeout);
    }
    net::HttpResponse post(const std::string& url, const std::string&, const std::set<std::string>&,
                           int timeout) override {
        return answer("post", url, timeout);
    }
    net::HttpResponse del(const std::string& url, const std::set<std::string>&, int timeout) override {
        return answer("del", url, timeout);
    }

    // Stays in force until a test changes it; the proxy never resets it after a throw.
    Failure failure = NONE;
    std::string operation, url;
    // No row of the time-out test expects -1, so a request that never reached the proxy cannot
    // pass for a correct one.
    int timeout = -1;

private:
    net::HttpResponse answer(const char* op, const std::string& u, int t) {
        // Noted before the switch, so that a call that throws leaves its trace too.
        operation = op;
        url = u;
        timeout = t;
        switch (failure) {
            case HTTP:
                throw net::HttpRequestException(lang::Format("Malformed header {0}", "X"));
            case STANDARD:
                throw std::length_error("too long");
            case OTHER:
                // An int does not derive from std::exception, so only a catch-all in the client
                // can turn it into "Unknown exception".
                throw 42;
            default:
                break;
        }
        net::HttpResponse response;
        // An error status together with a value in every field that the test compares: a client
        // that threw on 503 or dropped a field would be noticed.
        response.status = 503;
        response.body = "busy";
        response.url = u;
        response.headers = {"Retry-After: 1"};
        response.cookies = {"c"};
        return response;
    }
};

class HttpClientConversionTest : public ::testing::Test {
protected:
    // The client's unique_ptr owns the proxy; this raw pointer only lets tests steer and read it.
    // It must stay declared above client, because members are initialized in declaration order and
    // client's initializer reads it.
    FakeProxy* proxy = new FakeProxy();
    HttpClient client{std::unique_ptr<qcs::NetworkAccessProxy>(proxy)};
};

TEST_F(HttpClientConversionTest, FailuresBecomeCloudFailures) {
    struct Case {
        FakeProxy::Failure failure;
        const char* message;
    } cases[] = {
        {FakeProxy::HTTP, "HTTP Exception: Malformed header X"},
        {FakeProxy::STANDARD, "Standard exception: too long"},
        {FakeProxy::OTHER, "Unknown exception"},
    };
    for (const Case& c : cases) {
        proxy->failure = c.failure;
        try {
            client.get(Request("http://h/x"));
            // Reached only if get() returns. An exception of another type is not caught below and
            // fails the test by itself.
            ADD_FAILURE() << c.message;
        } catch (const qcs::CloudServiceException& e) {
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_EQ(e.getErrorCode(), -1);
        }
    }
}

TEST_F(HttpClientConversionTest, AnAnswerOfAnyStatusIsReturnedWhole) {
    const net::HttpResponse response = client.post(Request("http://h/x"), 0);
    EXPECT_EQ(response.status, 503);
    EXPECT_EQ(response.body, "busy");
    // The proxy echoes the URL it was given, so this also shows that a request without parameters
    // gets no trailing "?".
    EXPECT_EQ(response.url, "http://h/x");
    EXPECT_EQ(response.headers, std::vector<std::string>{"Retry-After: 1"});
    EXPECT_EQ(response.cookies, std::vector<std::string>{"c"});
}

TEST_F(HttpClientConversionTest, TimeoutOfTheRequestOrTheDefault) {
    // Only an own time-out of 0 means "not set" and falls back to the default: {7, 0} sends 7,
    // while {7, -3} sends -3 unchanged. A default of -1 is stored as 30000, which is why {-1, 0}
    // sends 30000.
    struct Case {
        int setDefault;  // 0: never set
        int own;
        int sent;
    } cases[] = {{0, 0, 0}, {0, 5000, 5000}, {-1, 0, 30000}, {30000, 5000, 5000}, {7, 0, 7}, {7, -3, -3}};
    for (const Case& c : cases) {
        // Each row needs a new client, since a default once set cannot go back to the initial 0:
        // setting 0 stores 30000. The client owns the proxy, so the pointer is good until the end
        // of the iteration.
        auto* recording = new FakeProxy();
        HttpClient fresh{std::unique_ptr<qcs::NetworkAccessProxy>(recording)};
        if (c.setDefault) fresh.setDefaultTimeout(c.setDefault);
        Request request("http://h/x");
        request.setTimeout(c.own);
        fresh.get(request);
        // The proxy leaves the HTTP layer's own time-out for 0 or less.
        EXPECT_EQ(recording->timeout, c.sent) << c.setDefault << " " << c.own;
    }
}

TEST_F(HttpClientConversionTest, MethodsPickTheirOperation) {
    struct Case {
        int method;
        bool callbacks;
        const char* operation;
    } cases[] = {
        {HttpClient::GET, false, "get"},    {HttpClient::GET, true, "get with callbacks"},
        {HttpClient::POST, false, "post"},  {HttpClient::PUT, false, "post"},
        {HttpClient::DELETE, false, "del"},
    };
    auto progress = [](double, double, double, double) { return true; };
    for (const Case& c : cases) {
        Request request("http://h/x");
        request.addParameter({"a", "1"});
        // The plus turns the captureless lambda into a plain function pointer, from which
        // ProgressFunction is built. An empty ProgressFunction selects the overload without
        // callbacks.
        client.execute(c.method, request,
                       c.callbacks ? HttpClient::ProgressFunction(+progress) : HttpClient::ProgressFunction(),
                       {});
        EXPECT_EQ(proxy->operation, c.operation) << c.method;
        // The parameter goes into the URL for all four methods, POST and PUT included.
        EXPECT_EQ(proxy->url, "http://h/x?a=1");
    }
    // A number that is none of the client's methods is refused with an exception and not treated
    // as a GET.
    EXPECT_THROW(client.execute(9, Request("http://h/x"), {}, {}), qcs::CloudServiceException);
}

TEST(CloudEventsTest, ActivationEventsAreTwoChannels) {
    EXPECT_NE(qcs::APPLICATION_ACTIVATED.getId(), qcs::APPLICATION_DEACTIVATED.getId());
    // Declared before the listeners, which capture them by reference, so the counters outlive
    // both.
    int activated = 0, deactivated = 0;
    auto a = lang::event::listen(qcs::APPLICATION_ACTIVATED, [&] { ++activated; });
    auto d = lang::event::listen(qcs::APPLICATION_DEACTIVATED, [&] { ++deactivated; });
    lang::event::call(qcs::APPLICATION_ACTIVATED);
    EXPECT_EQ(activated, 1);
    EXPECT_EQ(deactivated, 0);
}

}  // namespace
