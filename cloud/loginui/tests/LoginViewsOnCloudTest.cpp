// The login interface as the game gets it, against the local cloud over
// real HTTP: the account identity opens it (loginWithUI), the views are
// driven with synthetic touches and typed text, and the identity's own
// providers make the account requests.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cloud/core/ClientSignature.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/core/tests/CloudTestSupport.h"
#include "cloud/identity/HalvernIdentity.h"
#include "cloud/identity/HalvernIdentityImpl.h"
#include "cloud/identity/QuilmDeviceIdentity.h"
#include "cloud/identity/LoginInterface.h"
#include "cloud/identity/LoginLanguage.h"
#include "cloud/loginui/HalvernLoginInterface.h"
#include "cloud/loginui/HalvernLoginUI.h"
#include "cloud/loginui/IdentityLoginServices.h"
#include "cloud/loginui/SForgotPasswordView.h"
#include "cloud/loginui/SNetworkFailureView.h"
#include "cloud/loginui/SRegisterView1.h"
#include "cloud/loginui/SRegisterView2.h"
#include "cloud/loginui/SSignInView.h"
#include "cloud/loginui/SThanksForRegisteringView.h"
#include "cloud/loginui/tests/LoginViewsFixture.h"
#include "engine/lang/WeakPtr.h"
#include "engine/pf/DevicePlatform.h"
#include "engine/pf/ScriptedDevicePlatform.h"
#include "testing/cloud/AccountsService.h"
#include "testing/cloud/ContentService.h"
#include "testing/cloud/ExternalAuthService.h"
#include "testing/cloud/IdentityService.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/SessionLoginService.h"

namespace {

using namespace loginui_test;
using localcloud::ScriptedAnswer;

// Paths as the local cloud journals them. They must match what the client sends to the letter:
// with a wrong path sent() would count 0, and the checks that no request went out would hold for
// nothing.
const char* const VALIDATE = "/identity/2.0/plid/validate/email";
const char* const LOGIN = "/identity/3.0/plid/login";
const char* const REGISTER = "/identity/2.0/plid/register";
const char* const RESET = "/identity/2.0/plid/reset/password";

// Runs a real account identity against a cloud in the same process. SetUp installs the login
// interface over the fixture's window, so loginWithUI puts its views there; the tests then tap and
// type, and read the result from the views, the callback counters and the cloud's journal.
class LoginViewsOnCloudTest : public LoginViewsFixture {
protected:
    void SetUp() override {
        // The base comes first because it makes the window that setWindow hands to the interface
        // below.
        LoginViewsFixture::SetUp();
        qcs::HalvernLoginUI::allowRegistrationForTests();
        pf::DevicePlatform::set(platform);
        cloud.addService(std::make_unique<localcloud::IdentityService>());
        cloud.addService(std::make_unique<localcloud::SessionLoginService>());
        cloud.addService(std::make_unique<localcloud::ExternalAuthService>());
        cloud.addService(std::make_unique<localcloud::ContentService>());
        cloud.addService(std::make_unique<localcloud::AccountsService>());
        // The services are in place before the cloud starts, and its address is read only after
        // that, for the identity's server URL.
        cloud.start();
        // From here on loginWithUI finds an interface to open. Factory and window belong to the
        // whole process, not to this test, so TearDown clears both again.
        qcs::HalvernLoginInterface::install();
        qcs::HalvernLoginInterface::setWindow(window);
        qcs::HalvernIdentity::Parameters p;
        p.serverUrl = cloud.address();
        p.clientId = "app1";
        p.clientVersion = "2.5";
        p.clientSecret = qcs::getClientCredential();
        p.locale = "en_US";
        identity = std::make_unique<qcs::HalvernIdentity>(p);
    }
    void TearDown() override {
        // The identity goes first, while the cloud, the window and the device platform it works
        // with are still there. The rest is then undone, and the base comes last because it still
        // pumps frames and puts the old bundle root back.
        identity.reset();
        testing_support::pumpUntil([] { return true; });
        qcs::LoginInterface::setFactory(nullptr);
        qcs::setLoginLanguageSource(nullptr);
        qcs::HalvernLoginInterface::setWindow(nullptr);
        cloud.stop();
        pf::DevicePlatform::set(nullptr);
        qcs::HalvernLoginUI::allowRegistrationForTests();
        LoginViewsFixture::TearDown();
    }

