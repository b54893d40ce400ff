// The login flow with a recording provider, scripted account services and
// an injected date; results come back through the deferred call queue.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cloud/loginui/HalvernLoginUI.h"
#include "engine/lang/Log.h"
#include "cloud/loginui/LoginUILanguage.h"
#include "cloud/loginui/tests/LoginFlowFixture.h"
#include "engine/pf/LocaleSource.h"
#include "engine/pf/ScriptedLocaleSource.h"
#include "testing/EventPump.h"
#include "testing/LogCapture.h"

namespace {

using namespace loginui_test;
using qcs::HalvernLoginUI;
using Calls = std::vector<std::string>;

// The flow under test is wired to the fixture's own members: the provider writes into calls, the
// success and cancel callbacks fill successes and cancels, and the date comes from today. A
// typical test brings the flow to a view with at(), triggers one handler, compares what was
// recorded at once, then pumps frames until the answer from the services has been handled and
// compares again. The numbers in strings such as "show 2" are the LoginView values passed to the
// provider.
class HalvernLoginUITest : public ::testing::Test {
protected:
    // Registration permission, locale source and login language outlive a single flow, so each
    // test starts by putting them back. The "de" set here is the locale that turns up at the end
    // of register and reset requests, unless a test sets another language.
    void SetUp() override {
        HalvernLoginUI::allowRegistrationForTests();
        pf::LocaleSource::set(new pf::ScriptedLocaleSource({"de"}));
        qcs::loginui_detail::resetLoginUILanguage();
        testing_support::pumpFrames(2);  // nothing left over from another test
    }
    // The flow goes first and the queue is pumped afterwards, while the fixture still exists.
    // Posted callbacks capture this and write to successes or cancels, so one left in the queue
    // would otherwise run against a destroyed fixture.
    void TearDown() override {
        flow.reset();
        testing_support::pumpFrames(2);
        HalvernLoginUI::allowRegistrationForTests();
        pf::LocaleSource::set(nullptr);
    }

    // Building a flow shows nothing; view only sets the view it starts from. The date is read
    // through a lambda, so changing today also affects a flow that already exists.
    std::unique_ptr<HalvernLoginUI> make(int view = qcs::SignIn) {
        return std::make_unique<HalvernLoginUI>(
            services, [this](const qcs::Tokens& t) { successes.push_back(t.accessToken); }, [this] { ++cancels; },
            view,
            [this](qcs::HalvernViewEventListener& l) { return std::make_unique<RecordingProvider>(l, calls); },
            [this] { return today; });
    }
    // Shows view and forgets what that recorded.
    void at(qcs::LoginView view) {
        // An existing flow is reused, so its base view and errors carry over. Tests that need a
        // fresh one assign make() to flow before calling this.
        if (!flow) flow = make();
        flow->showView(view);
        calls.clear();
        analytics.clear();
    }
    // Waits for at least n calls, not exactly n, so tests compare the whole list afterwards to
    // catch surplus calls.
    bool pumpUntilCalls(size_t n) {
        return testing_support::pumpUntil([&] { return calls.size() >= n; });
    }

