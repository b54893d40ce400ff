#include "cloud/payment/RecoveryRecord.h"

#include "engine/Settings.h"
#include "engine/util/RegistryAccessor.h"

namespace qcs::payment {

using util::JSON;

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

}  // namespace

const char* RecoveryRecord::sectionKey() {
    return settings::kPaymentSectionKey;
}

JSON RecoveryRecord::load() {
    util::RegistryAccessor registry;
    const JSON* transactions = validRecord(registry.getRoot());
    return transactions ? *transactions : JSON();
}

void RecoveryRecord::save(const JSON& transactions) {
    util::RegistryAccessor registry;
    JSON& recovery = section(registry.getRoot())["recovery"];
    if (!recovery.hasNumber("version") || recovery.get("version").getInt64() != 1) recovery = JSON();
    recovery["version"] = 1;
    recovery["transactions"] = transactions;
}

void RecoveryRecord::put(const std::string& id, const JSON& value) {
    util::RegistryAccessor registry;
    JSON record = load();
    if (!record.isObject()) record = JSON::ObjectType();
    record[id] = value;
    save(record);
}

void RecoveryRecord::erase(const std::string& id) {
    util::RegistryAccessor registry;
    JSON record = load();
    if (!record.hasKey(id)) return;
    record.getObject().erase(id);
    save(record);
}

void RecoveryRecord::setAside(const std::string& id, const JSON& value, const std::string& why) {
    util::RegistryAccessor registry;
    JSON& aside = section(registry.getRoot())["recoverySetAside"];
    if (!aside.isObject()) aside = JSON::ObjectType();
    JSON entry(JSON::ObjectType{});
    entry["transaction"] = value;
    entry["reason"] = why;
    aside[id] = std::move(entry);
    erase(id);
}

}  // namespace qcs::payment
