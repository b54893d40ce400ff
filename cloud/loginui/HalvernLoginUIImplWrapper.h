#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cloud/loginui/FrameTimer.h"
#include "cloud/loginui/UIRect.h"

namespace qcs {

namespace ui {
class Button;
class TextField;
class View;
class Window;
}  // namespace ui

class HalvernViewEventListener;
class SAccountNotVerifiedView;
class SFormView;
class SForgotPasswordView;
class SImageButton;
class SInfoView;
class SNetworkFailureView;
class SPasswordResetConfirmationView;
class SProgressView;
class SRegisterView1;
class SRegisterView2;
class SRegistrationFailureView;
class SSignInView;
class SSkinnedTextField;
class SThanksForRegisteringView;

// The login views' controller: makes each view, wires its buttons and
// fields to its actions, lays it over the window on a dimmed background,
// shows field errors, checks the e-mail and password CHECK_DELAY seconds
// (frame time) after the last keystroke, moves the view up while a field
// is edited, and reports to the flow through the listener (none: every
// action keeps its local effect and reports nothing).
//
// The pressed flags mark a request started by a button whose outcome is
// still to come: they decide whether an error is shown in full (message,
// red field) or only as its icon, and whether a network failure shows.
//
// The password typed is kept to refill the fields while the views change;
// forgetPassword wipes it (the login interface does on hiding). Addresses
// never reach the log. Main thread only; made with make_shared (its
// actions hold it weakly).
class HalvernLoginUIImplWrapper : public std::enable_shared_from_this<HalvernLoginUIImplWrapper> {
public:
    static constexpr float CHECK_DELAY = 2.0f;
    static constexpr float KEYBOARD_SHIFT = 50;
    static constexpr float KEYBOARD_ANIMATION_TIME = 0.3f;
    static constexpr uint32_t BACKGROUND_COLOUR = 0x80000000u;  // black at half alpha
    static constexpr uint32_t REGISTRATION_EMAIL_COLOUR = 0xFFFF0000u;

    // The views go into window, which the host draws and feeds touches to.
    explicit HalvernLoginUIImplWrapper(std::shared_ptr<ui::Window> window);
    // Hides and removes the shown view and the background.
    ~HalvernLoginUIImplWrapper();
    HalvernLoginUIImplWrapper(const HalvernLoginUIImplWrapper&) = delete;
    HalvernLoginUIImplWrapper& operator=(const HalvernLoginUIImplWrapper&) = delete;

    HalvernViewEventListener* halvernViewEventListener() const { return m_listener; }
    void setHalvernViewEventListener(HalvernViewEventListener* listener) { m_listener = listener; }
    const std::shared_ptr<ui::View>& halvernView() const { return m_halvernView; }
    const std::shared_ptr<ui::View>& background() const { return m_background; }
    const std::shared_ptr<ui::Window>& window() const { return m_window; }

    // Presentation.
    void showHalvernView(const std::shared_ptr<ui::View>& view);
    void hideView();
    void resignAllFirstResponders();
    void showSignInView();
    void showRegisterView1();
    void showRegisterView2();
    void showForgotPasswordView();
    void showPasswordResetSuccessView();
    void showRegisterAccountSuccessView();
    void showRegistrationFailureView();
    void showAccountNotVerifiedView();
    void showNetworkFailureView();
    void showProgressView();
    void hideProgressView();
    void showTutorialView(int page);

    // Errors.
    void showEmailError(int reason);
    void showInvalidDayError();
    void showPasswordError();
    void showPasswordErrorIconAndMessage(int show);
    void clearEmailTextFieldErrors();
    void clearPasswordTextFieldErrors();

    // Actions.
    void signInAction();
    void registerAction();
    void continueAction();
    void genderMaleSelectedAction();
    void genderFemaleSelectedAction();
    void showRegisterViewAction();
    void forgotPasswordAction();
    void requestNewPasswordAction();
    void topLeftButtonAction();
    void topRightButtonAction();
    void bottomRightButtonAction();
    void registerViewdob();

    // Delayed checks.
    void checkEmailValidity(ui::TextField& field);
    void checkPasswordValidity(ui::TextField& field);
    void invalidateEmailTimer() { emailTimer.stop(); }
    void invalidatePasswordTimer() { passwordTimer.stop(); }
    void isEmailValid();
    void isPasswordValid();

    // Keyboard.
    void startAnimateSignInView(ui::TextField& field);
    void endAnimateSignInView(ui::TextField& field);
    void animateTextField(ui::TextField* field, bool up);

    // Wipes the kept password (and the password fields' text).
    void forgetPassword();

    // The views last made, each kept where the view operation puts it.
    std::shared_ptr<SSignInView> signInView;
    std::shared_ptr<SRegisterView1> registerView1;
    std::shared_ptr<SRegisterView2> registerView2;
    std::shared_ptr<SForgotPasswordView> forgotPasswordView;
    std::shared_ptr<SProgressView> progressView;

    std::string view_address;
    std::string view_password;
    std::string forgot_password_view_address;
    bool signInPressed = false;
    bool forgotPasswordPressed = false;
    bool registerPressed = false;
    bool isEmailError = false;
    bool isPasswordError = false;
    bool isGenderFemaleSelected = false;
    int selectedDay = 0, selectedMonth = 0, selectedYear = 0;
    ui::FrameTimer emailTimer, passwordTimer;
    std::string errorText;

private:
    // The e-mail or password controls of the shown view.
    struct FieldParts {
        SSkinnedTextField* left = nullptr;
        SSkinnedTextField* field = nullptr;
        SSkinnedTextField* right = nullptr;
        SImageButton* errorButton = nullptr;
    };
    template <class V>
    V* shown() const;
    // The sign-in view or step 2, when one of them is shown.
    SFormView* shownForm() const;
    FieldParts emailParts() const;
    FieldParts passwordParts() const;
    void setEmailErrorText(const std::string& text);
    void setEmailErrorVisible(bool visible);
    void setPasswordErrorText(const std::string& text);
    void setPasswordErrorVisible(bool visible);
    static void setErrorImages(const FieldParts& parts, bool error);
    // An e-mail error shown at once in full: icon, message, red field.
    void showEmailErrorInFull(const std::string& text);

    void wire(ui::Button& button, void (HalvernLoginUIImplWrapper::*action)());
    void wireField(ui::TextField& field, bool email);
    void wireTap(ui::View& label, void (HalvernLoginUIImplWrapper::*action)());

    std::shared_ptr<ui::Window> m_window;
    HalvernViewEventListener* m_listener = nullptr;
    std::shared_ptr<ui::View> m_halvernView;
    std::shared_ptr<ui::View> m_background;
    // Where the keyboard animation takes the shown view (it starts from
    // the view's current place).
    std::optional<ui::Rect> m_animatedTo;
};

}  // namespace qcs
