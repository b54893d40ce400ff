#pragma once

namespace qcs {

// The views of the login interface. The numbers are shared with the account
// identity (its start view) and the names are the texts of the "IDEvent"
// analytics event.
enum LoginView : int {
    SignIn = 0,
    Register = 1,  // never shown: turned into Register1 first
    Register1 = 2,
    Register2 = 3,
    ThanksForRegistering = 5,
    RegistrationFailure = 6,
    ForgotPassword = 7,
    PasswordResetEmailSent = 8,
    Help1 = 9,
    Help2 = 10,
    Help3 = 11,
    ConnectingToNetwork = 12,
    NoNetworkConnectivity = 13,
    AccountNotVerified = 14,
};

// The analytics name of a view; null for 4 and for values outside 0 to 14.
const char* loginViewName(int view);

}  // namespace qcs
