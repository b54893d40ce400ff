/*
 * Keeps strings in the current KeychainStore under one service name and mirrors them in
 * _valueBuffer. Key-path calls strip the "values." prefix, go to the store through stringForKey
 * and storeString, and then bring the buffer into line. Reads turn a store failure into nothing,
 * while writes throw with the status code.
 */
#include "engine/pf/KeychainAccessController.h"

#include "engine/lang/Exception.h"
#include "engine/lang/String.h"
#include "engine/pf/KeychainAccess.h"
#include "engine/pf/KeychainStore.h"

namespace pf {

namespace {

const char kValuesPrefix[] = "values.";
// Leaves out the terminating zero, giving 7.
constexpr size_t kValuesPrefixLength = sizeof kValuesPrefix - 1;

}  // namespace

KeychainAccessController& KeychainAccessController::sharedKeychainBindingsController() {
    // Never deleted, so it stays usable while other static objects are destroyed at exit.
    static KeychainAccessController* shared = new KeychainAccessController;
    return *shared;
}

std::string KeychainAccessController::serviceName() const {
    return "local.tessel.keychain";
}

// Learns the prefix from the access group of a probe item with an empty service, which is added if
// it is not there yet. A group "LOCAL." yields "LOCAL".
std::optional<std::string> KeychainAccessController::bundleSeedID() {
    lang::Ptr<KeychainStore> store = KeychainStore::get();
    std::string group;
    int status = store->copyItem("", "bundleSeedID", nullptr, &group);
    if (status == KeychainStore::ITEM_NOT_FOUND)
        status = store->addItem("", "bundleSeedID", "", ACCESSIBLE_WHEN_UNLOCKED, &group);
    if (status != KeychainStore::SUCCESS) return std::nullopt;
    return lang::split(group, ".")[0];
}

std::string KeychainAccessController::getAccessGroupName() {
    std::optional<std::string> seed = bundleSeedID();
    return seed ? *seed + "." + serviceName() : "";
}

std::optional<std::string> KeychainAccessController::stringForKey(const std::string& key) {
    std::string value;
    if (KeychainStore::get()->copyItem(serviceName(), key, &value, nullptr) != KeychainStore::SUCCESS)
        return std::nullopt;
    return value;
}

bool KeychainAccessController::storeString(const std::optional<std::string>& value, const std::string& key,
                                           const std::string& accessible) {
    lang::Ptr<KeychainStore> store = KeychainStore::get();
    if (!value) {
        int status = store->deleteItem(serviceName(), key);
        if (status != KeychainStore::SUCCESS && status != KeychainStore::ITEM_NOT_FOUND)
            throw lang::Exception(lang::Format("Keychain could not delete item. Error code:{0}", status));
        return true;
    }
    // The store has separate calls for changing and adding, so a read decides which one applies; a
    // failed read counts as absent and leads to addItem.
    if (stringForKey(key)) {
        int status = store->updateItem(serviceName(), key, *value, accessible);
        if (status != KeychainStore::SUCCESS)
            throw lang::Exception(lang::Format("Keychain could not update a string. Error code:{0}", status));
        return true;
    }
    int status = store->addItem(serviceName(), key, *value, accessible, nullptr);
    if (status != KeychainStore::SUCCESS)
        throw lang::Exception(lang::Format("Keychain could not add a string. Error code:{0}", status));
    return true;
}

KeychainAccess& KeychainAccessController::keychainBindings() {
    if (!_keychainBindings) _keychainBindings = new KeychainAccess;
    return *_keychainBindings;
}

// "values.volume" gives "volume"; "values" without the dot is refused and leaves key untouched.
bool KeychainAccessController::valuesKey(const std::string& path, std::string& key) {
    if (path.compare(0, kValuesPrefixLength, kValuesPrefix) != 0) return false;
    key = path.substr(kValuesPrefixLength);
    return true;
}

std::optional<std::string> KeychainAccessController::valueForKeyPath(const std::string& path) {
    std::string key;
    if (!valuesKey(path, key)) return std::nullopt;
    std::optional<std::string> stored = stringForKey(key);
    auto it = _valueBuffer.find(key);
    // The keychain's value wins over a differing buffer entry. When the keychain gives nothing, an
    // entry already buffered is what the caller gets.
    if (stored && (it == _valueBuffer.end() || it->second != *stored)) _valueBuffer[key] = *stored;
    it = _valueBuffer.find(key);
    if (it == _valueBuffer.end()) return std::nullopt;
    return it->second;
}

void KeychainAccessController::setValueForKeyPath(const std::optional<std::string>& value, const std::string& path,
                                                  const std::string& accessible) {
    std::string key;
    if (!valuesKey(path, key)) return;
    std::optional<std::string> stored = stringForKey(key);
    if (stored) {
        // An equal value costs no write; a missing value differs from any stored one and so
        // deletes the item.
        if (value != stored) storeString(value, key, accessible);
    } else {
        storeString(value, key, accessible);
    }
    // A throw from storeString skips this step, so a failed write leaves the buffer as it was.
    if (value)
        _valueBuffer[key] = *value;
    else
        _valueBuffer.erase(key);
}

}  // namespace pf
