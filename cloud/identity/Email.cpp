/*
 * Sends the details typed for an account to the login or registration endpoint and hands back the
 * tokens that postForTokens returns.
 */
#include "cloud/identity/Email.h"

#include "cloud/identity/ProviderRequest.h"

namespace qcs {

Email::Email(const std::string& email, const std::string& password) : Email(email, password, "", "", "") {}

// The initialiser follows the member order of EmailImpl, with locale before gender, unlike the
// parameters here. All five are strings, so a swap would still compile.
Email::Email(const std::string& email, const std::string& password, const std::string& birthday,
             const std::string& gender, const std::string& locale)
    : m_impl(new EmailImpl{email, password, birthday, locale, gender}) {}

Email::~Email() = default;

std::unique_ptr<Tokens> Email::login(Identity* identity) {
    ParameterList form;
    addParameter(form, "email", m_impl->email);
    addParameter(form, "password", m_impl->password);
    return postForTokens(identity, "plid/login", form);
}

std::unique_ptr<Tokens> Email::registerAccount(Identity* identity) {
    ParameterList form;
    addParameter(form, "email", m_impl->email);
    addParameter(form, "password", m_impl->password);
    addParameter(form, "birthday", m_impl->birthday);
    addParameter(form, "locale", m_impl->locale);
    if (!m_impl->gender.empty()) addParameter(form, "gender", m_impl->gender);
    return postForTokens(identity, "plid/register", form);
}

}  // namespace qcs
