#pragma once

#include <map>
#include <string>
#include <utility>

#include "engine/pf/KeychainStore.h"

namespace pf {

// Keychain items in memory, for tests; a test may make the next calls fail.
class MemoryKeychainStore : public KeychainStore {
public:
    struct Item {
        std::string value;
        std::string accessible;
        std::string accessGroup;
    };

    int copyItem(const std::string& service, const std::string& account, std::string* value,
                 std::string* accessGroup) override;
    int addItem(const std::string& service, const std::string& account, const std::string& value,
                const std::string& accessible, std::string* accessGroup) override;
    int updateItem(const std::string& service, const std::string& account, const std::string& value,
                   const std::string& accessible) override;
    int deleteItem(const std::string& service, const std::string& account) override;

    // Non-zero: every call answers this status and changes nothing.
    int failWith = 0;
    std::map<std::pair<std::string, std::string>, Item> items;  // (service, account)
};

}  // namespace pf
