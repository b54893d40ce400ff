/*
 * Turns what the player typed into small result codes, with 0 for acceptable. An e-mail address
 * must pass the local syntax rule before the service is asked, and the service's answer is then
 * mapped by resultOfAnswer. The password check is purely local. The two sets of codes are
 * separate: 2 means empty for a password, but service code 10 for an address.
 */
#include "cloud/identity/RegistrationValidator.h"

#include "cloud/core/Parameters.h"
#include "cloud/identity/IdentityLevel1.h"
#include "cloud/identity/ProviderRequest.h"
#include "engine/lang/Exception.h"
#include "engine/lang/Log.h"
#include "engine/util/JSON.h"

namespace qcs {

bool RegistrationValidator::isEmailSyntaxValid(const std::string& email) {
    if (email.empty() || email.size() > MAX_EMAIL_LENGTH) return false;
    size_t lastAt = std::string::npos;
    size_t lastDot = std::string::npos;
    for (size_t i = 0; i < email.size(); ++i) {
        const char c = email[i];
        if (EMAIL_CHARACTERS.find(c) == std::string_view::npos) return false;
        if (c == '@') lastAt = i;
        if (c == '.') lastDot = i;
    }
    return lastDot != std::string::npos && lastAt != std::string::npos && lastAt != 0 && lastAt < lastDot;
}

int RegistrationValidator::validatePassword(const std::string& password) {
    if (password.empty()) return 2;
    // The size counts bytes, not characters: seven bytes give 1, while four characters of two
    // bytes each reach the minimum and give 0.
    return password.size() < MIN_PASSWORD_LENGTH ? 1 : 0;
}

int RegistrationValidator::resultOfAnswer(const std::string& body) {
    int code = 0;
    try {
        util::JSON answer;
        answer.parse(body);
        code = answer.getInt("code");
    } catch (const util::JSON::ParseError& e) {
        // The answer is the server's: its size is logged, not its content
        // (nor the parser's excerpt of it).
        lang::log::write("", __FILE__, "parseJsonData", __LINE__, lang::log::LEVEL_WARNING,
                         "Exception while parsing JSON: (%zu bytes) - error: not JSON (%s, line %d)", body.size(),
                         e.reason.c_str(), static_cast<int>(e.line));
        return 1;
    } catch (const lang::Exception& e) {
        lang::log::write("", __FILE__, "parseJsonData", __LINE__, lang::log::LEVEL_WARNING,
                         "Exception while parsing JSON: (%zu bytes) - error: %s", body.size(), e.what());
        return 1;
    }
    // Service codes are not passed through as they are: 10 becomes 2, whereas a service code of 2
    // falls to the default and becomes 1, the same result as an unreadable answer.
    switch (code) {
    case 0: return 0;
    case 3: return 3;
    case 4: return 4;
    case 10: return 2;
    default: return 1;
    }
}

int RegistrationValidator::validateEmail(const std::string& email) {
    if (!isEmailSyntaxValid(email)) return 1;
    ParameterList form;
    addParameter(form, "email", email);
    // A failed request is not caught here, so callers can tell it, as an exception, from a
    // rejected address.
    return resultOfAnswer(postIdentityForm(m_identity, "plid/validate/email", form).body);
}

}  // namespace qcs