    // The view in front of the dimmed background.
    template <class V>
    std::shared_ptr<V> front() {
        const auto& views = window->subviews();
        // With fewer than two subviews there is at most the background, so nothing is in front. A
        // hidden last view counts as none too. A view of another class gives null through the
        // cast, while front<qcs::ui::View>() matches a view of whatever class and so asks whether
        // anything is shown.
        if (views.size() < 2 || views.back()->isHidden()) return nullptr;
        return std::dynamic_pointer_cast<V>(views.back());
    }
    template <class V>
    std::shared_ptr<V> waitFor() {
        std::shared_ptr<V> view;
        // The condition stores the view it finds, so the result is the very view that ended the
        // wait. An ASSERT cannot stand in a function that returns a value, so a timeout is
        // recorded here and gives null; callers check for that before they use the view.
        EXPECT_TRUE(testing_support::pumpUntil([&] { return (view = front<V>()) != nullptr; }));
        return view;
    }
    // Types one key a frame apart, as a player does.
    void typeKeys(qcs::ui::TextField& field, const std::string& text) {
        // Each key is its own insert with six frames after it, so the field reports a change per
        // key and time passes between them.
        for (char c : text) {
            typeInto(field, std::string(1, c));
            testing_support::pumpFrames(6);
        }
    }
    localcloud::AccountsService& accounts() { return cloud.service<localcloud::AccountsService>(); }
    // Counts since the cloud was made. Each test has its own fixture object and so its own cloud,
    // which is why the counts start at 0.
    size_t sent(const char* path) { return cloud.journal(path).size(); }

    cloud_test::AppDataFolder appData;
    lang::Ptr<pf::ScriptedDevicePlatform> platform{new pf::ScriptedDevicePlatform()};
    localcloud::LocalCloud cloud;
    // Declared after the cloud, so that even without the reset in TearDown it would be destroyed
    // before the server it talks to.
    std::unique_ptr<qcs::HalvernIdentity> identity;
    // Raised by the callbacks given to loginWithUI. A sum above 0 means the login has ended either
    // way; a sum of 0 at the end of a test means that no callback ran.
    int successes = 0, failures = 0;
};

// Follows one login from the empty form to the tokens: the local check of the fields, the delayed
// check of the address, the login request, and the views going away on success.
TEST_F(LoginViewsOnCloudTest, ThePlayerSignsInThroughTheViews) {
    const std::string account = accounts().addAccount("kim@example.org", "secret123");
    // The account lives in one service and its profile in another; the shared id ties them
    // together.
    cloud.service<localcloud::IdentityService>().putProfile(
        account, {{"accountId", account}, {"personal", {{"nickName", "Kim"}, {"email", "kim@example.org"}}}});
    identity->loginWithUI(qcs::HalvernIdentity::SIGN_IN, [this] { ++successes; },
                          [this](int, const std::string&) { ++failures; });
    auto signIn = waitFor<qcs::SSignInView>();
    ASSERT_NE(signIn, nullptr);

    // Nothing typed: the message, and no request.
    tap(*signIn->signInButton);
    EXPECT_FALSE(signIn->emailErrorPopup->isHidden());
    EXPECT_EQ(signIn->emailErrorPopup->text(), "Please enter your email address");
    // Gives a request that was wrongly started ten frames to reach the journal before it is
    // counted.
    testing_support::pumpFrames(10);
    EXPECT_EQ(sent(LOGIN), 0u);

    // Typing: one check of the last text, two seconds after the last key.
    typeKeys(*signIn->emailTextField, "kim@example.org");
    // The last key was already followed by 6 frames in typeKeys, so this makes 116. At 60 frames a
    // second that is about 1.93 s, just short of the two seconds.
    testing_support::pumpFrames(110);
    EXPECT_EQ(sent(VALIDATE), 0u) << "not before the two seconds";
    ASSERT_TRUE(testing_support::pumpUntil([&] { return sent(VALIDATE) > 0; }));
    // Waits well beyond another two seconds' delay. Had each of the 15 keys started a check of its
    // own, the extra ones would be in the journal by now, so a size of 1 shows that a new key
    // replaces the check still waiting.
    testing_support::pumpFrames(180);
    const auto checks = cloud.journal(VALIDATE);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].formParam("email"), "kim@example.org");
    EXPECT_TRUE(signIn->emailErrorButton->isHidden()) << "a known address is no error on the sign-in view";

    typeInto(*signIn->passwordTextField, "secret123");
    tap(*signIn->signInButton);
    // Ends on success or failure, so that a refused login fails at the next line instead of
    // running into the timeout.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return successes + failures > 0; }));
    EXPECT_EQ(successes, 1);
    const auto logins = cloud.journal(LOGIN);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].formParam("email"), "kim@example.org");
    EXPECT_EQ(logins[0].formParam("password"), "secret123");
    EXPECT_EQ(identity->getIdentityLevel2()->getAccountId(), account);
    EXPECT_EQ(front<qcs::ui::View>(), nullptr) << "the views are hidden";
}

