#pragma once

#include <string>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace pf {

// The platform's store of secret strings ("generic password" items keyed by
// service and account), with the platform's status codes.
class KeychainStore : public lang::Object {
public:
    static constexpr int SUCCESS = 0;
    static constexpr int IO_ERROR = -36;
    static constexpr int DUPLICATE_ITEM = -25299;
    static constexpr int ITEM_NOT_FOUND = -25300;

    // Reads an item's value and access group (either pointer may be null).
    virtual int copyItem(const std::string& service, const std::string& account, std::string* value,
                         std::string* accessGroup) = 0;
    // Adds an item; its access group (the app's prefix, ".", the service) is
    // returned through accessGroup when given.
    virtual int addItem(const std::string& service, const std::string& account, const std::string& value,
                        const std::string& accessible, std::string* accessGroup) = 0;
    virtual int updateItem(const std::string& service, const std::string& account, const std::string& value,
                           const std::string& accessible) = 0;
    virtual int deleteItem(const std::string& service, const std::string& account) = 0;

    // The store in use; null restores the desktop one.
    static lang::Ptr<KeychainStore> get();
    static void set(lang::Ptr<KeychainStore> store);

    // The access-group prefix of this app's items.
    static constexpr const char* ACCESS_GROUP_PREFIX = "LOCAL";
};

}  // namespace pf
