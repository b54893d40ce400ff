#pragma once

#include "cloud/loginui/LoginView.h"

namespace qcs {

class HalvernViewEventListener;

// What the login flow asks of the views: show one, hide them, show a field's
// error and the verdicts of the delayed field checks. The platform's view
// controller implements it; tests record the calls. Main thread only.
class LoginUIProvider {
public:
    enum ErrorField : int {
        DayOfBirth = 12,
        MonthOfBirth = 13,
        YearOfBirth = 14,
        ForgotPasswordEmail = 15,
        Register2Email = 16,
        Register2Password = 17,
        SignInEmail = 18,
        SignInPassword = 19,
        OtherPassword = 23,
    };
    enum ErrorReason : int {
        EmailInvalid = 1,
        EmailRegistered = 2,
        NoSuchAccount = 3,
        PasswordTooShort = 4,
        PasswordEmpty = 5,
        WrongPassword = 6,
        InvalidDate = 7,
    };

    explicit LoginUIProvider(HalvernViewEventListener& listener) : m_listener(listener) {}
    virtual ~LoginUIProvider() = default;
    LoginUIProvider(const LoginUIProvider&) = delete;
    LoginUIProvider& operator=(const LoginUIProvider&) = delete;

    virtual void showView(LoginView view) = 0;
    virtual void refreshView(LoginView view) = 0;
    virtual void hideView() = 0;
    virtual void showError(int field, int reason) = 0;
    virtual void emailValidated(bool valid) = 0;
    virtual void passwordValidated(bool valid) = 0;

    HalvernViewEventListener& listener() const { return m_listener; }

private:
    HalvernViewEventListener& m_listener;
};

}  // namespace qcs