// The interface the identity opens holds no count of it (a link): the two
// form no cycle, and letting go of the identity's last outside reference
// ends both, there and then, on the main thread.
TEST_F(LoginViewsOnCloudTest, TheInterfaceHoldsNoCountOfItsIdentityAndGoesWithIt) {
    // This pointer counts as a reference itself, so the count is taken after it is made. The same
    // number with the interface open then means that the interface added none.
    lang::Ptr<qcs::HalvernIdentity::Impl> held = identity->getImpl();
    const int32_t before = held->referenceCount();
    identity->loginWithUI(qcs::HalvernIdentity::SIGN_IN, [this] { ++successes; },
                          [this](int, const std::string&) { ++failures; });
    ASSERT_NE(waitFor<qcs::SSignInView>(), nullptr);
    EXPECT_EQ(held->referenceCount(), before);
    held.reset();

    // An account identity that only a service holds, no facade.
    lang::Ptr<qcs::QuilmDeviceIdentity> device(new qcs::QuilmDeviceIdentity(
        cloud.address(), "app1", "2.5", qcs::getClientCredential(), "en_US", "Apple", "", ""));
    lang::Ptr<qcs::HalvernIdentity::Impl> account(new qcs::HalvernIdentity::Impl(device));
    // Watches the identity without adding to its count, which is checked to be exactly 1 below.
    lang::WeakPtr<qcs::HalvernIdentity::Impl> alive(account);
    account->loginWithUI(qcs::HalvernIdentity::SIGN_IN, [this] { ++successes; },
                         [this](int, const std::string&) { ++failures; });
    auto signIn = waitFor<qcs::SSignInView>();
    ASSERT_NE(signIn, nullptr);
    EXPECT_EQ(account->referenceCount(), 1) << "the interface holds no count of its identity";
    // No frame is pumped between this and the next check, so the identity has to be freed inside
    // the reset itself and not in a call posted for later.
    account.reset();
    EXPECT_FALSE(alive.alive()) << "the last reference freed the identity and its interface";
    testing_support::pumpFrames(10);
    EXPECT_EQ(successes + failures, 0);
}

