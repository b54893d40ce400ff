// The login flow against the local cloud over real HTTP: the account
// requests go out through the client's authenticated HTTP path, and what the
// cloud answers (scripted per route) decides the views and field errors.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "cloud/core/AuthenticatedHttpClient.h"
#include "cloud/core/CloudNetworkAccessProxy.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/core/FormDataBody.h"
#include "cloud/core/HalvernRequest.h"
#include "cloud/core/HttpClient.h"
#include "cloud/loginui/HalvernLoginUI.h"
#include "cloud/loginui/tests/LoginFlowFixture.h"
#include "engine/util/JSON.h"
#include "testing/EventPump.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/TestIdentity.h"

namespace {

using namespace std::chrono_literals;
using namespace loginui_test;
using localcloud::ScriptedAnswer;
using qcs::HalvernLoginUI;
using Calls = std::vector<std::string>;

// The flow's account requests as form posts to the identity service.
class HttpLoginServices : public qcs::LoginServices {
public:
    // One HTTP client serves all requests of these services; the time-out is in milliseconds and
    // can be changed between requests.
    HttpLoginServices(std::shared_ptr<localcloud::TestIdentity> identity, int timeoutMs)
        : m_identity(std::move(identity)),
          m_client(std::make_shared<qcs::HttpClient>(std::make_unique<qcs::CloudNetworkAccessProxy>())),
          m_timeout(timeoutMs) {}

    qcs::Tokens login(const std::string& email, const std::string& password) override {
        return tokens(post("plid/login", {{"email", email}, {"password", password}}));
    }
    qcs::Tokens registerAccount(const std::string& email, const std::string& password, const std::string& birthday,
                                const std::string& gender, const std::string& locale) override {
        // Registration sends the locale; the guest upgrade below has no such field.
        return tokens(post("plid/register", {{"email", email},
                                             {"password", password},
                                             {"birthday", birthday},
                                             {"locale", locale},
                                             {"gender", gender}}));
    }
    qcs::Tokens upgradeGuest(const std::string& email, const std::string& password, const std::string& birthday,
                             const std::string& gender) override {
        return tokens(post("guest/upgrade",
                           {{"email", email}, {"password", password}, {"birthday", birthday}, {"gender", gender}}));
    }
    // These answers are fixed and send nothing, so in these tests the journal and the scripts
    // concern the account requests alone.
    bool requestNewPassword(const std::string&, const std::string&) override { return false; }
    int validateEmail(const std::string&) override { return 0; }
    int validatePassword(const std::string& p) override { return p.empty() ? 2 : p.size() < 8 ? 1 : 0; }
    std::string profileAccountId() override { return ""; }
    std::string profileEmail() override { return ""; }
    // Takes effect with the next post(), which copies the value into its request.
    void setTimeout(int ms) { m_timeout = ms; }

private:
    // Sends one form and returns the body. Nothing is caught here: whatever the client throws for
    // a refused or broken request goes on to the flow, which chooses the view from it.
    std::string post(const std::string& path, const qcs::ParameterList& form) {
        qcs::HalvernRequest request("identity", "3.0", path);
        request.setBody(qcs::FormDataBody(form));
        request.setTimeout(m_timeout);
        return qcs::AuthenticatedHttpClient(m_client.get()).post(m_identity.get(), request, 0, 0).body;
    }
    // Both the parsing and the reading of the tokens are inside the try, so a cut body and a body
    // without the expected fields end alike, as a CloudServiceException with code -4. The flow
    // then meets one kind of failure for the server's refusals and for unreadable answers.
    static qcs::Tokens tokens(const std::string& body) {
        try {
            util::JSON json;
            json.parse(body);
            return qcs::Tokens(json);
        } catch (const std::exception& e) {
            throw qcs::CloudServiceException(std::string("Unreadable answer: ") + e.what(), -4);
        }
    }

    std::shared_ptr<localcloud::TestIdentity> m_identity;
    std::shared_ptr<qcs::HttpClient> m_client;
    // Atomic, since the test changes it while requests may be read on another thread.
    std::atomic<int> m_timeout;
};

// The access token "acc-1" is what the success callback is expected to deliver.
const char* const SESSION = R"({"segments":[3],"userAuth":{"accessToken":"acc-1","refreshToken":"ref-1",
                                "expiresIn":3600}})";

// The flow is declared last and so is destroyed first, while the lists and services its callbacks
// refer to are still there.
class LoginFlowOnCloudTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Whether registration is allowed is static and outlasts a flow; an answer of 451 turns it
        // off. It is allowed again both before and after each test.
        HalvernLoginUI::allowRegistrationForTests();
        // Started before the identity is made, which asks for the cloud's address.
        cloud.start();
        // The function issues a new access token from the local cloud whenever the identity asks
        // for one, so the cloud can recognise what the requests carry.
        identity = std::make_shared<localcloud::TestIdentity>(
            cloud.address(), "app1", [this] { return cloud.tokens().issue("access", "dev1", 0, 3600s).value; });
        services = std::make_shared<HttpLoginServices>(identity, 30000);
        // Wires the flow to the fixture: successes collect access tokens, the provider writes to
        // calls, and the date is fixed so that the outcome does not hang on the day the tests run.
        flow = std::make_unique<HalvernLoginUI>(
            services, [this](const qcs::Tokens& t) { successes.push_back(t.accessToken); }, [] {}, qcs::SignIn,
            [this](qcs::HalvernViewEventListener& l) { return std::make_unique<RecordingProvider>(l, calls); },
            [] { return HalvernLoginUI::Date{2024, 3, 15}; });
    }
    void TearDown() override {
        // The flow goes first; the frames pumped after it let callbacks that are still queued run
        // while the fixture's members exist.
        flow.reset();
        testing_support::pumpFrames(2);
        HalvernLoginUI::allowRegistrationForTests();
    }
    // What the provider heard after the progress view.
    Calls after(size_t n) {
        // Waits for n calls besides the progress view, then drops that first one. For {"show 0",
        // "error 18 3"} n is 2 and three calls are awaited. If they do not come, the expectation
        // fails and whatever did arrive is returned; the check for an empty list keeps begin() + 1
        // from going past its end.
        EXPECT_TRUE(testing_support::pumpUntil([&] { return calls.size() >= n + 1; }));
        return calls.empty() ? Calls{} : Calls(calls.begin() + 1, calls.end());
    }
    // Clears the list after showing the view, so that the next entry recorded is the answer to the
    // action under test.
    void at(qcs::LoginView view) {
        flow->showView(view);
        calls.clear();
    }

    localcloud::LocalCloud cloud;
    std::shared_ptr<localcloud::TestIdentity> identity;
    std::shared_ptr<HttpLoginServices> services;
    Calls calls;
    std::vector<std::string> successes;
    std::unique_ptr<HalvernLoginUI> flow;
};

