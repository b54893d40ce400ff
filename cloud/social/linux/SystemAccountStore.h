#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud/social/SocialError.h"

namespace social {

// One account of the system's account store: its description (what the
// player sees and the services prefer by) and its OAuth token and secret.
struct SystemAccount {
    std::string accountDescription;
    std::string token;
    std::string secret;
};

// The system account store on Linux: the accounts the player set up, kept
// in the private app-data file "SocialAccounts.json" (mode 0600):
//
//   {"Twitter": {"granted": true, "accounts": [{"description": "@tess",
//                "token": "...", "secret": "..."}]}, "Weibo": {...}}
//
// A type without an entry grants access with no accounts; "granted": false
// refuses it. The file is read at every call, so an account removed
// meanwhile is gone at the next request. Tokens and secrets are never logged.
class SystemAccountStore {
public:
    static constexpr const char* FILE_NAME = "SocialAccounts.json";
    static constexpr const char* ERROR_DOMAIN = "SystemAccountStore";
    // The access answer: on a worker thread (the framework's thread).
    using AccessHandler = std::function<void(bool granted, const std::optional<SocialError>& error)>;

    static std::shared_ptr<SystemAccountStore> shared();
    explicit SystemAccountStore(std::string fileName = FILE_NAME);

    // Asks for access to the accounts of the type; the handler runs on a
    // worker thread. An unreadable file refuses with an error.
    void requestAccessToAccountsWithType(const std::string& accountType, AccessHandler handler) const;
    // The type's accounts in store order (none when the file cannot be read
    // or the type is refused). Accounts without a description are skipped.
    std::vector<SystemAccount> accountsWithAccountType(const std::string& accountType) const;
    // Writes the type's entry (tests and tools); throws io::IOException.
    void setAccounts(const std::string& accountType, const std::vector<SystemAccount>& accounts,
                     bool granted = true) const;

private:
    std::string m_fileName;
};

}  // namespace social