// A request of the interface holds the identity while it runs: when the last
// outside reference goes meanwhile, the identity ends with the request, on
// its worker, and hands its interface to the main thread to end there. The
// answer reaches no one, and nothing is left running.
TEST_F(LoginViewsOnCloudTest, AnIdentityLetGoDuringTheInterfacesRequestEndsAfterItAndItsInterfaceOnTheMainThread) {
    const std::string kim = accounts().addAccount("kim@example.org", "secret123");
    cloud.service<localcloud::IdentityService>().putProfile(
        kim, {{"accountId", kim}, {"personal", {{"nickName", "Kim"}, {"email", "kim@example.org"}}}});
    // Keeps the request running for 600 ms, long enough for the outside reference to go while the
    // answer is still due.
    cloud.script("POST", LOGIN, {ScriptedAnswer::slow(std::chrono::milliseconds(600))});
    lang::Ptr<qcs::QuilmDeviceIdentity> device(new qcs::QuilmDeviceIdentity(
        cloud.address(), "app1", "2.5", qcs::getClientCredential(), "en_US", "Apple", "", ""));
    lang::Ptr<qcs::HalvernIdentity::Impl> account(new qcs::HalvernIdentity::Impl(device));
    lang::WeakPtr<qcs::HalvernIdentity::Impl> alive(account);
    account->loginWithUI(qcs::HalvernIdentity::SIGN_IN, [this] { ++successes; },
                         [this](int, const std::string&) { ++failures; });
    auto signIn = waitFor<qcs::SSignInView>();
    ASSERT_NE(signIn, nullptr);
    signIn->emailTextField->setText("kim@example.org");
    signIn->passwordTextField->setText("secret123");
    tap(*signIn->signInButton);
    // The reset below must wait until the request has taken its own reference. Before that the
    // count is 1, and letting go would end the identity at once, as in the test above, with no
    // request to outlive.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return account->referenceCount() > 1; }))
        << "the request holds the identity";
    account.reset();
    // Now the identity ends only when the slow answer is in and the request drops its reference,
    // so this has to be waited for.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !alive.alive(); }));
    // The interface ended on the main thread, in a posted call.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return front<qcs::SSignInView>() == nullptr; }));
    // The test's own pointer has kept the view object alive until now. Frames are pumped after it
    // is gone, to show that nothing still comes back to the view.
    signIn.reset();
    testing_support::pumpFrames(10);
    EXPECT_EQ(successes + failures, 0);
    EXPECT_EQ(cloud.journal(LOGIN).size(), 1u);
    // No profile was asked for after the login answer, so the flow stopped there instead of going
    // on for an identity that is gone.
    EXPECT_TRUE(cloud.journal("/identity/3.0/profile/own").empty());
}

// Services made over the identity's link fail a request with -1 once the
// identity is gone, and read no profile.
TEST_F(LoginViewsOnCloudTest, ServicesOverTheLinkOfAGoneIdentityFailAndReadNothing) {
    lang::Ptr<qcs::QuilmDeviceIdentity> device(new qcs::QuilmDeviceIdentity(
        cloud.address(), "app1", "2.5", qcs::getClientCredential(), "en_US", "Apple", "", ""));
    lang::Ptr<qcs::HalvernIdentity::Impl> account(new qcs::HalvernIdentity::Impl(device));
    // The link has to be taken while the account lives. The device identity is still held by its
    // own pointer after the account's reset, so only the link leads nowhere.
    qcs::IdentityLoginServices services(account->link(), lang::Ptr<qcs::IdentityLevel1>(device.get()));
    account.reset();
    try {
        services.login("kim@example.org", "secret123");
        // Reached only if login returns. It records the failure without throwing, so the catch
        // below sees nothing but the exception of the service.
        ADD_FAILURE() << "no failure";
    } catch (const qcs::CloudServiceException& e) {
        EXPECT_EQ(e.getErrorCode(), -1);
    }
    // Unlike login, the profile getters do not throw without an identity; they return empty texts.
    EXPECT_EQ(services.profileAccountId(), "");
    EXPECT_EQ(services.profileEmail(), "");
    EXPECT_EQ(sent(LOGIN), 0u);
}

