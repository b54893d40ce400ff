#pragma once

#include <map>
#include <optional>
#include <string>

namespace pf {

class KeychainAccess;

// Stores strings in the keychain (KeychainStore) under one service name,
// and mirrors what it read or wrote in this run in a buffer that key paths
// "values.KEY" reach. One shared instance; main thread only.
class KeychainAccessController {
public:
    static constexpr const char* ACCESSIBLE_WHEN_UNLOCKED = "WhenUnlocked";

    static KeychainAccessController& sharedKeychainBindingsController();

    // The service of every item.
    std::string serviceName() const;
    // The app's access-group prefix; nothing on failure.
    std::optional<std::string> bundleSeedID();
    // bundleSeedID + "." + serviceName ("" when there is no prefix).
    std::string getAccessGroupName();

    // The stored string, nothing when absent (or the keychain failed).
    std::optional<std::string> stringForKey(const std::string& key);
    // Adds, updates or (for nothing) deletes the item; throws lang::Exception
    // "Keychain could not ... Error code:{0}" with the status. Deleting an
    // item that is not there is no error.
    bool storeString(const std::optional<std::string>& value, const std::string& key,
                     const std::string& accessible = ACCESSIBLE_WHEN_UNLOCKED);

    KeychainAccess& keychainBindings();
    std::map<std::string, std::string>& values() { return _valueBuffer; }

    // Reads the path; "values.KEY" first takes the keychain's value into the
    // buffer. Other paths hold no strings here.
    std::optional<std::string> valueForKeyPath(const std::string& path);
    // Writes "values.KEY" through to the keychain and the buffer (nothing
    // removes the entry); other paths are ignored. Throws as storeString.
    void setValueForKeyPath(const std::optional<std::string>& value, const std::string& path,
                            const std::string& accessible = ACCESSIBLE_WHEN_UNLOCKED);

private:
    KeychainAccessController() = default;
    // The key of a "values." path; false for any other path.
    static bool valuesKey(const std::string& path, std::string& key);

    std::map<std::string, std::string> _valueBuffer;
    KeychainAccess* _keychainBindings = nullptr;
};

}  // namespace pf
