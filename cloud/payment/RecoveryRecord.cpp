#include "cloud/payment/RecoveryRecord.h"

#include "engine/Settings.h"
#include "engine/util/RegistryAccessor.h"

namespace qcs::payment {

using util::JSON;

const char* RecoveryRecord::sectionKey() {
    return settings::kPaymentSectionKey;
}

namespace {

// The record inside the registry's root, or null when it is not valid.
const JSON* validRecord(const JSON& root) {
    if (!root.hasObject(RecoveryRecord::sectionKey())) return nullptr;
    const JSON& section = root.get(RecoveryRecord::sectionKey());
    if (!section.hasObject("recovery")) return nullptr;
    const JSON& recovery = section.get("recovery");
    if (!recovery.hasNumber("version") || !recovery.hasObject("transactions")) return nullptr;
    if (recovery.get("version").getInt64() != 1) return nullptr;
    return &recovery.get("transactions");
}

// The section, made an object when it is not one.
JSON& section(JSON& root) {
    JSON& s = root[RecoveryRecord::sectionKey()];
    if (!s.isObject()) s = JSON::ObjectType();
    return s;
}

// The record's transactions as they stand in root, null when not valid.
JSON read(const JSON& root) {
    const JSON* transactions = validRecord(root);
    return transactions ? *transactions : JSON();
}

void write(JSON& root, const JSON& transactions) {
    JSON& recovery = section(root)["recovery"];
    if (!recovery.hasNumber("version") || recovery.get("version").getInt64() != 1) recovery = JSON();
    recovery["version"] = 1;
    recovery["transactions"] = transactions;
}

// The valid record's transactions in place (a change touches one entry, not
// a copy of them all); null when the record is not valid.
JSON* transactionsIn(JSON& root) {
    if (!validRecord(root)) return nullptr;
    return &root[RecoveryRecord::sectionKey()]["recovery"]["transactions"];
}

// Erases id from the record in root; false when it was not there.
bool eraseIn(JSON& root, const std::string& id) {
    JSON* transactions = transactionsIn(root);
    if (!transactions || !transactions->hasKey(id)) return false;
    transactions->getObject().erase(id);
    return true;
}

}  // namespace

// Each operation takes one accessor; a release writes the registry file when it changed.

JSON RecoveryRecord::load() {
    util::RegistryAccessor registry(util::RegistryAccessor::READ_ONLY);
    return read(registry.getRoot());
}

void RecoveryRecord::save(const JSON& transactions) {
    util::RegistryAccessor registry;
    write(registry.getRoot(), transactions);
}

void RecoveryRecord::put(const std::string& id, const JSON& value) {
    util::RegistryAccessor registry;
    if (JSON* transactions = transactionsIn(registry.getRoot())) {
        (*transactions)[id] = value;
    } else {
        JSON record(JSON::ObjectType{});
        record[id] = value;
        write(registry.getRoot(), record);
    }
    // Written now, and a failure thrown: the queue knows which entries the
    // disk holds.
    registry.commit();
}

void RecoveryRecord::erase(const std::string& id) {
    util::RegistryAccessor registry;
    eraseIn(registry.getRoot(), id);
    // Written now, and a failure thrown: an entry erased in memory only
    // would come back at the next start. Also when it was erased before by
    // a write that failed.
    registry.commit();
}

void RecoveryRecord::setAside(const std::string& id, const JSON& value, const std::string& why) {
    util::RegistryAccessor registry;
    JSON& aside = section(registry.getRoot())["recoverySetAside"];
    if (!aside.isObject()) aside = JSON::ObjectType();
    JSON entry(JSON::ObjectType{});
    entry["transaction"] = value;
    entry["reason"] = why;
    aside[id] = std::move(entry);
    eraseIn(registry.getRoot(), id);
}

}  // namespace qcs::payment
