/*
 * Builds the account views, puts one at a time over a dimmed background and turns their touches
 * and typing into calls on the listener. Buttons and links report a position or link, while the
 * form buttons check the fields first and then hand over the entered text. Typed text, the chosen
 * birth date and the gender are kept here, so a view shown again can be refilled. Error calls act
 * on the view now visible, and the pressed flags decide whether an error is spelled out or just
 * marked with an icon. Typing starts a delayed check whose verdict comes back through those same
 * error calls.
 */
#include "cloud/loginui/HalvernLoginUIImplWrapper.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "cloud/loginui/HalvernViewEventListener.h"
#include "cloud/loginui/LoginUILanguage.h"
#include "cloud/loginui/SAccountNotVerifiedView.h"
#include "cloud/loginui/SForgotPasswordView.h"
#include "cloud/loginui/SInfoView.h"
#include "cloud/loginui/SNetworkFailureView.h"
#include "cloud/loginui/SPasswordResetConfirmationView.h"
#include "cloud/loginui/SProgressView.h"
#include "cloud/loginui/SRegisterView1.h"
#include "cloud/loginui/SRegisterView2.h"
#include "cloud/loginui/SRegistrationFailureView.h"
#include "cloud/loginui/SSignInView.h"
#include "cloud/loginui/STap.h"
#include "cloud/loginui/SThanksForRegisteringView.h"
#include "cloud/loginui/SUtils.h"
#include "cloud/loginui/Screen.h"
#include "cloud/loginui/Window.h"
#include "engine/lang/Log.h"

