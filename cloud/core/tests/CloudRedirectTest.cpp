// Redirects and proxies of cloud requests over real HTTP on loopback: a
// request with a body follows no redirect, a GET or DELETE only one within
// its origin, and loopback traffic never goes through a proxy of the
// environment.
#include <gtest/gtest.h>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "cloud/core/CloudNetworkAccessProxy.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/core/FormDataBody.h"
#include "cloud/core/HttpClient.h"
#include "cloud/core/Parameters.h"
#include "cloud/core/Request.h"
#include "cloud/core/TokenTransport.h"
#include "testing/HttpTestServer.h"

namespace {

using qcs::CloudServiceException;
using qcs::HttpClient;
using qcs::Request;
using testing_support::HttpAnswer;
using testing_support::HttpTestServer;

// The environment variable set for one scope, then put back.
class ScopedEnv {
public:
    // The old value is copied into a string before setenv, since the pointer from getenv may not
    // outlive a change of the variable.
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    // A variable that was not set before is removed again, not left behind as an empty one.
    ~ScopedEnv() {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* m_name;
    std::optional<std::string> m_old;
};

// Two servers on loopback stand for two origins. Both must be started before a test asks for their
// URLs or ports.
class CloudRedirectTest : public ::testing::Test {
protected:
    void SetUp() override {
        cloud.route("*", "/landed", {HttpAnswer::text("the cloud's own")});
        // Answers any method and path with success, so a redirect wrongly followed here would not
        // fail by itself; the request count gives it away.
        elsewhere.route("*", "*", {HttpAnswer::text("{\"refreshToken\":\"theirs\"}")});
        cloud.start();
        elsewhere.start();
    }

