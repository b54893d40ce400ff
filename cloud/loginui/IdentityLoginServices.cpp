/*
 * Each request builds a short-lived provider object from its arguments, runs it against the
 * account or the device identity, and returns the result by value. Requests that need an identity
 * fetch it through account() or device(), which throw when it is absent, while the profile readers
 * use accountIfAlive and turn null into an empty string.
 */
#include "cloud/loginui/IdentityLoginServices.h"

#include <memory>
#include <utility>

#include "cloud/core/CloudServiceException.h"
#include "cloud/identity/Email.h"
#include "cloud/identity/Guest.h"
#include "cloud/identity/PasswordReset.h"
#include "cloud/identity/RegistrationValidator.h"

namespace qcs {
namespace {

// Copies the tokens out before the owning pointer frees them; a null answer becomes an exception
// with code -4.
Tokens taken(std::unique_ptr<Tokens> tokens) {
    if (!tokens) throw CloudServiceException("No tokens in the answer", -4);
    return *tokens;
}

}  // namespace

// m_link stays null, which selects the counted reference in accountIfAlive. A null account is
// accepted here and only fails with -1 when a request needs an identity.
IdentityLoginServices::IdentityLoginServices(const lang::Ptr<IdentityLevel2>& account)
    : m_account(account), m_device(account ? account->getIdentityLevel1() : nullptr) {}

IdentityLoginServices::IdentityLoginServices(std::shared_ptr<IdentityLink> account,
                                             const lang::Ptr<IdentityLevel1>& device)
    : m_link(std::move(account)), m_device(device) {}

lang::Ptr<IdentityLevel2> IdentityLoginServices::accountIfAlive() const {
    // A set link decides alone: once it has expired the result is null, with no fallback to
    // m_account.
    if (m_link) return m_link->lock();
    return m_account;
}

lang::Ptr<IdentityLevel2> IdentityLoginServices::account() const {
    lang::Ptr<IdentityLevel2> account = accountIfAlive();
    if (!account) throw CloudServiceException("No account identity", -1);
    return account;
}

IdentityLevel1* IdentityLoginServices::device() const {
    if (!m_device) throw CloudServiceException("No device identity", -1);
    return m_device.get();
}

Tokens IdentityLoginServices::login(const std::string& email, const std::string& password) {
    // The temporary Ptr from account() lives until the full expression ends, so the raw pointer
    // stays valid throughout the login.
    return taken(Email(email, password).login(account().get()));
}

Tokens IdentityLoginServices::registerAccount(const std::string& email, const std::string& password,
                                              const std::string& birthday, const std::string& gender,
                                              const std::string& locale) {
    return taken(Email(email, password, birthday, gender, locale).registerAccount(device()));
}

Tokens IdentityLoginServices::upgradeGuest(const std::string& email, const std::string& password,
                                           const std::string& birthday, const std::string& gender) {
    return taken(Guest(email, password, birthday, gender).upgrade(account().get()));
}

bool IdentityLoginServices::requestNewPassword(const std::string& email, const std::string& locale) {
    return PasswordReset(device()).requestNewPassword(email, locale);
}

int IdentityLoginServices::validateEmail(const std::string& email) {
    return RegistrationValidator(device()).validateEmail(email);
}

int IdentityLoginServices::validatePassword(const std::string& password) {
    // Checks the text without any identity, so it works even where device() would throw.
    return RegistrationValidator::validatePassword(password);
}

std::string IdentityLoginServices::profileAccountId() {
    const lang::Ptr<IdentityLevel2> account = accountIfAlive();
    return account ? account->getUserProfile().getAccountId() : "";
}

std::string IdentityLoginServices::profileEmail() {
    const lang::Ptr<IdentityLevel2> account = accountIfAlive();
    return account ? account->getUserProfile().getPersonalAttribute("email") : "";
}

}  // namespace qcs
