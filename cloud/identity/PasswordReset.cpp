/*
 * Sends the address and locale as one form and sorts the outcome into accepted, unknown address or
 * exception.
 */
#include "cloud/identity/PasswordReset.h"

#include "cloud/core/CloudServiceException.h"
#include "cloud/core/Parameters.h"
#include "cloud/identity/IdentityLevel1.h"
#include "cloud/identity/ProviderRequest.h"

namespace qcs {

bool PasswordReset::requestNewPassword(const std::string& email, const std::string& locale) {
    ParameterList form;
    addParameter(form, "email", email);
    addParameter(form, "locale", locale);
    try {
        postIdentityForm(m_identity, "plid/reset/password", form);
    } catch (const CloudServiceException& e) {
        // A 404 is an answer here, not a failure. Note the sense of the result: true means no
        // account was found, false means accepted.
        if (e.getErrorCode() == 404) return true;
        throw;
    }
    return false;
}

}  // namespace qcs
