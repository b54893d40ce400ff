#pragma once

#include <optional>
#include <string>

#include "engine/pf/KeychainAccessController.h"

namespace pf {

// Key-value access to the keychain through the shared controller: each key
// is the path "values." + key there.
class KeychainAccess {
public:
    static KeychainAccess& sharedKeychainBindings();

    std::optional<std::string> objectForKey(const std::string& key);
    std::optional<std::string> stringForKey(const std::string& key);
    void setObject(const std::optional<std::string>& value, const std::string& key);
    void setString(const std::optional<std::string>& value, const std::string& key);
    void setObject(const std::optional<std::string>& value, const std::string& key, const std::string& accessible);
    void setString(const std::optional<std::string>& value, const std::string& key, const std::string& accessible);
    void removeObjectForKey(const std::string& key);
};

}  // namespace pf