    // Shared with each flow that make() builds. A test that wants other services must replace this
    // before calling make().
    std::shared_ptr<ScriptedServices> services = std::make_shared<ScriptedServices>();
    Calls calls;
    std::vector<std::string> successes;
    int cancels = 0;
    // With this date the youngest accepted birthday is 15 March 2011; 16 March 2011 is still
    // twelve.
    HalvernLoginUI::Date today{2024, 3, 15};
    AnalyticsCapture analytics;
    // Declared last and therefore destroyed first, before the calls and services that the provider
    // and the callbacks refer to.
    std::unique_ptr<HalvernLoginUI> flow;
};

// The current view and the base view are tracked separately: help pages change only the current
// one, the progress view changes neither, and the provider is told about each view shown.
TEST_F(HalvernLoginUITest, ShowingViewsAdjustsCurrentAndBaseViewAndLogsTheirNames) {
    flow = make(qcs::Register);
    EXPECT_EQ(flow->baseView(), qcs::Register1) << "the start view Register reads as Register1";
    flow->showView(qcs::Register);
    EXPECT_EQ(flow->currentView(), qcs::Register1);
    EXPECT_EQ(flow->baseView(), qcs::Register1);
    flow->showView(qcs::Help1);
    EXPECT_EQ(flow->baseView(), qcs::Register1) << "help pages are not base views";
    flow->showView(qcs::ConnectingToNetwork);
    EXPECT_EQ(flow->currentView(), qcs::Help1) << "the progress view never becomes current";
    // A value without a name of its own still reaches the provider as "show 4"; it is only left
    // out of the analytics.
    flow->showView(qcs::LoginView(4));
    EXPECT_EQ(calls, (Calls{"show 2", "show 9", "show 12", "show 4"}));
    EXPECT_EQ(analytics.events(), (std::vector<std::string>{"IDEvent Message=Register1 Type=ShowView",
                                                             "IDEvent Message=Help1 Type=ShowView"}))
        << "no event for the progress view nor for view 4";
}

TEST_F(HalvernLoginUITest, RegistrationRefusedShowsTheFailureViewButKeepsRegister1AsBase) {
    // A birthday under 13 closes registration for the process, for every flow.
    at(qcs::Register1);
    // 2024 - 2011 gives 13, but the birthday is tomorrow, so the age is 12 and registration
    // closes.
    flow->handleRegister("", "", 16, 3, 2011, "");
    EXPECT_EQ(calls, (Calls{"show 6"}));
    EXPECT_FALSE(HalvernLoginUI::isRegistrationAllowed());
    flow = make();
    calls.clear();
    analytics.clear();
    // Both ways of asking for registration are redirected to view 6. The base view still records
    // what was asked for, so it stays Register1 while the current view is RegistrationFailure.
    for (qcs::LoginView asked : {qcs::Register, qcs::Register1}) {
        flow->showView(asked);
        EXPECT_EQ(flow->currentView(), qcs::RegistrationFailure);
        EXPECT_EQ(flow->baseView(), qcs::Register1);
    }
    EXPECT_EQ(calls, (Calls{"show 6", "show 6"}));
    EXPECT_EQ(analytics.events()[0], "IDEvent Message=RegistrationFailure Type=ShowView");
}

// The same button number means different things in different views, and an empty result means the
// press is ignored. Button 1 cancels in both views listed for it, while button 2 walks the help
// pages 9, 10, 11 and then returns to view 0.
TEST_F(HalvernLoginUITest, ButtonsByCurrentView) {
    struct Case {
        qcs::LoginView view;
        int button;
        const char* result;  // the provider's calls, "cancel" or "success"
    } cases[] = {
        {qcs::SignIn, 0, "show 9"},
        {qcs::Register1, 0, "show 9"},
        {qcs::Register2, 0, "show 2"},
        {qcs::RegistrationFailure, 0, "show 2"},
        {qcs::ForgotPassword, 0, "show 0"},
        {qcs::NoNetworkConnectivity, 0, "show 0"},
        {qcs::Help2, 0, ""},
        {qcs::Help1, 1, "cancel"},
        {qcs::SignIn, 1, "cancel"},
        {qcs::RegistrationFailure, 2, "cancel"},
        {qcs::Help1, 2, "show 10"},
        {qcs::Help2, 2, "show 11"},
        {qcs::Help3, 2, "show 0"},
        {qcs::ForgotPassword, 2, "show 0"},
        {qcs::PasswordResetEmailSent, 2, "show 0"},
        {qcs::AccountNotVerified, 2, "show 0"},
        {qcs::SignIn, 2, ""},
        {qcs::Register2, 2, ""},
        {qcs::Help3, 3, "show 2"},
        {qcs::Help3, 6, "show 7"},
        {qcs::SignIn, 4, ""},
        {qcs::SignIn, 5, ""},
        {qcs::SignIn, 99, ""},
    };
    for (const Case& c : cases) {
        // A fresh flow for each row starts from SignIn again, so a base view set by an earlier
        // row, such as Register1, cannot influence this one.
        flow = make();
        at(c.view);
        cancels = 0;
        flow->handleButtonPressed(c.button);
        std::string got;
        // The calls are joined into one string, so a button that triggered two of them would fail
        // the comparison instead of passing on its last call.
        for (const auto& call : calls) got += (got.empty() ? "" : ", ") + call;
        // Cancel is delivered through the queue, so one frame has to run before cancels can be
        // read.
        testing_support::pumpFrames(1);
        // Cancelling also records "hide"; the callback is the outcome of interest and replaces it.
        if (cancels) got = "cancel";
        EXPECT_EQ(got, c.result) << "view " << int(c.view) << " button " << c.button;
    }
}

TEST_F(HalvernLoginUITest, CancelHidesAtOnceAndTellsTheIdentityInTheNextFrame) {
    at(qcs::Help2);
    flow->handleButtonPressed(1);
    EXPECT_EQ(calls, (Calls{"hide"}));
    // The cancel path logs "Hide" with a capital letter, while confirming a registration logs
    // "Identity: hide view". The two strings differ on purpose in these tests, so changing either
    // one breaks a comparison.
    EXPECT_EQ(analytics.events(), (std::vector<std::string>{"Identity: Hide view"}));
    EXPECT_EQ(cancels, 0) << "posted, not called";
    testing_support::pumpFrames(1);
    EXPECT_EQ(cancels, 1);
}

// Back cancels from the sign-in view, the first registration step and the failure view; from the
// other views listed it returns to an earlier view.
TEST_F(HalvernLoginUITest, BackByCurrentView) {
    struct Case {
        qcs::LoginView view;
        const char* result;
    } cases[] = {
        {qcs::SignIn, "cancel"},       {qcs::Register1, "cancel"}, {qcs::RegistrationFailure, "cancel"},
        {qcs::Register2, "show 2"},    {qcs::Help3, "show 0"},     {qcs::AccountNotVerified, "show 0"},
        {qcs::ForgotPassword, "show 0"},
    };
    for (const Case& c : cases) {
        flow = make();
        at(c.view);
        cancels = 0;
        flow->handleBack();
        testing_support::pumpFrames(1);
        // Cancel takes precedence, because hiding the view leaves a "hide" in calls as well.
        const std::string got = cancels ? "cancel" : calls.empty() ? "" : calls.back();
        EXPECT_EQ(got, c.result) << int(c.view);
    }
}

TEST_F(HalvernLoginUITest, ThirteenthBirthdayTodayPassesTomorrowLocksRegistrationForTheProcess) {
    at(qcs::Register1);
    // In Register1 only the date counts. 15 March 2011 is exactly thirteen years before today, so
    // the flow moves on to view 3; the malformed address and the password are not looked at yet.
    flow->handleRegister("ignored@x", "ignored", 15, 3, 2011, "female");
    EXPECT_EQ(calls, (Calls{"show 3"}));
    EXPECT_EQ(analytics.events()[0], "IDEvent Message=setBirthDay Type=UserAction");
    EXPECT_TRUE(services->requests().empty()) << "step 1 only checks the birthday";

    at(qcs::Register1);
    // The birthday handler applies the same age check as step 1 of handleRegister, and one day too
    // young is enough to close registration.
    flow->handleBirthday(16, 3, 2011);
    EXPECT_EQ(calls, (Calls{"show 6"}));
    EXPECT_FALSE(HalvernLoginUI::isRegistrationAllowed());
    // Even an adult birthday and a new flow object end at the failure view.
    flow = make();
    at(qcs::Register1);
    EXPECT_EQ(flow->currentView(), qcs::RegistrationFailure);
    // The closed state is checked ahead of the age: someone aged 44 gets view 6 too.
    flow->handleBirthday(1, 1, 1980);
    EXPECT_EQ(calls, (Calls{"show 6"}));
}

// The age test is a static function of two dates, so no flow or view is involved. Day and month
// decide only when the year difference is exactly 13: 1 April 2011 fails on 15 March 2024, while
// 31 December 2010 passes by its year.
TEST_F(HalvernLoginUITest, AgeBoundaries) {
    struct Case {
        int day, month, year;
        bool old;
    } cases[] = {
        {15, 3, 2011, true},  {16, 3, 2011, false}, {14, 3, 2011, true}, {1, 4, 2011, false},
        {28, 2, 2011, true},  {31, 12, 2010, true}, {1, 1, 2012, false}, {15, 3, 2147483647, false},
    };
    // The last row uses the largest 32-bit int as the year. Adding 13 to it would overflow, which
    // is undefined for signed integers, whereas subtracting it from 2024 still fits.
    for (const Case& c : cases)
        EXPECT_EQ(HalvernLoginUI::isOldEnough(c.day, c.month, c.year, {2024, 3, 15}), c.old)
            << c.day << "." << c.month << "." << c.year;
    // A leap-day birthday counts from 1 March in other years.
    EXPECT_FALSE(HalvernLoginUI::isOldEnough(29, 2, 2012, {2025, 2, 28}));
    // The year difference is 13 on both dates. 28 February still lies before the 29th, giving 12;
    // 1 March lies after it, giving 13.
    EXPECT_TRUE(HalvernLoginUI::isOldEnough(29, 2, 2012, {2025, 3, 1}));
}

TEST_F(HalvernLoginUITest, LeapDaysAndInvalidDatesShowTheirFieldErrorsInOrder) {
    // The later date keeps age out of this test. In 2024 someone born on 29 February 2012 would be
    // too young and would close registration for the rows that follow; on 1 January 2040 they are
    // 27.
    today = {2040, 1, 1};
    struct Case {
        int day, month, year;
        // Errors come in the order year (14), day (12), month (13). A day that does not exist in
        // its month, such as 31 April, marks both day and month, since either could be the wrong
        // entry. 1900 is divisible by 100 but not by 400 and has no 29 February, unlike 2000.
        Calls calls;
    } cases[] = {
        {29, 2, 2000, {"show 3"}},
        {29, 2, 2012, {"show 3"}},
        {29, 2, 1900, {"error 12 7", "error 13 7"}},
        {29, 2, 2013, {"error 12 7", "error 13 7"}},
        {0, 0, 0, {"error 14 7", "error 12 7", "error 13 7"}},
        {31, 4, 1990, {"error 12 7", "error 13 7"}},
        {1, 13, 1990, {"error 12 7", "error 13 7"}},
        {5, 0, 1990, {"error 13 7"}},
        {0, 5, -3, {"error 14 7", "error 12 7"}},
    };
    for (const Case& c : cases) {
        flow = make();
        at(qcs::Register1);
        flow->handleBirthday(c.day, c.month, c.year);
        EXPECT_EQ(calls, c.calls) << c.day << "." << c.month << "." << c.year;
        // A single recorded call is not proof of success, as month 0 also yields just one error,
        // so the call itself is compared too. Only an accepted date leaves Register1.
        EXPECT_EQ(flow->currentView(), c.calls.size() == 1 && c.calls[0] == "show 3" ? qcs::Register2
                                                                                       : qcs::Register1);
    }
    EXPECT_TRUE(HalvernLoginUI::isRegistrationAllowed()) << "an invalid date decides nothing";
}

TEST_F(HalvernLoginUITest, LoginSuccessHidesAndHandsTheTokensOver) {
    at(qcs::SignIn);
    flow->handleLogin("a@b.org", "secret99");
    // The progress view appears inside handleLogin itself, before any answer has been handled.
    EXPECT_EQ(calls, (Calls{"show 12"}));
    // Waiting for successes rather than for "hide" makes sure the token callback has run as well.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !successes.empty(); }));
    EXPECT_EQ(calls, (Calls{"show 12", "hide"}));
    EXPECT_EQ(successes, (std::vector<std::string>{"login"}));
    EXPECT_EQ(services->requests(), (std::vector<std::string>{"login a@b.org secret99"}));
    ASSERT_TRUE(flow->tokens());
    EXPECT_EQ(flow->tokens()->refreshToken, "refresh-login");
    for (const auto& e : analytics.events()) EXPECT_EQ(e.find("hide view"), std::string::npos) << e;
}

// The code decides where the player lands: 404 goes to the sign-in view with a field error, 412
// and -1 have views of their own, and the other codes listed return to the base view with an
// error.
TEST_F(HalvernLoginUITest, LoginFailuresByCode) {
    struct Case {
        std::function<qcs::Tokens()> answer;
        // Expected from loginError() and in the log line. It differs from what was thrown only in
        // the last row, where an exception without a code is reported as -1.
        int code;
        Calls calls;
        qcs::LoginView current;
        // The player's own entry refused is a status line; no answer a
        // warning; only a failure of the cloud is an error.
        int level;
    } cases[] = {
        {[]() -> qcs::Tokens { throw failure(404); }, 404, {"show 0", "error 18 3"}, qcs::SignIn, lang::log::LEVEL_INFO},
        {[]() -> qcs::Tokens { throw failure(412); }, 412, {"show 14"}, qcs::AccountNotVerified, lang::log::LEVEL_INFO},
        {[]() -> qcs::Tokens { throw failure(-1); }, -1, {"show 13"}, qcs::NoNetworkConnectivity,
         lang::log::LEVEL_WARNING},
        {[]() -> qcs::Tokens { throw failure(500); }, 500, {"show 2", "error 19 6"}, qcs::Register1,
         lang::log::LEVEL_ERROR},
        {[]() -> qcs::Tokens { throw failure(401); }, 401, {"show 2", "error 19 6"}, qcs::Register1,
         lang::log::LEVEL_INFO},
        // Not a cloud failure: handled as no answer, the process goes on.
        {[]() -> qcs::Tokens { throw std::runtime_error("bad alloc"); }, -1, {"show 13"},
         qcs::NoNetworkConnectivity, lang::log::LEVEL_WARNING},
    };
    for (const Case& c : cases) {
        // Created anew for each row, so a line logged for an earlier code cannot satisfy a later
        // check.
        testing_support::LogCapture log;
        flow = make();
        flow->showView(qcs::Register1);  // the base view; 404 still goes to SignIn
        flow->showView(qcs::SignIn);
        // Leaves Register1 as the base view, so the return to the base view after 500 or 401
        // ("show 2") can be told apart from the fixed return to sign-in after 404 ("show 0").
        flow->showView(qcs::Register1);
        calls.clear();
        services->onLogin = c.answer;
        flow->handleLogin("a@b.org", "pw");
        // The extra call is the progress view shown when the request starts; the comparison below
        // skips it.
        ASSERT_TRUE(pumpUntilCalls(1 + c.calls.size())) << c.code;
        EXPECT_EQ(Calls(calls.begin() + 1, calls.end()), c.calls) << c.code;
        EXPECT_EQ(flow->currentView(), c.current) << c.code;
        EXPECT_EQ(flow->loginError(), c.code);
        EXPECT_TRUE(log.contains("LoginUI", c.level, "Login failed: " + std::to_string(c.code))) << c.code;
        EXPECT_FALSE(log.contains("pw")) << "no password in the log";
        EXPECT_FALSE(log.contains("server says")) << "no server answer in the log";
        EXPECT_TRUE(successes.empty());
    }
}

TEST_F(HalvernLoginUITest, RegistrationSendsTheBirthdayAndLocaleAndWaitsForTheThanksView) {
    // Replaces the "de" from SetUp, which shows that the request carries the language in force for
    // the login UI and not the locale source directly.
    qcs::setLoginUILanguage("pt_BR");
    at(qcs::Register2);
    // The arguments are day, month, year, but the request carries year-month-day without padding:
    // 7, 5, 1990 becomes 1990-5-7. The gender text is sent exactly as given, even where analytics
    // counts it differently.
    flow->handleRegister("n@x.org", "password1", 7, 5, 1990, "Female");
    EXPECT_EQ(analytics.events()[0], "IDEvent Message=selectGenderMale Type=UserAction")
        << "only \"female\" exactly is the female choice";
    ASSERT_TRUE(pumpUntilCalls(2));
    EXPECT_EQ(calls, (Calls{"show 12", "show 5"}));
    EXPECT_EQ(services->requests(), (std::vector<std::string>{"register n@x.org password1 1990-5-7 Female pt_BR"}));
    testing_support::pumpFrames(2);
    EXPECT_TRUE(successes.empty()) << "the player confirms first";
    // In the thanks view this button confirms: it hides the view at once and posts the success
    // callback, which runs in the next frame.
    flow->handleButtonPressed(2);
    EXPECT_EQ(calls.back(), "hide");
    EXPECT_EQ(analytics.events().back(), "Identity: hide view");
    testing_support::pumpFrames(1);
    EXPECT_EQ(successes, (std::vector<std::string>{"register"}));
}

// An upgrade needs both an account id and an empty email. Without an id there is nothing to
// upgrade, and with an email the account is no longer a guest; both cases register instead. Only
// the register request carries the locale.
TEST_F(HalvernLoginUITest, AGuestAccountIsUpgradedAndAnAccountlessProfileRegisters) {
    struct Case {
        const char* accountId;
        const char* email;
        const char* request;
    } cases[] = {
        {"77", "", "upgrade g@x.org password1 2000-1-2 female"},
        {"", "", "register g@x.org password1 2000-1-2 female de"},
        {"77", "old@x.org", "register g@x.org password1 2000-1-2 female de"},
    };
    for (const Case& c : cases) {
        // New services for each row start with an empty request list, so the whole list can be
        // compared. They must be in place before make() hands them to the flow.
        services = std::make_shared<ScriptedServices>();
        services->accountId = c.accountId;
        services->email = c.email;
        flow = make();
        at(qcs::Register2);
        flow->handleRegister("g@x.org", "password1", 2, 1, 2000, "female");
        ASSERT_TRUE(pumpUntilCalls(2));
        EXPECT_EQ(services->requests(), (std::vector<std::string>{c.request}));
    }
}

// 400 and 412 return to step 2 with an error on field 16, -1 shows the network view, and 500 and
// 451 both end in the failure view. Of those two only 451 also closes registration for the
// process.
TEST_F(HalvernLoginUITest, RegistrationFailuresByCode) {
    struct Case {
        int code;
        Calls calls;
        // Permission is not restored between rows, so the row that closes registration has to stay
        // last; after it, a row expecting true would fail.
        bool allowedAfter;
        int level;  // of the failure's lines: the player's entry refused is no warning
    } cases[] = {
        {400, {"show 3", "error 16 1"}, true, lang::log::LEVEL_INFO},
        {412, {"show 3", "error 16 2"}, true, lang::log::LEVEL_INFO},
        {-1, {"show 13"}, true, lang::log::LEVEL_WARNING},
        {500, {"show 6"}, true, lang::log::LEVEL_WARNING},
        {451, {"show 6"}, false, lang::log::LEVEL_INFO},
    };
    for (const Case& c : cases) {
        testing_support::LogCapture log;
        services->onRegister = [code = c.code]() -> qcs::Tokens { throw failure(code); };
        flow = make();
        at(qcs::Register2);
        flow->handleRegister("n@x.org", "password1", 7, 5, 1990, "male");
        ASSERT_TRUE(pumpUntilCalls(1 + c.calls.size())) << c.code;
        EXPECT_EQ(Calls(calls.begin() + 1, calls.end()), c.calls) << c.code;
        EXPECT_EQ(flow->registerError(), c.code);
        EXPECT_EQ(HalvernLoginUI::isRegistrationAllowed(), c.allowedAfter) << c.code;
        EXPECT_TRUE(log.contains("LoginUI", c.level, "onRegisterFailure")) << c.code;
        if (c.level == lang::log::LEVEL_INFO) {
            EXPECT_TRUE(log.contains("LoginUI", lang::log::LEVEL_INFO, "Login failed: " + std::to_string(c.code)))
                << c.code;
        }
    }
    flow->showView(qcs::Register);
    EXPECT_EQ(calls.back(), "show 6") << "451 closes registration";
}

TEST_F(HalvernLoginUITest, PasswordResetOutcomes) {
    testing_support::LogCapture log;
    struct Case {
        // Here false is the good answer and leads to view 8. True returns to the form with the
        // same error as a 503.
        std::function<bool()> answer;
        Calls calls;
    } cases[] = {
        {[] { return false; }, {"show 8"}},
        {[] { return true; }, {"show 7", "error 15 1"}},
        {[]() -> bool { throw failure(-1); }, {"show 13"}},
        {[]() -> bool { throw failure(503); }, {"show 7", "error 15 1"}},
    };
    for (const Case& c : cases) {
        services->onReset = c.answer;
        flow = make();
        // View 7 is already current when the request is sent, so a failed reset shows it again in
        // place of the progress view and then adds the error.
        at(qcs::ForgotPassword);
        flow->handleRequestNewPassword("f@x.org");
        ASSERT_TRUE(pumpUntilCalls(1 + c.calls.size()));
        EXPECT_EQ(Calls(calls.begin() + 1, calls.end()), c.calls);
    }
    // The log capture and the services span all rows, so the last request and the logged lines can
    // be checked once after the loop.
    EXPECT_EQ(services->requests().back(), "reset f@x.org de");
    EXPECT_TRUE(log.contains("LoginUI", lang::log::LEVEL_WARNING, "Password reset failed: -1"));
    EXPECT_TRUE(log.contains("LoginUI", 1, "Password reset failed: 503"));
    EXPECT_TRUE(log.contains("LoginUI", 1, "onNetworkError"));
}

// The error comes first and the verdict "password 0" second. An empty password has its own
// message, 5, in SignIn and Register2. In Register2 seven characters are refused and eight
// accepted.
TEST_F(HalvernLoginUITest, PasswordRulesByView) {
    struct Case {
        qcs::LoginView view;
        const char* password;
        Calls calls;
    } cases[] = {
        {qcs::SignIn, "short", {"error 19 6", "password 0"}},
        {qcs::SignIn, "", {"error 19 5", "password 0"}},
        {qcs::Register2, "1234567", {"error 17 4", "password 0"}},
        {qcs::Register2, "", {"error 17 5", "password 0"}},
        {qcs::ForgotPassword, "short", {"error 23 4", "password 0"}},
        {qcs::Register2, "12345678", {"password 1"}},
    };
    for (const Case& c : cases) {
        at(c.view);
        flow->isPasswordMatchSpecification(c.password);
        // Compared without pumping a frame: password checks are answered synchronously and involve
        // no request.
        EXPECT_EQ(calls, c.calls) << int(c.view) << " '" << c.password << "'";
    }
}

// The same verdict can mean opposite things. Result 2 is accepted for ForgotPassword and SignIn
// but refused with an error in Register2, while result 0 is accepted everywhere and adds an error
// only in ForgotPassword and SignIn.
TEST_F(HalvernLoginUITest, EmailVerdictsByTheViewCurrentWhenTheyArrive) {
    struct Case {
        qcs::LoginView view;
        int result;
        Calls calls;
    } cases[] = {
        {qcs::ForgotPassword, 2, {"email 1"}},
        {qcs::ForgotPassword, 0, {"error 15 1", "email 1"}},
        {qcs::ForgotPassword, 3, {"error 15 1", "email 0"}},
        {qcs::Register2, 0, {"email 1"}},
        {qcs::Register2, 2, {"error 16 2", "email 0"}},
        {qcs::Register2, 4, {"error 16 1", "email 0"}},
        {qcs::SignIn, 2, {"email 1"}},
        {qcs::SignIn, 0, {"error 18 3", "email 1"}},
        {qcs::SignIn, 1, {"error 18 1", "email 0"}},
        {qcs::SignIn, 3, {"error 18 3", "email 0"}},
        {qcs::Help2, 0, {"email 1"}},
        {qcs::Help2, 2, {"email 0"}},
    };
    for (const Case& c : cases) {
        services->onValidate = [r = c.result] { return r; };
        // Holding the services keeps the answer back until the view has changed; otherwise the
        // verdict could arrive while SignIn is still current.
        services->hold();
        flow = make();
        at(qcs::SignIn);
        flow->isEmailMatchSpecification("e@x.org");
        EXPECT_TRUE(calls.empty()) << "no progress view";
        flow->showView(c.view);  // the player moves on while the check runs
        calls.clear();
        services->release();
        ASSERT_TRUE(pumpUntilCalls(c.calls.size()));
        EXPECT_EQ(calls, c.calls) << int(c.view) << " " << c.result;
    }
    // A check that ends in an exception gives no verdict at all; it leads to the network view, as
    // a login without an answer does.
    services->onValidate = []() -> int { throw std::runtime_error("cut"); };
    at(qcs::Register2);
    flow->isEmailMatchSpecification("e@x.org");
    ASSERT_TRUE(pumpUntilCalls(1));
    EXPECT_EQ(calls, (Calls{"show 13"}));
}

TEST_F(HalvernLoginUITest, RequestsRunOneAtATimeInOrder) {
    services->hold();
    at(qcs::SignIn);
    flow->isEmailMatchSpecification("one@x.org");
    flow->handleLogin("two@x.org", "password1");
    // Both requests have been made by now, yet only the first has reached the services; the login
    // waits for the held check to finish.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return services->requestCount() == 1; }));
    services->release();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !successes.empty(); }));
    EXPECT_EQ(services->requests(), (std::vector<std::string>{"validate one@x.org", "login two@x.org password1"}));
    EXPECT_EQ(services->mostAtOnce(), 1);
}