    HttpClient client{std::make_unique<qcs::CloudNetworkAccessProxy>()};
    HttpTestServer cloud;
    HttpTestServer elsewhere;
};

TEST_F(CloudRedirectTest, ABodyFollowsNoRedirectAndAnotherOriginGetsNothing) {
    struct Case {
        const char* name;
        int method;
        int status;
        std::string target;  // "" for the cloud's own /landed
        bool followed;
    };
    // The same server and port under another host name. It counts as another origin, although it
    // would reach the very same /landed.
    const std::string otherHost = "http://localhost:" + std::to_string(cloud.port()) + "/landed";
    const Case cases[] = {
        {"POST 307 elsewhere", HttpClient::POST, 307, elsewhere.url("/sessions"), false},
        {"POST 308 elsewhere", HttpClient::POST, 308, elsewhere.url("/sessions"), false},
        {"PUT 307 elsewhere", HttpClient::PUT, 307, elsewhere.url("/sessions"), false},
        {"POST 302 elsewhere", HttpClient::POST, 302, elsewhere.url("/sessions"), false},
        {"POST 307 on its origin", HttpClient::POST, 307, "", false},
        {"POST 303 on its origin", HttpClient::POST, 303, "", false},
        {"GET 302 elsewhere", HttpClient::GET, 302, elsewhere.url("/profile"), false},
        {"GET 307 to another name of the host", HttpClient::GET, 307, otherHost, false},
        {"DELETE 307 elsewhere", HttpClient::DELETE, 307, elsewhere.url("/state"), false},
        {"GET 302 on its origin", HttpClient::GET, 302, "", true},
        {"DELETE 308 on its origin", HttpClient::DELETE, 308, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both journals start empty for each case, so the counts below belong to that case alone.
        cloud.clearJournal();
        elsewhere.clearJournal();
        const std::string target = c.target.empty() ? cloud.url("/landed") : c.target;
        cloud.route("*", "/start", {HttpAnswer::redirect(target, c.status)});
        Request request(cloud.url("/start"));
        request.addHeader("X-Access-Token: secret-token");
        // GET and DELETE get the form too, yet are expected to follow within their origin: a body
        // set on the request does not hold these methods back, only the method decides.
        request.setBody(qcs::FormDataBody(qcs::ParameterList{{"password", "hunter2"}}));
        std::string failure;
        // Stays 0 when execute throws, just as failure stays empty when it does not.
        int status = 0;
        try {
            status = client.execute(c.method, request, HttpClient::ProgressFunction(), HttpClient::WriteFunction())
                         .status;
        } catch (const CloudServiceException& e) {
            failure = e.what();
            // A refused redirect carries -1 and not the 3xx status the server sent.
            EXPECT_EQ(e.getErrorCode(), -1);
        }
        // Holds for followed cases as well: none of them leaves the cloud's origin.
        EXPECT_EQ(elsewhere.requestCount(), 0u);
        if (c.followed) {
            EXPECT_EQ(status, 200);
            EXPECT_EQ(cloud.journal().back().path, "/landed");
            // The second hop carries the token again, which is why the origin must be the same
            // before a redirect is followed.
            EXPECT_EQ(cloud.journal().back().header("X-Access-Token"), "secret-token");
        } else {
            // The message names the full target, so for the cases on the cloud's own origin it
            // holds the /landed URL computed above.
            EXPECT_EQ(failure, "HTTP Exception: Refusing the redirect to " + target);
            ASSERT_EQ(cloud.requestCount(), 1u) << "the redirect is not followed";
        }
    }
}

// The rule by itself, without a server. Scheme, host and port must all match: a missing https port
// equals 443 but not 8443, and CLOUD.test equals cloud.test. The host is compared whole, so
// cloud.test.evil fails although it begins with the right name. With a body even the same origin
// is refused, and so is any pair where one side is not a URL.
TEST(CloudRedirectRuleTest, EachHopPassesTheFirstHopsCredentialCheck) {
    struct Case {
        const char* from;
        const char* to;
        bool body;
        bool allowed;
    } cases[] = {
        {"https://cloud.test/a", "https://cloud.test/b", false, true},
        {"https://cloud.test/a", "https://cloud.test:443/b", false, true},
        {"https://cloud.test/a", "http://cloud.test/b", false, false},
        {"https://cloud.test/a", "https://CLOUD.test/b", false, true},
        {"https://cloud.test/a", "https://cloud.test.evil/b", false, false},
        {"https://cloud.test/a", "https://cloud.test:8443/b", false, false},
        {"https://cloud.test/a", "https://cloud.test/b", true, false},
        {"http://127.0.0.1:8080/a", "http://127.0.0.1:8080/b", false, true},
        {"http://127.0.0.1:8080/a", "http://127.0.0.2:8080/b", false, false},
        {"https://cloud.test/a", "not a url", false, false},
        {"not a url", "https://cloud.test/b", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qcs::mayFollowRedirect(c.from, c.to, c.body), c.allowed) << c.from << " -> " << c.to;
}

TEST_F(CloudRedirectTest, LoopbackRequestsGoDirectWhateverTheProxySettings) {
    // The "proxy" is a server of its own: whatever reaches it went through it.
    HttpTestServer proxy;
    // Also answers with 200, so only the body and the request counts tell a direct answer from one
    // that came this way.
    proxy.route("*", "*", {HttpAnswer::text("via the proxy")});
    proxy.start();
    // The three variables are put back in reverse order at the end of the test, also when an
    // assertion leaves it early.
    ScopedEnv http("http_proxy", proxy.url("/"));
    ScopedEnv all("ALL_PROXY", proxy.url("/"));
    // Replaces whatever the machine has in no_proxy, so that an exemption found there cannot be
    // what keeps these requests direct.
    ScopedEnv noProxy("no_proxy", "");
    // Both spellings of loopback are tried, since a check for just one of them would send the
    // other to the proxy.
    for (const std::string& address : {cloud.url("/landed"),
                                       "http://localhost:" + std::to_string(cloud.port()) + "/landed"}) {
        SCOPED_TRACE(address);
        Request request(address);
        request.addHeader("X-Access-Token: secret-token");
        const net::HttpResponse answer = client.get(request);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, "the cloud's own");
    }
    EXPECT_EQ(proxy.requestCount(), 0u);
    // One request for each of the two addresses.
    EXPECT_EQ(cloud.requestCount(), 2u);
}

}  // namespace