// Takes a new player through both registration steps and the thank-you view. The interface is
// built by hand over the identity's second level, so the test receives the tokens themselves and
// not just a success call.
TEST_F(LoginViewsOnCloudTest, ANewPlayerRegistersAndGetsTheAccountsTokens) {
    std::vector<qcs::Tokens> got;
    int cancelled = 0;
    lang::Ptr<qcs::IdentityLevel2> account(identity->getIdentityLevel2());
    // The callbacks write to locals by reference; these are declared before the interface and
    // therefore outlive it.
    qcs::HalvernLoginInterface ui(
        std::make_shared<qcs::IdentityLoginServices>(account), [&](const qcs::Tokens& t) { got.push_back(t); },
        [&] { ++cancelled; }, window);
    ui.showView(qcs::LoginInterface::REGISTRATION_VIEW);
    auto step1 = front<qcs::SRegisterView1>();
    ASSERT_NE(step1, nullptr);

    // The day and the month at today's rows, the year turned back to 1990
    // by dragging its wheel down, one row a row height.
    for (auto* field : {step1->dayTextField.get(), step1->monthTextField.get()}) {
        // The first tap opens the wheel and the second closes it, which writes the selected row
        // into the field. The wheels start at today, so no turning is needed.
        tap(*field);
        tap(*field);
    }
    tap(*step1->yearTextField);
    const qcs::ui::Picker& wheel = *step1->yearFieldPicker;
    const qcs::ui::Point at = wheel.toWindow({wheel.frame().width / 2, wheel.frame().height / 2});
    // The wheel stands at the current year. If that is 2025, the drag covers 35 rows, and pulling
    // the wheel down brings up the earlier years.
    const int rows = step1->m_currentYear - 1990;
    window->touchDown(2, at.x, at.y);
    window->touchMove(2, at.x, at.y + rows * wheel.rowHeight());
    window->touchUp(2, at.x, at.y + rows * wheel.rowHeight());
    EXPECT_EQ(step1->yearTextField->text(), "   1990");
    tap(*step1->continueButton);  // closes the open wheel only
    tap(*step1->continueButton);
    auto step2 = front<qcs::SRegisterView2>();
    ASSERT_NE(step2, nullptr);

    typeInto(*step2->emailTextField, "new@example.org");
    // Seven characters, one short of the eight asked for. The single 7 typed later makes it
    // seven777, which is the password the request must carry.
    typeInto(*step2->passwordTextField, "seven77");
    tap(*step2->registerButton);
    EXPECT_FALSE(step2->passwordErrorPopup->isHidden());
    EXPECT_EQ(step2->passwordErrorPopup->text(), "Password must contain at least 8 characters");
    // The view refuses the short password itself, before anything goes to the cloud.
    EXPECT_EQ(sent(REGISTER), 0u);
    typeInto(*step2->passwordTextField, "7");
    tap(*step2->gender_female_button);
    tap(*step2->registerButton);

    auto thanks = waitFor<qcs::SThanksForRegisteringView>();
    ASSERT_NE(thanks, nullptr);
    EXPECT_EQ(thanks->registrationEmail->text(), "new@example.org");
    const auto registered = cloud.journal(REGISTER);
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_EQ(registered[0].formParam("password"), "seven777");
    EXPECT_EQ(registered[0].formParam("gender"), "female");
    // Only the year is fixed, since the day and the month are those of the day the test runs.
    EXPECT_EQ(registered[0].formParam("birthday").substr(0, 5), "1990-");
    EXPECT_TRUE(got.empty()) << "no success before OK";

    tap(*thanks->okButton);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !got.empty(); }));
    ASSERT_EQ(got.size(), 1u);
    // The cloud looks the token up in its own store, so this shows that the token was really
    // issued there and as an access token. This test adds no account by hand, so the first account
    // in the service is the one just registered.
    auto token = cloud.tokens().check(got[0].accessToken, "access");
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(token->subject, accounts().accounts().begin().key());
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(front<qcs::ui::View>(), nullptr);
}

