/*
 * Keeps items, looked up by service and account, in a JSON file and answers with keychain status
 * codes. Adding, updating and deleting go through change, which hands the item list to an edit and
 * saves if the edit succeeds; copyItem just loads and reads. Nothing is cached between calls, so a
 * result reflects the file at that moment.
 */
#include "engine/pf/linux/KeychainFileStore.h"

#include "engine/io/IOException.h"
#include "engine/lang/Log.h"

namespace pf {

namespace {

// The item of service and account in the list, or null.
util::JSON* findItem(util::JSON& items, const std::string& service, const std::string& account) {
    // Entries without a string service and account are passed over and stay in the list. The
    // returned pointer leads into the list's own storage, so it must not be used after items are
    // added or erased.
    for (util::JSON& item : items.getArray()) {
        if (item.isObject() && item.hasString("service") && item.hasString("account") &&
            item.getString("service") == service && item.getString("account") == account)
            return &item;
    }
    return nullptr;
}

}  // namespace

KeychainFileStore::KeychainFileStore() : m_file(FILE_NAME, "Keychain", PrivateJSONFile::listsAt({"items"})) {}

int KeychainFileStore::change(const std::function<int(util::JSON& items)>& edit) {
    int status = SUCCESS;
    try {
        m_file.update([&](util::JSON& document) {
            // A new file has no list yet. It is made in memory here and is saved only if the edit
            // succeeds.
            if (!document.hasArray("items")) document["items"] = util::JSON::ArrayType();
            status = edit(document["items"]);
            // update takes just a bool, so the status leaves through the captured variable: on
            // DUPLICATE_ITEM nothing is saved and the caller still gets that code.
            return status == SUCCESS;
        });
    } catch (const io::IOException& e) {
        // An unreadable file was logged by the file; a failed save is logged here.
        lang::log::write("Keychain", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                         "The keychain could not be changed: %s", e.what());
        return IO_ERROR;
    }
    return status;
}

int KeychainFileStore::copyItem(const std::string& service, const std::string& account, std::string* value,
                                std::string* accessGroup) {
    util::JSON document;
    try {
        document = m_file.load();
    } catch (const io::IOException&) {
        return IO_ERROR;  // logged by the file
    }
    if (!document.hasArray("items")) return ITEM_NOT_FOUND;
    util::JSON* item = findItem(document["items"], service, account);
    if (!item) return ITEM_NOT_FOUND;
    // Either output may be null when it is not wanted. A missing or non-string field reads as "".
    if (value) *value = item->hasString("value") ? item->getString("value") : "";
    if (accessGroup) *accessGroup = item->hasString("accessGroup") ? item->getString("accessGroup") : "";
    return SUCCESS;
}

int KeychainFileStore::addItem(const std::string& service, const std::string& account, const std::string& value,
                               const std::string& accessible, std::string* accessGroup) {
    const std::string group = std::string(ACCESS_GROUP_PREFIX) + "." + service;
    int status = change([&](util::JSON& items) {
        if (findItem(items, service, account)) return DUPLICATE_ITEM;
        util::JSON item;
        item["service"] = service;
        item["account"] = account;
        item["value"] = value;
        item["accessible"] = accessible;
        item["accessGroup"] = group;
        items.getArray().push_back(item);
        return SUCCESS;
    });
    // Given out after the save, so a failed add leaves the caller's string as it was.
    if (status == SUCCESS && accessGroup) *accessGroup = group;
    return status;
}

int KeychainFileStore::updateItem(const std::string& service, const std::string& account, const std::string& value,
                                  const std::string& accessible) {
    return change([&](util::JSON& items) {
        util::JSON* item = findItem(items, service, account);
        if (!item) return ITEM_NOT_FOUND;
        (*item)["value"] = value;
        (*item)["accessible"] = accessible;
        return SUCCESS;
    });
}

int KeychainFileStore::deleteItem(const std::string& service, const std::string& account) {
    return change([&](util::JSON& items) {
        util::JSON* item = findItem(items, service, account);
        if (!item) return ITEM_NOT_FOUND;
        util::JSON::ArrayType& list = items.getArray();
        // The list is contiguous, so the distance from its first element is the index: for the
        // third item it is 2, and begin() + 2 is erased.
        list.erase(list.begin() + (item - list.data()));
        return SUCCESS;
    });
}

}  // namespace pf
