/*
 * Keeps keychain items in a map by service and account and answers with status codes. Each call
 * looks at failWith first, so a forced failure changes neither the map nor the caller's outputs.
 */
#include "engine/pf/MemoryKeychainStore.h"

namespace pf {

int MemoryKeychainStore::copyItem(const std::string& service, const std::string& account, std::string* value,
                                  std::string* accessGroup) {
    if (failWith) return failWith;
    auto it = items.find({service, account});
    if (it == items.end()) return ITEM_NOT_FOUND;
    // Either output may be null when the caller does not want it.
    if (value) *value = it->second.value;
    if (accessGroup) *accessGroup = it->second.accessGroup;
    return SUCCESS;
}

int MemoryKeychainStore::addItem(const std::string& service, const std::string& account, const std::string& value,
                                 const std::string& accessible, std::string* accessGroup) {
    if (failWith) return failWith;
    auto key = std::make_pair(service, account);
    // An existing item keeps its value; changing it takes updateItem.
    if (items.count(key)) return DUPLICATE_ITEM;
    // The group is the prefix, a dot and the service, so "game" ends in ".game".
    Item item{value, accessible, std::string(ACCESS_GROUP_PREFIX) + "." + service};
    if (accessGroup) *accessGroup = item.accessGroup;
    items[key] = item;
    return SUCCESS;
}

int MemoryKeychainStore::updateItem(const std::string& service, const std::string& account, const std::string& value,
                                    const std::string& accessible) {
    if (failWith) return failWith;
    auto it = items.find({service, account});
    if (it == items.end()) return ITEM_NOT_FOUND;
    // The access group stays as addItem made it.
    it->second.value = value;
    it->second.accessible = accessible;
    return SUCCESS;
}

int MemoryKeychainStore::deleteItem(const std::string& service, const std::string& account) {
    if (failWith) return failWith;
    return items.erase({service, account}) ? SUCCESS : ITEM_NOT_FOUND;
}

}  // namespace pf
