#include "engine/pf/linux/KeychainFileStore.h"

#include "engine/lang/Log.h"

namespace pf {

namespace {

// The item of service and account in the document's "items", or null.
util::JSON* findItem(util::JSON& document, const std::string& service, const std::string& account) {
    for (util::JSON& item : document["items"].getArray()) {
        if (item.isObject() && item.hasString("service") && item.hasString("account") &&
            item.getString("service") == service && item.getString("account") == account)
            return &item;
    }
    return nullptr;
}

}  // namespace

KeychainFileStore::KeychainFileStore() : m_file(FILE_NAME, "Keychain") {}

bool KeychainFileStore::load(util::JSON& document) {
    try {
        document = m_file.load();
    } catch (const std::exception&) {
        return false;  // logged by the file
    }
    if (!document["items"].isArray()) {
        if (!document["items"].isNull())
            lang::log::write("Keychain", __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                             "The keychain file's \"items\" is not a list; it is read as empty");
        document["items"] = util::JSON::ArrayType();
    }
    return true;
}

int KeychainFileStore::save(const util::JSON& document) {
    try {
        m_file.save(document);
        return SUCCESS;
    } catch (const std::exception& e) {
        lang::log::write("Keychain", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                         "The keychain could not be saved: %s", e.what());
        return IO_ERROR;
    }
}

int KeychainFileStore::copyItem(const std::string& service, const std::string& account, std::string* value,
                                std::string* accessGroup) {
    util::JSON document;
    if (!load(document)) return IO_ERROR;
    util::JSON* item = findItem(document, service, account);
    if (!item) return ITEM_NOT_FOUND;
    if (value) *value = item->hasString("value") ? item->getString("value") : "";
    if (accessGroup) *accessGroup = item->hasString("accessGroup") ? item->getString("accessGroup") : "";
    return SUCCESS;
}

int KeychainFileStore::addItem(const std::string& service, const std::string& account, const std::string& value,
                               const std::string& accessible, std::string* accessGroup) {
    util::JSON document;
    if (!load(document)) return IO_ERROR;
    if (findItem(document, service, account)) return DUPLICATE_ITEM;
    util::JSON item;
    item["service"] = service;
    item["account"] = account;
    item["value"] = value;
    item["accessible"] = accessible;
    item["accessGroup"] = std::string(ACCESS_GROUP_PREFIX) + "." + service;
    std::string group = item.getString("accessGroup");
    document["items"].getArray().push_back(item);
    int status = save(document);
    if (status == SUCCESS && accessGroup) *accessGroup = group;
    return status;
}

int KeychainFileStore::updateItem(const std::string& service, const std::string& account, const std::string& value,
                                  const std::string& accessible) {
    util::JSON document;
    if (!load(document)) return IO_ERROR;
    util::JSON* item = findItem(document, service, account);
    if (!item) return ITEM_NOT_FOUND;
    (*item)["value"] = value;
    (*item)["accessible"] = accessible;
    return save(document);
}

int KeychainFileStore::deleteItem(const std::string& service, const std::string& account) {
    util::JSON document;
    if (!load(document)) return IO_ERROR;
    util::JSON::ArrayType& items = document["items"].getArray();
    util::JSON* item = findItem(document, service, account);
    if (!item) return ITEM_NOT_FOUND;
    items.erase(items.begin() + (item - items.data()));
    return save(document);
}

}  // namespace pf