namespace qcs {
namespace {

constexpr const char* TAG = "LoginUI";

// Declared apart from its body to carry the attribute: the compiler then checks the arguments from
// the fifth on against the format in the fourth.
void log(lang::log::Level level, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void log(lang::log::Level level, const char* function, int line, const char* format, ...) {
    // Longer messages are cut to 255 characters plus the terminator; vsnprintf does not write past
    // the buffer.
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // The finished text goes through "%s", so a percent sign that came in with an argument is not
    // read as a format again.
    lang::log::write(TAG, __FILE__, function, line, level, "%s", text);
}
// A macro, so that __func__ and __LINE__ name the caller and not the helper.
#define LOG_DEBUG(...) log(lang::log::LEVEL_DEBUG, __func__, __LINE__, __VA_ARGS__)

std::string text(const char* key, const char* fallback) { return localizedString(key, fallback); }
std::string emailRequired() { return text("quilm_id_validate_email_required", "Please enter your email address"); }
std::string emailInvalid() { return text("quilm_id_validate_email_invalid", "Please enter a valid email address"); }
std::string passwordRequired() { return text("quilm_id_validate_password_required", "Please enter a password"); }
std::string passwordHelp() {
    return text("quilm_id_password_help_text", "Password must contain at least 8 characters");
}
std::string wrongPassword() { return text("quilm_id_wrong_password", "Wrong password"); }

// Overwritten before it is let go: the text does not linger in freed memory.
void wipe(std::string& secret) {
    std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
}

}  // namespace

// Sizes the background to the whole screen: with sides of 1024 and 768 it is 768 wide and 1024
// high in portrait, and the reverse in landscape. It stays hidden until a view shows.
HalvernLoginUIImplWrapper::HalvernLoginUIImplWrapper(std::shared_ptr<ui::Window> window)
    : m_window(std::move(window)), m_background(std::make_shared<ui::View>()) {
    const ui::Screen& screen = ui::Screen::current();
    const float L = screen.longerSide(), S = screen.shorterSide();
    m_background->setFrame(SUtils::isPortraitOrientation() ? ui::Rect{0, 0, S, L} : ui::Rect{0, 0, L, S});
    m_background->setBackgroundColor(BACKGROUND_COLOUR);
    m_background->setHidden(true);
    // The timers capture this directly, because weak_from_this() yields nothing usable inside a
    // constructor. That makes it necessary to stop both timers in the destructor.
    emailTimer.setCallback([this] { isEmailValid(); });
    passwordTimer.setCallback([this] { isPasswordValid(); });
}

// Takes everything off the window and wipes the stored password. Giving up the keyboard in
// hideView may still fire field handlers, but their weak pointers can no longer be locked here, so
// they do nothing.
HalvernLoginUIImplWrapper::~HalvernLoginUIImplWrapper() {
    hideView();
    emailTimer.stop();
    passwordTimer.stop();
    if (m_halvernView) m_halvernView->removeFromSuperview();
    m_background->removeFromSuperview();
    wipe(view_password);
}

template <class V>
V* HalvernLoginUIImplWrapper::shown() const {
    // Gives the current view if it is a V and not hidden, else null. A null current view is fine,
    // as dynamic_cast passes null through. Hiding a view is therefore enough to make later error
    // calls skip it.
    V* view = dynamic_cast<V*>(m_halvernView.get());
    return view && !view->isHidden() ? view : nullptr;
}

// ---- presentation

void HalvernLoginUIImplWrapper::showHalvernView(const std::shared_ptr<ui::View>& view) {
    // Only the current view stays in the window, right in front of the
    // dimmed background.
    if (m_halvernView && m_halvernView != view) m_halvernView->removeFromSuperview();
    // Recorded even when there is no window, so the current view is known although nothing is
    // attached.
    m_halvernView = view;
    // The target of the last keyboard move belonged to the former view; kept, it would send the
    // new one to the wrong place.
    m_animatedTo.reset();
    // Taken out and added again, the background lands above whatever the window already holds, and
    // the view added after it lands above the background.
    m_background->removeFromSuperview();
    m_background->setHidden(false);
    if (!m_window || !view) return;
    m_window->addSubview(m_background);
    view->removeFromSuperview();
    view->setHidden(false);
    m_window->addSubview(view);
}

// Hides the current view but keeps it as m_halvernView and in the window; shown() then returns
// null until a view is shown again.
void HalvernLoginUIImplWrapper::hideView() {
    if (m_halvernView) m_halvernView->setHidden(true);
    m_background->setHidden(true);
    // Must come before the tweens are cancelled: a field that loses focus can start the downward
    // move through endAnimateSignInView.
    resignAllFirstResponders();
    // The keyboard's last move ends with the view.
    if (m_halvernView && m_window) m_window->tweens().cancel(m_halvernView.get());
}

// Goes through every kept view that has text fields, not just the current one, since the focused
// field may sit in a view that is about to be replaced.
void HalvernLoginUIImplWrapper::resignAllFirstResponders() {
    if (signInView) {
        signInView->emailTextField->resignFirstResponder();
        signInView->passwordTextField->resignFirstResponder();
    }
    if (registerView2) {
        registerView2->emailTextField->resignFirstResponder();
        registerView2->passwordTextField->resignFirstResponder();
    }
    if (forgotPasswordView) forgotPasswordView->emailTextField->resignFirstResponder();
}

// Clears the password from the stored copy and from both forms that may still hold it, so that
// neither a kept view nor a rebuilt one brings it back.
void HalvernLoginUIImplWrapper::forgetPassword() {
    wipe(view_password);
    if (signInView) signInView->passwordTextField->setText("");
    if (registerView2) registerView2->passwordTextField->setText("");
}

// Binds a button to a member function. The wrapper owns the views and they own these closures, so
// a strong pointer here would form a cycle and keep both alive. The lock also keeps the wrapper
// alive while the action runs, even if the listener lets go of it. The wrapper must be owned by a
// shared_ptr before this is called, or the button does nothing.
void HalvernLoginUIImplWrapper::wire(ui::Button& button, void (HalvernLoginUIImplWrapper::*action)()) {
    std::weak_ptr<HalvernLoginUIImplWrapper> weak = weak_from_this();
    button.setAction([weak, action](ui::Button&) {
        if (auto self = weak.lock()) ((*self).*action)();
    });
}

// The same weak binding as in wire, for labels that act as links.
void HalvernLoginUIImplWrapper::wireTap(ui::View& label, void (HalvernLoginUIImplWrapper::*action)()) {
    std::weak_ptr<HalvernLoginUIImplWrapper> weak = weak_from_this();
    // As the platform's recogniser delegate would, it leaves touches on buttons to them.
    STap::add(label, [weak, action](ui::View&, ui::Point) {
        if (auto self = weak.lock()) ((*self).*action)();
    });
}

// Connects focus to the keyboard animation and each change to the delayed check; email chooses
// which of the two checks a change starts.
void HalvernLoginUIImplWrapper::wireField(ui::TextField& field, bool email) {
    std::weak_ptr<HalvernLoginUIImplWrapper> weak = weak_from_this();
    field.onBegin = [weak](ui::TextField& f) {
        if (auto self = weak.lock()) self->startAnimateSignInView(f);
    };
    field.onEnd = [weak](ui::TextField& f) {
        if (auto self = weak.lock()) self->endAnimateSignInView(f);
    };
    field.onChange = [weak, email](ui::TextField& f) {
        if (auto self = weak.lock()) email ? self->checkEmailValidity(f) : self->checkPasswordValidity(f);
    };
}

void HalvernLoginUIImplWrapper::showSignInView() {
    resignAllFirstResponders();
    signInView = SSignInView::signInView();
    SSignInView& v = *signInView;
    // Refilled before wireField below, so that setting the text is not taken for typing by the
    // handlers added there.
    if (!view_address.empty() || !view_password.empty()) {
        v.emailTextField->setText(view_address);
        v.passwordTextField->setText(view_password);
    }
    // Back at sign-in the reset address is dropped, so the forgot-password view next opens with an
    // empty field.
    forgot_password_view_address.clear();
    // The error flags outlive the view: an error found before another view took over gets its icon
    // and text back here, though the message stays closed until asked for.
    if (isEmailError) {
        v.emailErrorButton->setHidden(false);
        v.setEmailErrorText(errorText);
    }
    if (isPasswordError) {
        v.passwordErrorButton->setHidden(false);
        // A stored password of 8 or more was long enough, so it must have been the wrong one; with
        // 7 or fewer the length rule is shown instead.
        v.setPasswordErrorText(view_password.size() > 7 ? wrongPassword() : passwordHelp());
    }
    wire(*v.signInButton, &HalvernLoginUIImplWrapper::signInAction);
    wire(*v.closeButton, &HalvernLoginUIImplWrapper::topRightButtonAction);
    wire(*v.questionButton, &HalvernLoginUIImplWrapper::topLeftButtonAction);
    wireField(*v.emailTextField, true);
    wireField(*v.passwordTextField, false);
    wireTap(*v.forgotPasswordLabel, &HalvernLoginUIImplWrapper::forgotPasswordAction);
    wireTap(*v.registerLabel, &HalvernLoginUIImplWrapper::showRegisterViewAction);
    showHalvernView(signInView);
}

// Restores the date chosen earlier, where 0 means not chosen yet. The three leading spaces are
// padding inside the field, which registerViewdob strips or skips when it reads the text back.
void HalvernLoginUIImplWrapper::showRegisterView1() {
    resignAllFirstResponders();
    registerView1 = SRegisterView1::registerView1();
    SRegisterView1& v = *registerView1;
    // The back button of this step reports TopRight and the question mark TopLeft, while step two
    // has back on TopLeft. The listener gets just the position, so it has to know which view is
    // current.
    wire(*v.backButton, &HalvernLoginUIImplWrapper::topRightButtonAction);
    wire(*v.questionButton, &HalvernLoginUIImplWrapper::topLeftButtonAction);
    wire(*v.continueButton, &HalvernLoginUIImplWrapper::continueAction);
    if (selectedDay != 0) v.dayTextField->setText("   " + std::to_string(selectedDay));
    // Months count from 1 and the array from 0: month 5 reads entry 4. The range test keeps 0 from
    // indexing before the start.
    if (selectedMonth >= 1 && selectedMonth <= 12)
        v.monthTextField->setText("   " + SUtils::monthArray()[size_t(selectedMonth - 1)]);
    if (selectedYear != 0) v.yearTextField->setText("   " + std::to_string(selectedYear));
    showHalvernView(registerView1);
}

void HalvernLoginUIImplWrapper::showRegisterView2() {
    resignAllFirstResponders();
    registerView2 = SRegisterView2::registerView2();
    SRegisterView2& v = *registerView2;
    if (!view_address.empty() || !view_password.empty()) {
        v.emailTextField->setText(view_address);
        v.passwordTextField->setText(view_password);
    }
    wire(*v.backButton, &HalvernLoginUIImplWrapper::topLeftButtonAction);
    wire(*v.closeButton, &HalvernLoginUIImplWrapper::topRightButtonAction);
    wire(*v.registerButton, &HalvernLoginUIImplWrapper::registerAction);
    wire(*v.gender_male_button, &HalvernLoginUIImplWrapper::genderMaleSelectedAction);
    wire(*v.gender_female_button, &HalvernLoginUIImplWrapper::genderFemaleSelectedAction);
    wireField(*v.emailTextField, true);
    wireField(*v.passwordTextField, false);
    // Runs the button's own action to restore the choice, which sets both images and the flag
    // together. registerView2 must already be assigned, as the action works on it.
    if (isGenderFemaleSelected)
        genderFemaleSelectedAction();
    else
        genderMaleSelectedAction();
    showHalvernView(registerView2);
}

void HalvernLoginUIImplWrapper::showForgotPasswordView() {
    // The address itself stays out of the log.
    LOG_DEBUG("forgot_password_view_address : (%zu bytes)", forgot_password_view_address.size());
    forgotPasswordView = SForgotPasswordView::forgotPasswordView();
    SForgotPasswordView& v = *forgotPasswordView;
    // Filled after a request was sent from here, so the user returning from a failure finds the
    // address again.
    if (!forgot_password_view_address.empty()) {
        LOG_DEBUG("forgot_password_view_address is not empty");
        v.emailTextField->setText(forgot_password_view_address);
    } else {
        LOG_DEBUG("forgot_password_view_address is empty");
    }
    wire(*v.sendRequestButton, &HalvernLoginUIImplWrapper::requestNewPasswordAction);
    wire(*v.backButton, &HalvernLoginUIImplWrapper::topLeftButtonAction);
    wireField(*v.emailTextField, true);
    showHalvernView(forgotPasswordView);
}

void HalvernLoginUIImplWrapper::showPasswordResetSuccessView() {
    // No member keeps this view; m_halvernView holds it until the next one is shown. The same goes
    // for the other confirmation, failure and help views below.
    auto v = SPasswordResetConfirmationView::passwordResetConfirmationView();
    wire(*v->okButton, &HalvernLoginUIImplWrapper::bottomRightButtonAction);
    showHalvernView(v);
}

void HalvernLoginUIImplWrapper::showRegisterAccountSuccessView() {
    auto v = SThanksForRegisteringView::thanksForRegisteringView();
    wire(*v->okButton, &HalvernLoginUIImplWrapper::bottomRightButtonAction);
    // The address comes from the last form used, so view_address must not be cleared between the
    // request and this view.
    v->registrationEmail->setText(view_address);
    v->registrationEmail->setTextColor(REGISTRATION_EMAIL_COLOUR);
    v->registrationEmail->setAlignment(ui::Label::AlignCenter);
    showHalvernView(v);
}

void HalvernLoginUIImplWrapper::showRegistrationFailureView() {
    auto v = SRegistrationFailureView::registrationFailureView();
    wire(*v->okButton, &HalvernLoginUIImplWrapper::bottomRightButtonAction);
    showHalvernView(v);
}

void HalvernLoginUIImplWrapper::showAccountNotVerifiedView() {
    auto v = SAccountNotVerifiedView::accountNotVerifiedView();
    wire(*v->okButton, &HalvernLoginUIImplWrapper::bottomRightButtonAction);
    v->verificationEmail->setText(view_address);
    showHalvernView(v);
}

// Tells a failed request from a failed background check by the pressed flags, which are read here
// and left as they are.
void HalvernLoginUIImplWrapper::showNetworkFailureView() {
    // A background check that failed shows nothing: only a pressed button's
    // request does.
    if (!signInPressed && !forgotPasswordPressed && !registerPressed) return;
    hideView();
    auto v = SNetworkFailureView::networkFailureView();
    wire(*v->backButton, &HalvernLoginUIImplWrapper::topLeftButtonAction);
    showHalvernView(v);
}

// Becomes the current view, so while it shows no form counts as shown and field errors reach no
// field. A form has to be shown again before its errors are reported.
void HalvernLoginUIImplWrapper::showProgressView() {
    progressView = SProgressView::progressView();
    showHalvernView(progressView);
}

// Hides just the progress view; the background stays up for the view that follows.
void HalvernLoginUIImplWrapper::hideProgressView() {
    if (progressView) progressView->setHidden(true);
}

// Only pages 9 to 11 fill in a picture and text; another number shows the view as it was made.
// Page 11 is the last, so its next button turns into an OK button.
void HalvernLoginUIImplWrapper::showTutorialView(int page) {
    auto v = SInfoView::infoView();
    wire(*v->nextButton, &HalvernLoginUIImplWrapper::bottomRightButtonAction);
    const std::string path = SUtils::pathToImage();
    if (page == 9) {
        v->imageView->setImageName(path + "save_online");
        v->label->setText(text("quilm_id_velvane_help1", "Save scores, stars and achievements online!"));
    } else if (page == 10) {
        v->imageView->setImageName(path + "pl_help_sync");
        v->label->setText(text("quilm_id_velvane_help4", "Continue playing on another device!"));
    } else if (page == 11) {
        v->imageView->setImageName(path + "powerup_help");
        v->nextButton->setImage(ui::Button::Normal, path + "button_ok");
        v->nextButton->setImage(ui::Button::Highlighted, path + "button_ok_down");
        v->label->setText(text("quilm_id_velvane_help_ios",
                               "Use the same characters and credits on your iPhone, iPod touch and iPad!"));
    }
    showHalvernView(v);
}

// ---- errors

HalvernLoginUIImplWrapper::FieldParts HalvernLoginUIImplWrapper::emailParts() const {
    // Collects the pieces of the e-mail field in whichever view is visible, so the error code need
    // not know the differing member names. The pointers are borrowed and hold only while that view
    // lives. With no such view all are null, and callers test field or the view first.
    if (auto* v = shown<SSignInView>())
        return {v->emailTextFieldleftbox.get(), v->emailTextField.get(), v->emailTextFieldrightbox.get(),
                v->emailErrorButton.get()};
    if (auto* v = shown<SForgotPasswordView>())
        return {v->emailTextFieldLeft.get(), v->emailTextField.get(), v->emailTextFieldRight.get(),
                v->emailErrorButton.get()};
    if (auto* v = shown<SRegisterView2>())
        return {v->emailTextFieldLeft.get(), v->emailTextField.get(), v->emailTextFieldRight.get(),
                v->emailErrorButton.get()};
    return {};
}

// As emailParts, but the forgot-password view has no password field and so yields empty parts.
HalvernLoginUIImplWrapper::FieldParts HalvernLoginUIImplWrapper::passwordParts() const {
    if (auto* v = shown<SSignInView>())
        return {v->passwordTextFieldleftbox.get(), v->passwordTextField.get(), v->passwordTextFieldrightbox.get(),
                v->passwordErrorButton.get()};
    if (auto* v = shown<SRegisterView2>())
        return {v->passwordTextFieldLeft.get(), v->passwordTextField.get(), v->passwordTextFieldRight.get(),
                v->passwordErrorButton.get()};
    return {};
}

// Swaps the skin of the field and its two end pieces together, or does nothing for empty parts.
void HalvernLoginUIImplWrapper::setErrorImages(const FieldParts& parts, bool error) {
    if (parts.field) SSkinnedTextField::skin(*parts.left, *parts.field, *parts.right, error);
}

// Returns the sign-in or second registration view through their common base. The forgot-password
// view is not covered, which is why the e-mail setters below handle it separately.
SFormView* HalvernLoginUIImplWrapper::shownForm() const {
    if (auto* v = shown<SSignInView>()) return v;
    return shown<SRegisterView2>();
}

void HalvernLoginUIImplWrapper::setEmailErrorText(const std::string& message) {
    if (auto* v = shownForm()) v->setEmailErrorText(message);
    if (auto* v = shown<SForgotPasswordView>()) v->setEmailErrorText(message);
}

void HalvernLoginUIImplWrapper::setEmailErrorVisible(bool visible) {
    if (auto* v = shownForm()) v->setEmailErrorVisible(visible);
    if (auto* v = shown<SForgotPasswordView>()) v->setEmailErrorVisible(visible);
}

void HalvernLoginUIImplWrapper::setPasswordErrorText(const std::string& message) {
    if (auto* v = shownForm()) v->setPasswordErrorText(message);
}

void HalvernLoginUIImplWrapper::setPasswordErrorVisible(bool visible) {
    if (auto* v = shownForm()) v->setPasswordErrorVisible(visible);
}

// For mistakes found at once when a button is pressed: icon, open message and error skin together,
// whatever the pressed flags say. The message is also kept in errorText, from which showSignInView
// restores it.
void HalvernLoginUIImplWrapper::showEmailErrorInFull(const std::string& message) {
    const FieldParts parts = emailParts();
    if (!parts.field) return;
    errorText = message;
    setEmailErrorText(message);
    setEmailErrorVisible(true);
    parts.errorButton->setHidden(false);
    setErrorImages(parts, true);
}

// Runs on each change of the e-mail field. Dropping the pressed flags means that an answer to an
// earlier press, arriving after the user typed on, gets an icon at most and no open message or
// network failure view.
void HalvernLoginUIImplWrapper::clearEmailTextFieldErrors() {
    if (shown<SSignInView>()) {
        signInPressed = forgotPasswordPressed = registerPressed = false;
        isEmailError = false;
    } else if (shown<SForgotPasswordView>() || shown<SRegisterView2>()) {
        signInPressed = forgotPasswordPressed = registerPressed = false;
    } else {
        // Leaving here also protects the lines below, since emailParts would hold null pointers.
        return;
    }
    const FieldParts parts = emailParts();
    parts.errorButton->setHidden(true);
    setEmailErrorVisible(false);
    setErrorImages(parts, false);
}

// As for the e-mail, but each form drops just its own flag. In registration the tooltip button
// returns, because it and the error icon replace each other.
void HalvernLoginUIImplWrapper::clearPasswordTextFieldErrors() {
    if (shown<SSignInView>()) {
        signInPressed = false;
        isPasswordError = false;
    } else if (auto* v = shown<SRegisterView2>()) {
        registerPressed = false;
        v->passwordTooltipButton->setHidden(false);
    } else {
        return;
    }
    const FieldParts parts = passwordParts();
    parts.errorButton->setHidden(true);
    setPasswordErrorVisible(false);
    setErrorImages(parts, false);
}

// Shows the verdict on an address: reason 2 is already registered, 3 is not found, anything else
// is invalid. A verdict from the delayed check adds the icon and prepares the text; only after a
// pressed button does the message open and the field change its skin. The flag is then used up, so
// the next verdict from a delayed check is quiet again.
void HalvernLoginUIImplWrapper::showEmailError(int reason) {
    LOG_DEBUG("showEmailError: %d", reason);
    const std::string message = reason == 2   ? text("quilm_id_email_taken", "This email address has already been registered")
                                : reason == 3 ? text("quilm_id_wrong_email", "Email address not found")
                                              : emailInvalid();
    errorText = message;
    const FieldParts parts = emailParts();
    if (shown<SSignInView>()) {
        isEmailError = true;
        setEmailErrorText(message);
        parts.errorButton->setHidden(false);
        if (signInPressed) {
            // Checks still waiting are called off, so that they do not bring a second verdict over
            // the one just shown.
            invalidateEmailTimer();
            invalidatePasswordTimer();
            setEmailErrorVisible(true);
            setErrorImages(parts, true);
            signInPressed = false;
        }
    } else if (auto* v = shown<SForgotPasswordView>()) {
        parts.errorButton->setHidden(false);
        setEmailErrorText(message);
        if (forgotPasswordPressed) {
            invalidateEmailTimer();
            setEmailErrorVisible(true);
            setErrorImages(parts, true);
            forgotPasswordPressed = false;
            // Puts back the address that was sent, as requestNewPasswordAction stored it.
            v->emailTextField->setText(forgot_password_view_address);
        }
    } else if (shown<SRegisterView2>()) {
        parts.errorButton->setHidden(false);
        setEmailErrorText(message);
        if (registerPressed) {
            setEmailErrorVisible(true);
            invalidateEmailTimer();
            invalidatePasswordTimer();
            setErrorImages(parts, true);
            registerPressed = false;
        }
    }
}

// Marks day and month but not the year. The marks go with the next press of Continue, which resets
// all three fields first.
void HalvernLoginUIImplWrapper::showInvalidDayError() {
    auto* v = shown<SRegisterView1>();
    if (!v) return;
    const std::string image = SUtils::pathToImage() + "plumfrost_datemonthyear_button_error";
    v->dayTextField->setBackgroundImage(image);
    v->monthTextField->setBackgroundImage(image);
}

void HalvernLoginUIImplWrapper::showPasswordError() {
    const FieldParts parts = passwordParts();
    if (shown<SSignInView>()) {
        parts.errorButton->setHidden(false);
        isPasswordError = true;
        // Without a pressed button the verdict comes from the delayed check, so the text explains
        // the length rule and stays closed. After a press the password itself was refused, and the
        // message says so and opens.
        if (!signInPressed) {
            setPasswordErrorText(passwordHelp());
            return;
        }
        setPasswordErrorText(wrongPassword());
        setPasswordErrorVisible(true);
        setErrorImages(parts, true);
        signInPressed = false;
    } else if (auto* v = shown<SRegisterView2>()) {
        parts.errorButton->setHidden(false);
        // The tooltip button gives way to the error icon until the next change of the field.
        v->passwordTooltipButton->setHidden(true);
        if (!registerPressed) {
            setPasswordErrorText(passwordHelp());
            return;
        }
        setErrorImages(parts, true);
        registerPressed = false;
    }
}

// Zero changes nothing. Otherwise the message opens whether or not a button was pressed, and the
// flags are left alone; sign-in speaks of a wrong password, registration of the length rule.
void HalvernLoginUIImplWrapper::showPasswordErrorIconAndMessage(int show) {
    if (!show) return;
    const FieldParts parts = passwordParts();
    if (shown<SSignInView>()) {
        parts.errorButton->setHidden(false);
        setPasswordErrorText(wrongPassword());
    } else if (auto* v = shown<SRegisterView2>()) {
        parts.errorButton->setHidden(false);
        v->passwordTooltipButton->setHidden(true);
        setPasswordErrorText(passwordHelp());
    } else {
        return;
    }
    setPasswordErrorVisible(true);
    setErrorImages(parts, true);
}

// ---- actions

void HalvernLoginUIImplWrapper::signInAction() {
    // Set before the listener is called, because showEmailError and showPasswordError read it when
    // the answer arrives. Each early exit for an empty field resets it, as no request is under way
    // then.
    signInPressed = true;
    auto* v = shown<SSignInView>();
    if (!v) return;
    if (v->emailTextField->text().empty()) {
        isEmailError = true;
        showEmailErrorInFull(emailRequired());
        signInPressed = false;
        return;
    }
    if (v->passwordTextField->text().empty()) {
        isPasswordError = true;
        const FieldParts parts = passwordParts();
        setPasswordErrorText(passwordRequired());
        setPasswordErrorVisible(true);
        parts.errorButton->setHidden(false);
        setErrorImages(parts, true);
        signInPressed = false;
        return;
    }
    // Stored before the call so that the sign-in view can be refilled if the listener replaces it
    // and later comes back.
    view_address = v->emailTextField->text();
    view_password = v->passwordTextField->text();
    if (m_listener) m_listener->handleLogin(view_address, view_password);
}

void HalvernLoginUIImplWrapper::registerAction() {
    registerPressed = true;
    auto* v = shown<SRegisterView2>();
    if (!v) return;
    view_address = v->emailTextField->text();
    view_password = v->passwordTextField->text();
    if (view_address.empty()) {
        showEmailErrorInFull(emailRequired());
        registerPressed = false;
        return;
    }
    const FieldParts password = passwordParts();
    // 7 is refused and 8 passes. Unlike the sign-in form, which asks just for some text,
    // registration applies the length rule before anything is sent.
    if (view_password.empty() || view_password.size() < 8) {
        password.errorButton->setHidden(false);
        v->passwordTooltipButton->setHidden(true);
        setPasswordErrorText(view_password.empty() ? passwordRequired() : passwordHelp());
        setPasswordErrorVisible(true);
        setErrorImages(password, true);
        if (view_password.empty() && !v->emailErrorButton->isHidden()) setErrorImages(emailParts(), true);
        registerPressed = false;
        return;
    }
    // The e-mail check's verdict does not hold the request back.
    if (registerView1) registerView1->setHidden(true);
    const std::string gender = isGenderFemaleSelected ? "female" : "male";
    // The listener may show other views: keep what is handed over.
    const std::string address = view_address, secret = view_password;
    // Remembers which view was pressed, as the listener may show another one, or build step two
    // anew, before it returns.
    std::shared_ptr<SRegisterView2> step2 = registerView2;
    if (m_listener) m_listener->handleRegister(address, secret, selectedDay, selectedMonth, selectedYear, gender);
    // Hides step two only if it is still the current view. Had the listener already shown it again
    // with an error, registerView2 would be a different object and must stay visible.
    if (step2 && step2 == registerView2 && m_halvernView == step2) step2->setHidden(true);
}

// Goes on only when all three fields are filled and no picker is open; otherwise it marks empty
// fields and closes the pickers. With a full date and a picker still open, the first press closes
// it and the second continues.
void HalvernLoginUIImplWrapper::continueAction() {
    auto* v = shown<SRegisterView1>();
    if (!v) return;
    const std::string path = SUtils::pathToImage();
    const std::string normal = path + SRegisterView1::DATE_IMAGE;
    const std::string error = path + "plumfrost_datemonthyear_button_error";
    // Marks from the previous attempt, including those of showInvalidDayError, are removed before
    // the fields are judged again.
    for (auto* field : {v->dayTextField.get(), v->monthTextField.get(), v->yearTextField.get()})
        field->setBackgroundImage(normal);
    int errors = 0;
    if (v->dayTextField->text().empty()) v->dayTextField->setBackgroundImage(error), ++errors;
    if (v->monthTextField->text().empty()) v->monthTextField->setBackgroundImage(error), ++errors;
    // An empty year is marked but counts as no error: the flow judges the date.
    if (v->yearTextField->text().empty()) v->yearTextField->setBackgroundImage(error);
    if (!v->yearTextField->text().empty() && errors == 0 && v->allPickersHidden()) {
        registerViewdob();
        // E-mail, password and gender are not asked until step two, so they go as empty strings.
        if (m_listener) m_listener->handleRegister("", "", selectedDay, selectedMonth, selectedYear, "");
        return;
    }
    v->dayFieldPicker->setHidden(true);
    v->monthFieldPicker->setHidden(true);
    v->yearFieldPicker->setHidden(true);
}

// Reads the fields back into the stored date, with 0 for an empty one. "   May" is trimmed to
// "May", found at index 4 and stored as 5, given English names. A name not in the list leaves the
// former month in place.
void HalvernLoginUIImplWrapper::registerViewdob() {
    if (!registerView1) return;
    SRegisterView1& v = *registerView1;
    selectedDay = v.dayTextField->text().empty() ? 0 : SRegisterView1::numberIn(v.dayTextField->text());
    if (v.monthTextField->text().empty()) {
        selectedMonth = 0;
    } else {
        const std::vector<std::string> months = SUtils::monthArray();
        auto it = std::find(months.begin(), months.end(), SRegisterView1::trimmed(v.monthTextField->text()));
        if (it != months.end()) selectedMonth = int(it - months.begin()) + 1;
    }
    selectedYear = v.yearTextField->text().empty() ? 0 : SRegisterView1::numberIn(v.yearTextField->text());
}

// Sets both images each time, so the two buttons cannot both look chosen. Without a step two view
// the stored choice stays unchanged.
void HalvernLoginUIImplWrapper::genderMaleSelectedAction() {
    if (!registerView2) return;
    const std::string path = SUtils::pathToImage();
    registerView2->gender_male_button->setImage(ui::Button::Normal, path + "plumfrost_gender_button_on", 0xFF2E8B57u);
    registerView2->gender_female_button->setImage(ui::Button::Normal, path + "plumfrost_gender_button_off",
                                                  0xFFFFFFFFu);
    isGenderFemaleSelected = false;
}

void HalvernLoginUIImplWrapper::genderFemaleSelectedAction() {
    if (!registerView2) return;
    const std::string path = SUtils::pathToImage();
    registerView2->gender_female_button->setImage(ui::Button::Normal, path + "plumfrost_gender_button_on",
                                                  0xFF2E8B57u);
    registerView2->gender_male_button->setImage(ui::Button::Normal, path + "plumfrost_gender_button_off", 0xFFFFFFFFu);
    isGenderFemaleSelected = true;
}

void HalvernLoginUIImplWrapper::showRegisterViewAction() {
    if (m_listener) m_listener->handleButtonPressed(HalvernViewEventListener::RegisterLink);
}

void HalvernLoginUIImplWrapper::forgotPasswordAction() {
    if (m_listener) m_listener->handleButtonPressed(HalvernViewEventListener::ForgotPasswordLink);
}

void HalvernLoginUIImplWrapper::requestNewPasswordAction() {
    // Typing here had stored the address for the delayed check. Emptied, it makes a check still
    // waiting end without asking the listener.
    view_address.clear();
    forgotPasswordPressed = true;
    auto* v = shown<SForgotPasswordView>();
    if (!v) return;
    const std::string address = v->emailTextField->text();
    if (address.empty()) {
        showEmailErrorInFull(emailRequired());
        forgotPasswordPressed = false;
        return;
    }
    // A visible error icon counts as a refusal already given, so the address must be edited, which
    // hides the icon, before it can be sent. Text made of spaces alone is refused too.
    if (SRegisterView1::trimmed(address).empty() || !v->emailErrorButton->isHidden()) {
        showEmailErrorInFull(emailInvalid());
        forgotPasswordPressed = false;
        return;
    }
    // Kept before the call: showForgotPasswordView and showEmailError both put it back into the
    // field.
    forgot_password_view_address = address;
    LOG_DEBUG("forgot_password_view_address is being set (%zu bytes)", address.size());
    if (m_listener) m_listener->handleRequestNewPassword(address);
}

void HalvernLoginUIImplWrapper::topLeftButtonAction() {
    // The question mark of step one leads here, so the date is saved before the help replaces the
    // view.
    if (shown<SRegisterView1>()) registerViewdob();
    if (m_listener) m_listener->handleButtonPressed(HalvernViewEventListener::TopLeft);
}

void HalvernLoginUIImplWrapper::topRightButtonAction() {
    if (m_listener) m_listener->handleButtonPressed(HalvernViewEventListener::TopRight);
}

void HalvernLoginUIImplWrapper::bottomRightButtonAction() {
    if (m_listener) m_listener->handleButtonPressed(HalvernViewEventListener::BottomRight);
}

// ---- delayed checks

void HalvernLoginUIImplWrapper::checkEmailValidity(ui::TextField& field) {
    // Old errors go at once, not after the delay, since they concern text that has just changed.
    clearEmailTextFieldErrors();
    invalidateEmailTimer();
    view_address = field.text();
    emailTimer.start(CHECK_DELAY);
}

void HalvernLoginUIImplWrapper::checkPasswordValidity(ui::TextField& field) {
    clearPasswordTextFieldErrors();
    invalidatePasswordTimer();
    view_password = field.text();
    passwordTimer.start(CHECK_DELAY);
}

// Stopped first, so one pause in typing gives one check. Empty text is not judged here; the
// buttons report it when pressed.
void HalvernLoginUIImplWrapper::isEmailValid() {
    emailTimer.stop();
    if (!view_address.empty() && m_listener) m_listener->isEmailMatchSpecification(view_address);
}

void HalvernLoginUIImplWrapper::isPasswordValid() {
    passwordTimer.stop();
    if (!view_password.empty() && m_listener) m_listener->isPasswordMatchSpecification(view_password);
}

// ---- keyboard

void HalvernLoginUIImplWrapper::startAnimateSignInView(ui::TextField& field) {
    // Moves the view up for the keyboard only if the current view is one of the three with text
    // fields. Which one is decided by the current view, not by the field passed in.
    if (signInView && m_halvernView == signInView) {
        if (signInView->isHidden()) resignAllFirstResponders();
    } else if (forgotPasswordView && m_halvernView == forgotPasswordView) {
        LOG_DEBUG("startAnimateSignInView -  SForgotPasswordView %s", forgotPasswordView->isHidden() ? "hidden" : "not hidden");
        if (forgotPasswordView->isHidden()) resignAllFirstResponders();
    } else if (registerView2 && m_halvernView == registerView2) {
        LOG_DEBUG("startAnimateSignInView - SRegisterView2");
        LOG_DEBUG("startAnimateSignInView -  SRegisterView2 %s", registerView2->isHidden() ? "hidden" : "not hidden");
        if (registerView2->isHidden()) resignAllFirstResponders();
    } else {
        return;
    }
    animateTextField(&field, true);
}

void HalvernLoginUIImplWrapper::endAnimateSignInView(ui::TextField& field) {
    // Needed before the comparisons: a null current view would equal a form that was never made
    // and slip through.
    if (!m_halvernView) return;
    if (m_halvernView != signInView && m_halvernView != forgotPasswordView && m_halvernView != registerView2) return;
    animateTextField(&field, false);
}

// Shifts the whole view by KEYBOARD_SHIFT. Suppose the shift is 100 and the view rests at 0: focus
// sends it to -100. Moving to the next field ends one edit and begins another, giving 0 and then
// -100 again. Counting from the visible frame instead, say -40 halfway through, the end would aim
// at 60 and the view would drift.
void HalvernLoginUIImplWrapper::animateTextField(ui::TextField*, bool up) {
    if (!m_halvernView || !m_window) return;
    // From where the view is going (an animation under way included), so
    // that up and down always cancel out.
    ui::Rect to = m_animatedTo ? *m_animatedTo : m_halvernView->frame();
    to.y += up ? -KEYBOARD_SHIFT : KEYBOARD_SHIFT;
    m_animatedTo = to;
    m_window->tweens().animate(m_halvernView, KEYBOARD_ANIMATION_TIME, {to, std::nullopt});
}

}  // namespace qcs
