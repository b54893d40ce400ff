/*
 * Maps a login view's number to its name through a fixed table, without any state.
 */
#include "cloud/loginui/LoginView.h"

namespace qcs {

// The position in the table is the view's number, so entries must not be moved or dropped. Number
// 4 has no name and holds its place with null, which keeps "ThanksForRegistering" at 5. Callers
// must expect null for it and for numbers outside 0 to 14.
const char* loginViewName(int view) {
    static const char* const NAMES[] = {"SignIn",
                                        "Register",
                                        "Register1",
                                        "Register2",
                                        nullptr,
                                        "ThanksForRegistering",
                                        "RegistrationFailure",
                                        "ForgotPassword",
                                        "PasswordResetEmailSent",
                                        "Help1",
                                        "Help2",
                                        "Help3",
                                        "ConnectingToNetwork",
                                        "NoNetworkConnectivity",
                                        "AccountNotVerified"};
    if (view < 0 || view >= int(sizeof(NAMES) / sizeof(NAMES[0]))) return nullptr;
    return NAMES[view];
}

}  // namespace qcs
