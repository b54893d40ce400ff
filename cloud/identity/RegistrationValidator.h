#pragma once

#include <string>
#include <string_view>

namespace qcs {

class IdentityLevel1;

// Checks what the player types into the registration and sign-in forms on
// behalf of the device: the password rule, the local e-mail syntax rule
// and, for an address that passes it, the identity service's verdict
// ("plid/validate/email"), authenticated by the device identity's token.
class RegistrationValidator {
public:
    // The bytes an e-mail address may hold: letters, digits and
    // !#$%&'*+-/=?^_`{|}~ . @
    static constexpr std::string_view EMAIL_CHARACTERS =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&'*+-/=?^_`{|}~.@";
    static constexpr size_t MAX_EMAIL_LENGTH = 256;
    static constexpr size_t MIN_PASSWORD_LENGTH = 8;

    explicit RegistrationValidator(IdentityLevel1* deviceIdentity) : m_identity(deviceIdentity) {}

    // 1 at once (no request) when the syntax rule fails; otherwise the
    // service's "code": 0 gives 0, 3 gives 3, 4 gives 4, 10 gives 2, any
    // other code 1; an answer without a numeric "code" gives 1 and a
    // warning. A failed request throws qcs::CloudServiceException.
    int validateEmail(const std::string& email);
    // 2 for an empty password, 1 for one shorter than 8 bytes, else 0.
    static int validatePassword(const std::string& password);

    // The syntax rule: 1 to 256 bytes, each one of EMAIL_CHARACTERS, a "@"
    // that is not the first byte, and a "." after the last "@". Makes no
    // request.
    static bool isEmailSyntaxValid(const std::string& email);
    // The result for a validation answer body (the code map above).
    static int resultOfAnswer(const std::string& body);

private:
    IdentityLevel1* m_identity;
};

}  // namespace qcs
