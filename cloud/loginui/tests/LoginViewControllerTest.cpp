// The login views' controller driven through the flow's bridge with
// synthetic taps and typed text: what it reports to the flow, how it shows
// errors by the pressed button, its delayed checks on the frame clock, the
// values it carries from view to view and the keyboard shift.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cloud/loginui/HalvernLoginUIImplWrapper.h"
#include "cloud/loginui/HalvernLoginUIProvider.h"
#include "cloud/loginui/SAccountNotVerifiedView.h"
#include "cloud/loginui/SForgotPasswordView.h"
#include "cloud/loginui/SInfoView.h"
#include "cloud/loginui/SNetworkFailureView.h"
#include "cloud/loginui/SRegisterView1.h"
#include "cloud/loginui/SRegisterView2.h"
#include "cloud/loginui/SSignInView.h"
#include "cloud/loginui/SThanksForRegisteringView.h"
#include "cloud/loginui/SUtils.h"
#include "cloud/loginui/tests/LoginViewsFixture.h"

namespace {

using namespace loginui_test;
using qcs::HalvernLoginUIImplWrapper;
using qcs::LoginUIProvider;
using Calls = std::vector<std::string>;

// Plays both sides of the login interface: showView and showError act as the flow, taps and typed
// text act as the player, and a recording listener keeps what the controller reports as short
// strings. The tests then read the controller's views and kept values directly. The listener only
// records, so a tap never brings up the next view by itself; a test has to call show for each step
// of the flow. Delayed checks and movements advance when a test pumps frames or advances the
// window.
const std::string IMAGES = "halverndata/images/identity/";

class LoginViewControllerTest : public LoginViewsFixture {
protected:
    void SetUp() override {
        LoginViewsFixture::SetUp();
        provider = std::make_unique<qcs::HalvernLoginUIProvider>(listener, window);
    }
    void TearDown() override {
        // The provider goes before the base fixture is torn down, because its views still hang in
        // the fixture's window.
        provider.reset();
        LoginViewsFixture::TearDown();
    }
    HalvernLoginUIImplWrapper& c() { return provider->controller(); }
    void show(qcs::LoginView view) { provider->showView(view); }
    // Reads the controller's member at each call, so after another show it gives the view the
    // controller holds then.
    qcs::SSignInView& signIn() { return *c().signInView; }
    qcs::SRegisterView2& step2() { return *c().registerView2; }
    // Gives null when the current view is of another type, so a null check also proves which view
    // is showing.
    template <class V>
    V* shown() {
        return dynamic_cast<V*>(c().halvernView().get());
    }

