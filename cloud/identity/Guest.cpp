/*
 * Signs in a guest by the persistent account id, registers that guest when the service answers
 * 401, and can upgrade it to an e-mail account. Login uses none of the typed details; only the
 * upgrade reads those given to the constructor. The requests all go through postForTokens, whose
 * tokens are returned.
 */
#include "cloud/identity/Guest.h"

#include "cloud/core/CloudServiceException.h"
#include "cloud/identity/AccountUUID.h"
#include "cloud/identity/LoginLanguage.h"
#include "cloud/identity/ProviderRequest.h"

namespace qcs {

namespace {

// Used for registration and upgrade but not for login; an empty language leaves the field out.
void addLocale(ParameterList& form) {
    const std::string locale = loginLanguage();
    if (!locale.empty()) addParameter(form, "locale", locale);
}

}  // namespace

Guest::Guest(const std::string& email, const std::string& password, const std::string& birthday,
             const std::string& gender)
    : m_impl(new GuestImpl{email, password, birthday, gender}) {}

Guest::~Guest() = default;

std::unique_ptr<Tokens> Guest::login(Identity* identity) {
    try {
        ParameterList form;
        addParameter(form, "persistentGuid", getAccountUUID());
        return postForTokens(identity, "guest/login", form);
    } catch (const CloudServiceException& e) {
        // Only a 401 leads on to registration. Other service errors reach the caller, so a 503
        // does not register a guest.
        if (e.getErrorCode() != 401) throw;
    }
    // The service does not know this guest yet.
    ParameterList form;
    addParameter(form, "persistentGuid", getAccountUUID());
    addLocale(form);
    return postForTokens(identity, "guest/register", form);
}

std::unique_ptr<Tokens> Guest::upgrade(Identity* identity) {
    ParameterList form;
    addParameter(form, "persistentGuid", getAccountUUID());
    addParameter(form, "email", m_impl->email);
    addParameter(form, "password", m_impl->password);
    addParameter(form, "birthday", m_impl->birthday);
    if (!m_impl->gender.empty()) addParameter(form, "gender", m_impl->gender);
    addLocale(form);
    return postForTokens(identity, "guest/upgrade", form);
}

}  // namespace qcs