// Each row scripts what the cloud does and lists the provider calls that must follow. The row with
// two 401 answers makes sure that a repeated request is refused as well.
TEST_F(LoginFlowOnCloudTest, LoginAnswers) {
    struct Case {
        const char* what;
        std::vector<ScriptedAnswer> answers;
        Calls calls;
        int timeoutMs = 30000;  // only the answer held past it meets a short one
    } cases[] = {
        {"200", {ScriptedAnswer::code(200, SESSION)}, {"hide"}},
        {"404", {ScriptedAnswer::code(404, R"({"error":"no account"})")}, {"show 0", "error 18 3"}},
        {"412", {ScriptedAnswer::code(412, R"({"error":"not verified"})")}, {"show 14"}},
        {"503", {ScriptedAnswer::code(503)}, {"show 0", "error 19 6"}},
        {"401 twice", {ScriptedAnswer::code(401), ScriptedAnswer::code(401)}, {"show 0", "error 19 6"}},
        {"cut", {ScriptedAnswer::cutConnection()}, {"show 13"}},
        {"past the time-out", {ScriptedAnswer::slow(5s)}, {"show 13"}, 1000},
        {"bad body", {ScriptedAnswer::code(200, "{\"segments\": [")}, {"show 0", "error 19 6"}},
    };
    for (auto& c : cases) {
        // All rows share one flow and one cloud, so unused answers, journal and successes of the
        // row before are dropped first.
        cloud.clearScripts();
        cloud.clearJournal();
        successes.clear();
        cloud.script("POST", "/identity/3.0/plid/login", c.answers);
        // The slow row answers after 5 s against a limit of 1 s; the other rows keep 30 s so that
        // a busy machine does not turn them into time-outs.
        services->setTimeout(c.timeoutMs);
        at(qcs::SignIn);
        flow->handleLogin("a@b.org", "password1");
        EXPECT_EQ(after(c.calls.size()), c.calls) << c.what;
        // A token may be delivered only in the row that ends by hiding the views; in the others
        // the list must stay empty.
        EXPECT_EQ(successes, c.calls[0] == "hide" ? std::vector<std::string>{"acc-1"} : std::vector<std::string>{})
            << c.what;
    }
    // The journal is cleared for every row, so this holds the request of the last one.
    const auto sent = cloud.journal("/identity/3.0/plid/login");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].formParam("email"), "a@b.org");
    EXPECT_EQ(sent[0].formParam("password"), "password1");
}

TEST_F(LoginFlowOnCloudTest, LoginWithTheCloudDown) {
    // Stopped after SetUp has taken the address, so the request goes to an address where nothing
    // answers any more.
    cloud.stop();
    at(qcs::SignIn);
    flow->handleLogin("a@b.org", "password1");
    // Waiting for the view comes first: the error code is read only once the failure has arrived.
    EXPECT_EQ(after(1), (Calls{"show 13"}));
    EXPECT_EQ(flow->loginError(), -1);
}

// The 451 row stands last because it turns registration off for good, and the check after the loop
// relies on that state.
TEST_F(LoginFlowOnCloudTest, RegistrationAnswers) {
    struct Case {
        int status;
        Calls calls;
        bool allowedAfter;
    } cases[] = {
        {200, {"show 5"}, true},
        {400, {"show 3", "error 16 1"}, true},
        {412, {"show 3", "error 16 2"}, true},
        {451, {"show 6"}, false},
    };
    for (const Case& c : cases) {
        cloud.clearJournal();
        // The refusals carry a session body too, so a result that followed the body instead of the
        // status would show.
        cloud.script("POST", "/identity/3.0/plid/register", {ScriptedAnswer::code(c.status, SESSION)});
        at(qcs::Register2);
        // The numbers are day, month, year: 7, 5, 1990 must be sent as "1990-5-7", without leading
        // zeros.
        flow->handleRegister("n@x.org", "password1", 7, 5, 1990, "female");
        EXPECT_EQ(after(c.calls.size()), c.calls) << c.status;
        EXPECT_EQ(HalvernLoginUI::isRegistrationAllowed(), c.allowedAfter) << c.status;
        const auto sent = cloud.journal("/identity/3.0/plid/register");
        // Exactly one request per row: a refused registration is not sent again.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].formParam("birthday"), "1990-5-7");
        EXPECT_EQ(sent[0].formParam("gender"), "female");
    }
    // The result is read at once without pumping frames, so the link must switch the view within
    // this call.
    flow->handleButtonPressed(qcs::HalvernViewEventListener::RegisterLink);
    EXPECT_EQ(calls.back(), "show 6") << "no registration after 451";
}

}  // namespace
