/*
 * Reads and writes the accounts and the access flag kept per account type in one private JSON
 * file. The access request and the account list both go through readEntry, which loads the file
 * afresh, so calls share no state beyond the file name. Access is normally answered from a
 * detached thread, while listing and writing run on the caller's. Listing checks the flag itself
 * and does not depend on an earlier access request.
 */
#include "cloud/social/linux/SystemAccountStore.h"

#include <exception>
#include <thread>

#include "cloud/social/SocialLog.h"
#include "engine/pf/PrivateJSONFile.h"

namespace social {

namespace {

const char* const TAG = "SystemAccountStore";

struct Entry {
    bool readable = true;
    bool granted = true;
    std::vector<SystemAccount> accounts;
    std::string problem;
};

std::string text(const util::JSON& object, const char* key) {
    return object.hasString(key) ? object.getString(key) : std::string();
}

Entry readEntry(const std::string& fileName, const std::string& accountType) {
    Entry entry;
    util::JSON file;
    try {
        file = pf::PrivateJSONFile(fileName, TAG).load();
    } catch (const std::exception& e) {
        entry.readable = false;
        entry.granted = false;
        entry.problem = e.what();
        return entry;
    }
    // No entry for the type keeps the defaults of Entry, which are granted with an empty list; a
    // load failure above clears both flags instead.
    if (!file.isObject() || !file.hasObject(accountType)) return entry;
    const util::JSON& type = file[accountType];
    if (type.hasKey("granted") && type["granted"].isBool()) entry.granted = type["granted"].getBool();
    // Returning before the list is read is what makes accountsWithAccountType give nothing for a
    // refused type, even when the file still lists accounts.
    if (!entry.granted || !type.hasArray("accounts")) return entry;
    for (const util::JSON& account : type.getArray("accounts")) {
        if (!account.isObject()) continue;
        SystemAccount record{text(account, "description"), text(account, "token"), text(account, "secret")};
        if (record.accountDescription.empty()) continue;
        entry.accounts.push_back(std::move(record));
    }
    return entry;
}

}  // namespace

std::shared_ptr<SystemAccountStore> SystemAccountStore::shared() {
    static const std::shared_ptr<SystemAccountStore> store = std::make_shared<SystemAccountStore>();
    return store;
}

SystemAccountStore::SystemAccountStore(std::string fileName) : m_fileName(std::move(fileName)) {}

void SystemAccountStore::requestAccessToAccountsWithType(const std::string& accountType, AccessHandler handler) const {
    // The lambda owns copies of the file name, type and handler, so it stays valid after the store
    // is gone.
    auto ask = [fileName = m_fileName, accountType, handler] {
        bool granted = false;
        std::optional<SocialError> error;
        try {
            const Entry entry = readEntry(fileName, accountType);
            granted = entry.granted;
            if (!entry.readable) error = SocialError(ERROR_DOMAIN, 1, "The account store cannot be read: " + entry.problem);
        } catch (const std::exception& e) {
            error = SocialError(ERROR_DOMAIN, 1, e.what());
        }
        if (handler) handler(granted, error);
    };
    try {
        std::thread(ask).detach();
    } catch (const std::exception&) {
        // No thread to be had: answer on this one rather than never.
        ask();
    }
}

std::vector<SystemAccount> SystemAccountStore::accountsWithAccountType(const std::string& accountType) const {
    return readEntry(m_fileName, accountType).accounts;
}

// Loads the document, replaces one type's entry whole and saves it, so the entries of other types
// survive while accounts of this type missing from the list are dropped. A load failure throws
// before anything is written.
void SystemAccountStore::setAccounts(const std::string& accountType, const std::vector<SystemAccount>& accounts,
                                     bool granted) const {
    pf::PrivateJSONFile file(m_fileName, TAG);
    util::JSON document = file.load();
    if (!document.isObject()) document = util::JSON(util::JSON::ObjectType());
    util::JSON::ArrayType list;
    for (const SystemAccount& account : accounts) {
        util::JSON item(util::JSON::ObjectType{});
        item["description"] = account.accountDescription;
        item["token"] = account.token;
        item["secret"] = account.secret;
        list.push_back(std::move(item));
    }
    util::JSON type(util::JSON::ObjectType{});
    type["granted"] = granted;
    type["accounts"] = std::move(list);
    document[accountType] = std::move(type);
    file.save(document);
}

}  // namespace social