    RecordingListener listener;
    // Declared after the listener it reports to, so it is destroyed first even if TearDown did not
    // reset it.
    std::unique_ptr<qcs::HalvernLoginUIProvider> provider;
};

// The e-mail error of the sign-in view as the player sees it.
struct EmailDisplay {
    bool icon, bubble;
    std::string skin, text;
};
// Turns the hidden flags round, so true means visible. The result is a snapshot and has to be
// taken again after each change.
EmailDisplay emailDisplay(qcs::SSignInView& v) {
    return {!v.emailErrorButton->isHidden(), !v.emailErrorPopup->isHidden(), v.emailTextField->backgroundImage(),
            v.emailErrorPopup->text()};
}

// The checks run in order, address before password, and each tap stops at the first empty field;
// the login goes out on the third tap.
TEST_F(LoginViewControllerTest, SignInChecksItsFieldsBeforeItSendsAnything) {
    show(qcs::SignIn);
    ASSERT_NE(shown<qcs::SSignInView>(), nullptr);
    EXPECT_FALSE(c().background()->isHidden());
    EXPECT_EQ(window->subviews().size(), 2u) << "the dimmed background right behind the view";
    EXPECT_EQ(window->subviews()[0], c().background());

    tap(*signIn().signInButton);
    EmailDisplay d = emailDisplay(signIn());
    EXPECT_TRUE(d.icon && d.bubble);
    EXPECT_EQ(d.text, "Please enter your email address");
    EXPECT_EQ(d.skin, IMAGES + "plumfrost_textbox_error");
    // The box at the field's left end has a picture of its own, which must change together with
    // the field's.
    EXPECT_EQ(signIn().emailTextFieldleftbox->backgroundImage(), IMAGES + "plumfrost_textbox_error_left");
    EXPECT_TRUE(listener.calls.empty());

    typeInto(*signIn().emailTextField, "a@b.org");
    d = emailDisplay(signIn());
    EXPECT_FALSE(d.icon || d.bubble) << "typing clears the error";
    EXPECT_EQ(d.skin, IMAGES + "plumfrost_textbox");
    tap(*signIn().signInButton);
    EXPECT_FALSE(signIn().passwordErrorPopup->isHidden());
    EXPECT_EQ(signIn().passwordErrorPopup->text(), "Please enter a password");
    EXPECT_TRUE(listener.calls.empty());

    // The literal is split because a hex escape takes in every hex digit that follows: "\xA9cret"
    // would read the "c" as part of the number.
    typeInto(*signIn().passwordTextField, "s\xC3\xA9" "cret");
    tap(*signIn().signInButton);
    EXPECT_EQ(listener.calls, Calls{"login a@b.org s\xC3\xA9" "cret"});
    // The pressed state outlasts the request, so that the answer can be shown as one to a pressed
    // button.
    EXPECT_TRUE(c().signInPressed);
}

// At 60 frames a second the keys fall at 0, 60 and 120 frames. A wait counted from the first key
// would end at frame 120, so silence for 119 frames after the last key shows that each key starts
// the wait again.
TEST_F(LoginViewControllerTest, TypingSendsOneCheckOfTheLastTextTwoSecondsAfterTheLastKey) {
    show(qcs::SignIn);
    typeInto(*signIn().emailTextField, "a");
    testing_support::pumpFrames(60);
    // Inserts into the input that is already active; the field keeps its focus between the keys.
    pf::TextInput::getActive()->field().insert("@b");
    testing_support::pumpFrames(60);
    pf::TextInput::getActive()->field().insert(".org");
    testing_support::pumpFrames(119);  // 1.983 s after the last key
    EXPECT_TRUE(listener.calls.empty());
    // 119 + 2 = 121 frames, just past the 120 that make two seconds.
    testing_support::pumpFrames(2);
    EXPECT_EQ(listener.calls, Calls{"check-email a@b.org"});
    testing_support::pumpFrames(200);
    EXPECT_EQ(listener.calls.size(), 1u);

    // An emptied field is never sent; the password is checked the same way.
    listener.calls.clear();
    for (int i = 0; i < 7; ++i) backspace();
    EXPECT_EQ(signIn().emailTextField->text(), "");
    typeInto(*signIn().passwordTextField, "pw");
    // 130 frames are about 2.17 s, long enough for a check of the emptied address as well, so the
    // single entry shows that none was sent.
    testing_support::pumpFrames(130);
    EXPECT_EQ(listener.calls, Calls{"check-password pw"});
}

// What an e-mail check's verdict shows by whether its button was pressed.
TEST_F(LoginViewControllerTest, AnEmailErrorShowsInFullOnlyForAPressedButton) {
    struct Case {
        bool pressed;
        int reason;
        bool bubble;
        std::string text;
    };
    // Reason 9 stands for a number without a text of its own; it gets the same text as reason 1.
    for (const Case& k : {Case{false, 1, false, "Please enter a valid email address"},
                          Case{false, 3, false, "Email address not found"},
                          Case{true, 3, true, "Email address not found"},
                          Case{true, 2, true, "This email address has already been registered"},
                          Case{true, 9, true, "Please enter a valid email address"}}) {
        SCOPED_TRACE(std::to_string(k.reason) + (k.pressed ? " pressed" : " typed"));
        show(qcs::SignIn);
        // Sets the flag directly, since a real tap on the empty form would stop at the missing
        // address and show that error instead.
        c().signInPressed = k.pressed;
        provider->showError(LoginUIProvider::SignInEmail, k.reason);
        const EmailDisplay d = emailDisplay(signIn());
        EXPECT_TRUE(d.icon);
        EXPECT_EQ(d.bubble, k.bubble);
        EXPECT_EQ(d.text, k.text);
        // The error skin goes with the bubble; an error found while typing leaves the normal skin
        // and adds just the icon.
        EXPECT_EQ(d.skin, IMAGES + (k.bubble ? "plumfrost_textbox_error" : "plumfrost_textbox"));
        EXPECT_FALSE(c().signInPressed) << "a full display ends the pressed state";
        EXPECT_TRUE(c().isEmailError);
        EXPECT_EQ(c().errorText, k.text);
    }
    // Rebuilt, the view shows the icon with the text again.
    show(qcs::SignIn);
    EXPECT_FALSE(signIn().emailErrorButton->isHidden());
    // This is the text of the loop's last case, reason 9, kept in the controller's errorText.
    EXPECT_EQ(signIn().emailErrorPopup->text(), "Please enter a valid email address");
}

TEST_F(LoginViewControllerTest, ARegisteredAddressFoundWhileTypingDoesNotHoldBackTheRequest) {
    show(qcs::Register2);
    typeInto(*step2().emailTextField, "taken@b.org");
    typeInto(*step2().passwordTextField, "longenough");
    provider->showError(LoginUIProvider::Register2Email, LoginUIProvider::EmailRegistered);
    EXPECT_FALSE(step2().emailErrorButton->isHidden());
    EXPECT_TRUE(step2().emailErrorPopup->isHidden()) << "only the icon while typing";

    tap(*step2().registerButton);
    // The parts are address, password, day month year and gender. Step 1 was not shown, so the
    // birthday is 0 0 0, and male is the gender when none was tapped.
    EXPECT_EQ(listener.calls, Calls{"register taken@b.org|longenough|0 0 0|male"});
    EXPECT_TRUE(step2().isHidden());
    // The server's 412: the flow shows step 2 again with the error.
    show(qcs::ConnectingToNetwork);
    show(qcs::Register2);
    EXPECT_EQ(step2().emailTextField->text(), "taken@b.org") << "refilled";
    // The same call as before the tap, but now the register button has been pressed, so the bubble
    // and the error skin appear too.
    provider->showError(LoginUIProvider::Register2Email, LoginUIProvider::EmailRegistered);
    EXPECT_FALSE(step2().emailErrorPopup->isHidden());
    EXPECT_EQ(step2().emailErrorPopup->text(), "This email address has already been registered");
    EXPECT_EQ(step2().emailTextField->backgroundImage(), IMAGES + "plumfrost_textbox_error");
}

TEST_F(LoginViewControllerTest, StepTwoCountsThePasswordInBytes) {
    struct Case {
        std::string password;
        bool sent;
        std::string bubble;
    };
    // The last password has four letters of two bytes each, 4 * 2 = 8, and so reaches the minimum
    // that "1234567" misses by one.
    for (const Case& k : {Case{"", false, "Please enter a password"},
                          Case{"1234567", false, "Password must contain at least 8 characters"},
                          Case{"12345678", true, ""},
                          Case{"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", true, ""}}) {  // four two-byte letters
        SCOPED_TRACE(k.password);
        listener.calls.clear();
        show(qcs::Register2);
        step2().emailTextField->setText("a@b.org");
        step2().passwordTextField->setText(k.password);
        tap(*step2().registerButton);
        EXPECT_EQ(listener.calls.size(), k.sent ? 1u : 0u);
        // An accepted password sends the request and has no error display to compare.
        if (k.sent) continue;
        EXPECT_FALSE(step2().passwordErrorPopup->isHidden());
        EXPECT_EQ(step2().passwordErrorPopup->text(), k.bubble);
        // The error button takes the place of the tooltip button, so the two are not visible
        // together.
        EXPECT_TRUE(step2().passwordTooltipButton->isHidden());
        EXPECT_FALSE(step2().passwordErrorButton->isHidden());
    }
}

TEST_F(LoginViewControllerTest, StepTwoSendsTheBirthdayOfStepOneAndTheChosenGender) {
    show(qcs::Register1);
    // The date fields hold their texts with three leading spaces, and the controller has to read
    // the values past them.
    c().registerView1->dayTextField->setText("   7");
    c().registerView1->monthTextField->setText("   May");
    c().registerView1->yearTextField->setText("   1990");
    tap(*c().registerView1->continueButton);
    // Step 1 sends the birthday alone: address, password and gender stay empty, and "May" becomes
    // 5.
    EXPECT_EQ(listener.calls, Calls{"register ||7 5 1990|"});
    show(qcs::Register2);
    tap(*step2().gender_female_button);
    EXPECT_EQ(step2().gender_female_button->image(qcs::ui::Button::Normal), IMAGES + "plumfrost_gender_button_on");
    EXPECT_EQ(step2().gender_male_button->image(qcs::ui::Button::Normal), IMAGES + "plumfrost_gender_button_off");
    // Back to step 1 and forward again: the birthday and the gender are kept.
    tap(*step2().backButton);
    // The back button just reports to the listener, so the test shows step 1 itself, as the flow
    // would.
    show(qcs::Register1);
    EXPECT_EQ(c().registerView1->monthTextField->text(), "   May");
    EXPECT_EQ(c().registerView1->yearTextField->text(), "   1990");
    show(qcs::Register2);
    // The choice is kept in the controller rather than in the view, which is why it survives the
    // way back through step 1.
    EXPECT_TRUE(c().isGenderFemaleSelected);
    EXPECT_EQ(step2().gender_female_button->image(qcs::ui::Button::Normal), IMAGES + "plumfrost_gender_button_on");
    step2().emailTextField->setText("n@b.org");
    step2().passwordTextField->setText("12345678");
    // Drops the request of step 1, so that the comparison below sees the final one alone.
    listener.calls.clear();
    tap(*step2().registerButton);
    EXPECT_EQ(listener.calls, Calls{"register n@b.org|12345678|7 5 1990|female"});
}

TEST_F(LoginViewControllerTest, ContinueWithAnOpenWheelOnlyClosesIt) {
    show(qcs::Register1);
    qcs::SRegisterView1& v = *c().registerView1;
    v.dayTextField->setText("   3");
    v.monthTextField->setText("   Feb");
    v.yearTextField->setText("   2001");
    // Opens the year's wheel although all three dates are filled in, so the open wheel is the one
    // thing that can hold the request back.
    tap(*v.yearTextField);
    ASSERT_FALSE(v.yearFieldPicker->isHidden());
    tap(*v.continueButton);
    EXPECT_TRUE(v.allPickersHidden());
    EXPECT_TRUE(listener.calls.empty());
    // With the wheel closed the second tap sends the date; "Feb" arrives as 2.
    tap(*v.continueButton);
    EXPECT_EQ(listener.calls, Calls{"register ||3 2 2001|"});
}

TEST_F(LoginViewControllerTest, ContinueMarksEmptyDateFieldsAndSendsNothing) {
    show(qcs::Register1);
    qcs::SRegisterView1& v = *c().registerView1;
    v.yearTextField->setText("   2001");
    // Day and month are empty and the year is set, so two fields are marked and the third keeps
    // its normal picture.
    tap(*v.continueButton);
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_EQ(v.dayTextField->backgroundImage(), IMAGES + "plumfrost_datemonthyear_button_error");
    EXPECT_EQ(v.monthTextField->backgroundImage(), IMAGES + "plumfrost_datemonthyear_button_error");
    EXPECT_EQ(v.yearTextField->backgroundImage(), IMAGES + "plumfrost_datemonthyear_button");
    // The date error of the flow marks day and month, never the year.
    v.dayTextField->setText("   31");
    v.monthTextField->setText("   Feb");
    tap(*v.continueButton);
    // 31 February fills all three fields, so the empty-field check has nothing to mark; the
    // verdict on the date comes in from the flow.
    provider->showError(LoginUIProvider::DayOfBirth, LoginUIProvider::InvalidDate);
    EXPECT_EQ(v.dayTextField->backgroundImage(), IMAGES + "plumfrost_datemonthyear_button_error");
    EXPECT_EQ(v.yearTextField->backgroundImage(), IMAGES + "plumfrost_datemonthyear_button");
}

TEST_F(LoginViewControllerTest, TheBirthdayIsReadFromTheFieldsAsTheyStand) {
    show(qcs::Register1);
    qcs::SRegisterView1& v = *c().registerView1;
    v.monthTextField->setText("   Mar");
    // Reads the texts into the selected day, month and year without a tap on the continue button.
    c().registerViewdob();
    EXPECT_EQ(c().selectedMonth, 3);
    v.monthTextField->setText("   Brumaire");
    c().registerViewdob();
    EXPECT_EQ(c().selectedMonth, 3) << "a text that is no month keeps the month read before";
    // The help button reads the fields first: a year typed without a month.
    v.monthTextField->setText("");
    v.yearTextField->setText("   1985");
    tap(*v.questionButton);
    // An emptied field sets the month to 0, whereas the unknown word above left the 3 in place.
    EXPECT_EQ(c().selectedMonth, 0);
    EXPECT_EQ(c().selectedYear, 1985);
    EXPECT_EQ(c().selectedDay, 0);
    EXPECT_EQ(listener.calls, Calls{"button 0"});
}

TEST_F(LoginViewControllerTest, AFailedResetRefillsTheLastAddress) {
    show(qcs::ForgotPassword);
    qcs::SForgotPasswordView* v = c().forgotPasswordView.get();
    tap(*v->sendRequestButton);
    EXPECT_EQ(v->emailErrorPopup->text(), "Please enter your email address");
    EXPECT_TRUE(listener.calls.empty());
    v->emailTextField->setText("   ");
    tap(*v->sendRequestButton);
    // Three spaces are not an empty field, so the text differs from the one for a missing address,
    // but nothing is sent either.
    EXPECT_EQ(v->emailErrorPopup->text(), "Please enter a valid email address") << "white space only";
    EXPECT_TRUE(listener.calls.empty());

    typeInto(*v->emailTextField, "lost@b.org");
    // Sets the exact address, whatever the typing made of the three spaces left in the field.
    v->emailTextField->setText("lost@b.org");
    tap(*v->sendRequestButton);
    EXPECT_EQ(listener.calls, Calls{"reset lost@b.org"});
    // The reset keeps its address in forgot_password_view_address, apart from the one that sign-in
    // and registration use.
    EXPECT_TRUE(c().view_address.empty());
    // The flow: progress, then the reset view again with its error.
    show(qcs::ConnectingToNetwork);
    show(qcs::ForgotPassword);
    // Fetched again after the show, so the checks below do not rest on the pointer to the earlier
    // view.
    v = c().forgotPasswordView.get();
    EXPECT_EQ(v->emailTextField->text(), "lost@b.org");
    // A different text in the field makes it visible that showError writes the submitted address
    // back over it.
    v->emailTextField->setText("other@b.org");
    provider->showError(LoginUIProvider::ForgotPasswordEmail, LoginUIProvider::EmailInvalid);
    EXPECT_FALSE(v->emailErrorPopup->isHidden());
    EXPECT_EQ(v->emailTextField->text(), "lost@b.org") << "the submitted address is put back";
    // A known error on the field holds the next request back.
    listener.calls.clear();
    // Unlike step 2 of the registration, where an error found while typing lets the request
    // through, this view sends nothing while its error stands.
    tap(*v->sendRequestButton);
    EXPECT_TRUE(listener.calls.empty());
    // The sign-in view forgets the reset's address.
    show(qcs::SignIn);
    EXPECT_TRUE(c().forgot_password_view_address.empty());
}

TEST_F(LoginViewControllerTest, FieldsWithoutADisplayAndBackgroundFailuresChangeNothing) {
    show(qcs::SignIn);
    // Holds on to the current view, so that its identity can be compared after calls that must not
    // replace it.
    const auto before = c().halvernView();
    for (int field : {0, 11, 14, 20, 23})  // 14 the year, 23 another password
        provider->showError(field, 1);
    EXPECT_TRUE(signIn().emailErrorButton->isHidden());
    EXPECT_TRUE(signIn().passwordErrorButton->isHidden());
    // A failed background check: nothing pressed, no failure view.
    show(qcs::NoNetworkConnectivity);
    // The failure view depends on a pressed button, and none has been pressed since the sign-in
    // view came up.
    EXPECT_EQ(c().halvernView(), before);
    EXPECT_FALSE(before->isHidden());
    // A pressed button's failed request shows it.
    signIn().emailTextField->setText("a@b.org");
    signIn().passwordTextField->setText("pw");
    // The tap sets the pressed state, which lasts through the progress view, so the same failure
    // number now brings up its view.
    tap(*signIn().signInButton);
    show(qcs::ConnectingToNetwork);
    show(qcs::NoNetworkConnectivity);
    ASSERT_NE(shown<qcs::SNetworkFailureView>(), nullptr);
    listener.calls.clear();
    tap(*shown<qcs::SNetworkFailureView>()->backButton);
    EXPECT_EQ(listener.calls, Calls{"button 0"});
    // Numbers without a view do nothing, not even hide.
    for (int view : {1, 4, 15, -1}) show(qcs::LoginView(view));
    EXPECT_FALSE(c().halvernView()->isHidden());
}

// The reasons are crossed on purpose: WrongPassword without a press gives the length text, and
// PasswordTooShort after a press gives "Wrong password". The reason passed in plays no part in the
// text.
TEST_F(LoginViewControllerTest, ThePasswordErrorTextDependsOnThePressedButtonAlone) {
    show(qcs::SignIn);
    provider->showError(LoginUIProvider::SignInPassword, LoginUIProvider::WrongPassword);
    EXPECT_EQ(signIn().passwordErrorPopup->text(), "Password must contain at least 8 characters");
    EXPECT_TRUE(signIn().passwordErrorPopup->isHidden());
    c().signInPressed = true;
    provider->showError(LoginUIProvider::SignInPassword, LoginUIProvider::PasswordTooShort);
    EXPECT_EQ(signIn().passwordErrorPopup->text(), "Wrong password");
    EXPECT_FALSE(signIn().passwordErrorPopup->isHidden());
    // Rebuilt: the text follows the kept password's length.
    c().view_password = "12345678";
    // A rebuilt view has no press to go by and uses the kept password: 8 bytes give "Wrong
    // password", the 7 below give the length text.
    show(qcs::SignIn);
    EXPECT_EQ(signIn().passwordErrorPopup->text(), "Wrong password");
    c().view_password = "1234567";
    show(qcs::SignIn);
    EXPECT_EQ(signIn().passwordErrorPopup->text(), "Password must contain at least 8 characters");
}

TEST_F(LoginViewControllerTest, StatusViewsShowTheAddressAndReportTheirButtons) {
    show(qcs::SignIn);
    signIn().emailTextField->setText("new@b.org");
    signIn().passwordTextField->setText("secret123");
    // The tap carries the typed address into the controller, from which both status views take it.
    tap(*signIn().signInButton);
    show(qcs::ThanksForRegistering);
    auto* thanks = shown<qcs::SThanksForRegisteringView>();
    ASSERT_NE(thanks, nullptr);
    EXPECT_EQ(thanks->registrationEmail->text(), "new@b.org");
    EXPECT_EQ(thanks->registrationEmail->textColor(), 0xFFFF0000u);
    EXPECT_EQ(thanks->registrationEmail->alignment(), qcs::ui::Label::AlignCenter);
    show(qcs::AccountNotVerified);
    EXPECT_EQ(shown<qcs::SAccountNotVerifiedView>()->verificationEmail->text(), "new@b.org");
    listener.calls.clear();
    tap(*shown<qcs::SAccountNotVerifiedView>()->okButton);
    EXPECT_EQ(listener.calls, Calls{"button 2"});
    // The flow closes the interface: the password is wiped, the address kept.
    provider->hideView();
    // The password has to go from the controller too; a copy left there could be filled into the
    // view when it is next shown.
    EXPECT_TRUE(c().view_password.empty());
    // The sign-in view is not the one on screen here, yet the controller still holds it, so its
    // field has to be emptied as well.
    EXPECT_TRUE(signIn().passwordTextField->text().empty());
    EXPECT_TRUE(c().background()->isHidden());
    EXPECT_TRUE(c().halvernView()->isHidden());
}

TEST_F(LoginViewControllerTest, HelpPagesShowTheirPictureAndText) {
    struct Case {
        qcs::LoginView page;
        std::string image, text, button;
    };
    // Pages 9 and 10 keep the faces the view's interface file gives.
    const std::string own = IMAGES + "plumfrost_button_next";
    // The third page ends the series, so its button gets the "button_ok" picture in place of the
    // next arrow.
    for (const Case& k :
         {Case{qcs::Help1, IMAGES + "save_online", "Save scores, stars and achievements online!", own},
          Case{qcs::Help2, IMAGES + "pl_help_sync", "Continue playing on another device!", own},
          Case{qcs::Help3, IMAGES + "powerup_help",
               "Use the same characters and credits on your iPhone, iPod touch and iPad!", IMAGES + "button_ok"}}) {
        show(k.page);
        auto* v = shown<qcs::SInfoView>();
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->imageView->imageName(), k.image);
        EXPECT_EQ(v->label->text(), k.text);
        EXPECT_EQ(v->nextButton->image(qcs::ui::Button::Normal), k.button);
        // The pressed face is the normal name with "_down" added, such as "button_ok_down", and
        // must change together with the normal one.
        EXPECT_EQ(v->nextButton->image(qcs::ui::Button::Highlighted), k.button + "_down");
    }
}

