#include "cloud/identity/AccountUUID.h"

#include "engine/lang/Log.h"
#include "engine/pf/InstallationID.h"
#include "engine/pf/UUID.h"
#include "engine/util/RegistryAccessor.h"

namespace qcs {

namespace {

// The value under "id"/"accountUUID", made as needed. A section "id" that is
// not an object holds nothing readable and becomes one.
util::JSON& accountUUIDValue(util::RegistryAccessor& accessor) {
    util::JSON& section = accessor.getRoot()["id"];
    if (!section.isObject()) {
        if (!section.isNull())
            lang::log::write("Registry", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                             "The registry member \"id\" held a %s, not an object; it was replaced by an empty object",
                             util::JSON::typeName(section.getType()));
        section = util::JSON::ObjectType();
    }
    return section["accountUUID"];
}

}  // namespace

std::string getAccountUUID() {
    util::RegistryAccessor accessor;
    if (!accountUUIDValue(accessor).isString()) {
        // Its own accessor nests in this one; the value is looked up again after it.
        const std::string installation = pf::getInstallationID();
        accountUUIDValue(accessor) = installation;
    }
    return accountUUIDValue(accessor).getString();
}

void renewAccountUUID() {
    util::RegistryAccessor accessor;
    lang::Ptr<pf::UUID> uuid(new pf::UUID());
    const std::string fresh = uuid->generateUUID();
    accountUUIDValue(accessor) = fresh;
}

}  // namespace qcs