// Sends a reset for an unknown address, which brings the view back with its error, and then for a
// known one from that same view.
TEST_F(LoginViewsOnCloudTest, AFailedResetShowsTheLastAddressAgain) {
    lang::Ptr<qcs::IdentityLevel2> account(identity->getIdentityLevel2());
    qcs::HalvernLoginInterface ui(std::make_shared<qcs::IdentityLoginServices>(account), [](const qcs::Tokens&) {},
                                  [] {}, window);
    ui.showView(qcs::LoginInterface::SIGN_IN_VIEW);
    tap(*front<qcs::SSignInView>()->forgotPasswordLabel);
    auto reset = front<qcs::SForgotPasswordView>();
    ASSERT_NE(reset, nullptr);
    typeInto(*reset->emailTextField, "nobody@example.org");
    tap(*reset->sendRequestButton);
    // The cloud knows no such account: the reset view again, its error in
    // full and the address put back.
    ASSERT_TRUE(testing_support::pumpUntil([&] {
        // The interface builds a new view for the error instead of changing the old one. The test
        // still holds the old view, so the new one cannot lie at the same address, and comparing
        // the pointers is enough to tell them apart.
        auto again = front<qcs::SForgotPasswordView>();
        return again && again != reset && !again->emailErrorPopup->isHidden();
    }));
    reset = front<qcs::SForgotPasswordView>();
    EXPECT_EQ(reset->emailTextField->text(), "nobody@example.org");
    EXPECT_EQ(reset->emailErrorPopup->text(), "Please enter a valid email address");
    const auto requests = cloud.journal(RESET);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].formParam("email"), "nobody@example.org");

    // A known address: the confirmation.
    accounts().addAccount("kim@example.org", "secret123");
    // typeInto inserts into whatever the field holds. Without clearing it first, the two addresses
    // would run together.
    reset->emailTextField->setText("");
    typeInto(*reset->emailTextField, "kim@example.org");
    tap(*reset->sendRequestButton);
    // Looks at the service's own list of resets, so it tells that the cloud accepted the request
    // and not merely that one was sent.
    EXPECT_TRUE(testing_support::pumpUntil([&] { return accounts().resets().size() == 1; }));
}

// Shows that what the player typed survives two kinds of failure: a lost connection, which leads
// to a view of its own, and a refused password, which leads back to the sign-in view.
TEST_F(LoginViewsOnCloudTest, ACutConnectionAfterSignInShowsTheNetworkFailureAndBackRefillsTheFields) {
    lang::Ptr<qcs::IdentityLevel2> account(identity->getIdentityLevel2());
    qcs::HalvernLoginInterface ui(std::make_shared<qcs::IdentityLoginServices>(account), [](const qcs::Tokens&) {},
                                  [] {}, window);
    ui.showView(qcs::LoginInterface::SIGN_IN_VIEW);
    auto signIn = front<qcs::SSignInView>();
    // The script holds one answer only. The second login of this test is therefore answered by the
    // login service itself.
    cloud.script("POST", LOGIN, {ScriptedAnswer::cutConnection()});
    signIn->emailTextField->setText("kim@example.org");
    signIn->passwordTextField->setText("secret123");
    tap(*signIn->signInButton);
    auto failure = waitFor<qcs::SNetworkFailureView>();
    ASSERT_NE(failure, nullptr);
    tap(*failure->backButton);
    signIn = front<qcs::SSignInView>();
    ASSERT_NE(signIn, nullptr);
    EXPECT_EQ(signIn->emailTextField->text(), "kim@example.org");
    EXPECT_EQ(signIn->passwordTextField->text(), "secret123");
    // A wrong password (403): the sign-in view with the error in full.
    accounts().addAccount("kim@example.org", "other-secret");
    // The refilled field still holds secret123 while the account has just been made with
    // other-secret, so the service refuses the login.
    tap(*signIn->signInButton);
    ASSERT_TRUE(testing_support::pumpUntil([&] {
        auto again = front<qcs::SSignInView>();
        return again && again != signIn && !again->passwordErrorPopup->isHidden();
    }));
    EXPECT_EQ(front<qcs::SSignInView>()->passwordErrorPopup->text(), "Wrong password");
}

}  // namespace
