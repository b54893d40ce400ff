/*
 * Translates view numbers and field codes from the login flow into calls on one view controller.
 * For most views the old one is taken down before the new one is built, and errors are sorted by
 * field into e-mail, date and password. The controller keeps the listener as a raw pointer, so its
 * lifetime is bounded here: set in the constructor, cleared in the destructor.
 */
#include "cloud/loginui/HalvernLoginUIProvider.h"

#include "cloud/loginui/HalvernLoginUIImplWrapper.h"

namespace qcs {

HalvernLoginUIProvider::HalvernLoginUIProvider(HalvernViewEventListener& listener, std::shared_ptr<ui::Window> window)
    : LoginUIProvider(listener), m_controller(std::make_shared<HalvernLoginUIImplWrapper>(std::move(window))) {
    m_controller->setHalvernViewEventListener(&listener);
}

HalvernLoginUIProvider::~HalvernLoginUIProvider() {
    // Ownership of the controller is shared, so it may outlive this object if someone else holds
    // it; clearing the pointer first stops it from calling the listener afterwards.
    m_controller->setHalvernViewEventListener(nullptr);
    m_controller->forgetPassword();
}

void HalvernLoginUIProvider::showView(LoginView view) {
    HalvernLoginUIImplWrapper& c = *m_controller;
    const int v = view;
    // This test must stay ahead of hideView: an ignored number such as 4 would otherwise blank the
    // screen.
    if (v == Register || v == 4 || v < 0 || v > AccountNotVerified) return;
    if (v == NoNetworkConnectivity) {
        c.showNetworkFailureView();
        return;
    }
    c.hideView();
    switch (v) {
        case SignIn: c.showSignInView(); return;
        case Register1: c.showRegisterView1(); return;
        case Register2: c.showRegisterView2(); return;
        case ThanksForRegistering: c.showRegisterAccountSuccessView(); return;
        case RegistrationFailure: c.showRegistrationFailureView(); return;
        case ForgotPassword: c.showForgotPasswordView(); return;
        case PasswordResetEmailSent: c.showPasswordResetSuccessView(); return;
        // The view number itself is passed as the page, not an index counted from the first help
        // page.
        case Help1:
        case Help2:
        case Help3: c.showTutorialView(v); return;
        case ConnectingToNetwork: c.showProgressView(); return;
        case AccountNotVerified: c.showAccountNotVerifiedView(); return;
        default: return;
    }
}

void HalvernLoginUIProvider::hideView() {
    m_controller->hideView();
    m_controller->forgetPassword();
}

void HalvernLoginUIProvider::showError(int field, int reason) {
    switch (field) {
        case ForgotPasswordEmail:
        case Register2Email:
        case SignInEmail: m_controller->showEmailError(reason); return;
        case DayOfBirth:
        case MonthOfBirth: m_controller->showInvalidDayError(); return;
        case Register2Password:
        case SignInPassword: m_controller->showPasswordError(); return;
        default: return;
    }
}

}  // namespace qcs