// The position is compared with the one at rest, 50 higher while a field is edited. Going from
// field to field starts a new movement, and its end must be the same 50 and not 100.
TEST_F(LoginViewControllerTest, EditingMovesTheViewUpAndBackOnTheFrameClock) {
    show(qcs::SignIn);
    const float y = signIn().frame().y;
    tap(*signIn().emailTextField);
    testing_support::pumpFrames(10);
    window->advance(0.35f);
    EXPECT_EQ(signIn().frame().y, y - 50);
    // From one field to the other: down and up again, no drift.
    window->advance(0.1f);
    tap(*signIn().passwordTextField);
    window->advance(0.1f);
    // The 0.1 s before this leave the second movement under way; the further 0.35 s let it finish
    // before the position is compared.
    window->advance(0.35f);
    EXPECT_EQ(signIn().frame().y, y - 50);
    // The return key in the password field closes the keyboard: back down.
    window->keyReturn();
    window->advance(0.35f);
    EXPECT_EQ(signIn().frame().y, y);
    EXPECT_EQ(qcs::ui::TextField::focused(), nullptr);
    EXPECT_TRUE(listener.calls.empty()) << "return does not sign in";
}

TEST_F(LoginViewControllerTest, ButtonsAndLinksReportTheirNumbers) {
    show(qcs::SignIn);
    tap(*signIn().questionButton);
    tap(*signIn().closeButton);
    tap(*signIn().registerLabel);
    tap(*signIn().forgotPasswordLabel);
    // The outer parentheses keep the commas in the braces from being taken as separators of the
    // macro's arguments.
    EXPECT_EQ(listener.calls, (Calls{"button 0", "button 1", "button 3", "button 6"}));
    // Without a listener the views keep working and report nothing.
    c().setHalvernViewEventListener(nullptr);
    listener.calls.clear();
    // The check for an empty address is the controller's own, so its error appears without anyone
    // to report to.
    tap(*signIn().signInButton);
    EXPECT_FALSE(signIn().emailErrorPopup->isHidden());
    tap(*signIn().closeButton);
    EXPECT_TRUE(listener.calls.empty());
}

TEST_F(LoginViewControllerTest, TheEndOfTheBridgeTakesItsViewsAway) {
    show(qcs::SignIn);
    // Leaves a check of the address waiting when the provider is destroyed.
    typeInto(*signIn().emailTextField, "a@b.org");
    EXPECT_EQ(window->subviews().size(), 2u);
    provider.reset();
    EXPECT_TRUE(window->subviews().empty());
    // 200 frames are about 3.3 s, well past the two-second wait. The listener is still there, so a
    // late check would be recorded.
    testing_support::pumpFrames(200);
    EXPECT_TRUE(listener.calls.empty()) << "the pending check died with the controller";
}

}  // namespace