TEST_F(HalvernLoginUITest, AFlowDeletedWhileItsRequestRunsHearsNothingAndSendsNoMore) {
    services->hold();
    at(qcs::SignIn);
    flow->handleLogin("a@b.org", "password1");
    // This queues behind the login, so it is still unstarted when the flow is deleted.
    flow->handleRequestNewPassword("a@b.org");
    // The login must really be running before the flow goes; deleting earlier would test a request
    // that was dropped before it started.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return services->requestCount() == 1; }));
    // The services are released only afterwards, so the destructor must not wait for the running
    // request, or this thread would never get to release it.
    flow.reset();
    calls.clear();
    services->release();
    // The login's result is posted and dropped; the reset never starts.
    testing_support::pumpFrames(30);
    // Absence cannot be waited for directly, so up to 100 more frames give a wrongly started reset
    // time to appear; the loop ends early if one does.
    for (int i = 0; i < 50 && services->requestCount() < 2; ++i) testing_support::pumpFrames(2);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(successes.empty());
    EXPECT_EQ(services->requests(), (std::vector<std::string>{"login a@b.org password1"}));
}

TEST_F(HalvernLoginUITest, SuccessAfterTheFlowIsGoneStillDeliversTheTokensItHeld) {
    at(qcs::Register2);
    flow->handleRegister("n@x.org", "password1", 7, 5, 1990, "male");
    ASSERT_TRUE(pumpUntilCalls(2));
    // Posts the success callback together with the tokens, so delivering them does not depend on
    // the flow still existing.
    flow->handleButtonPressed(2);
    flow.reset();  // the identity may drop the flow before the next frame
    testing_support::pumpFrames(1);
    EXPECT_EQ(successes, (std::vector<std::string>{"register"}));
}

}  // namespace
