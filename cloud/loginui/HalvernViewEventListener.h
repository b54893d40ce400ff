/*
 * Callbacks through which the login views hand presses, credentials, birthdays and validation
 * requests to the flow. They return nothing, so a view cannot learn the outcome from the call
 * itself; it arrives separately, for instance through the provider's showError.
 */
#pragma once

#include <string>

#include "cloud/loginui/LoginView.h"

namespace qcs {

// How the login views report buttons and entered data to the flow.
class HalvernViewEventListener {
public:
    // Passed to handleButtonPressed as plain int, so the numbers are the contract: 3 is followed
    // by 6, and new entries must not shift existing ones.
    enum ViewButton : int {
        TopLeft = 0,
        TopRight = 1,
        BottomRight = 2,
        RegisterLink = 3,
        ForgotPasswordLink = 6,
    };

    virtual ~HalvernViewEventListener() = default;

    virtual void handleButtonPressed(int button) = 0;
    virtual void handleLogin(const std::string& email, const std::string& password) = 0;
    virtual void handleBirthday(int day, int month, int year) = 0;
    virtual void handleRegister(const std::string& email, const std::string& password, int day, int month, int year,
                                const std::string& gender) = 0;
    virtual void handleRequestNewPassword(const std::string& email) = 0;
    virtual void isPasswordMatchSpecification(const std::string& password) = 0;
    virtual void isEmailMatchSpecification(const std::string& email) = 0;
    virtual void handleClose() = 0;
    virtual void showView(LoginView view) = 0;
    virtual void cancel() = 0;
    virtual void handleBack() = 0;
};

}  // namespace qcs
