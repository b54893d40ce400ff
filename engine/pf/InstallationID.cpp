/*
 * Returns the stored identifier, or makes one when the member is anything but a string.
 */
#include "engine/pf/InstallationID.h"

#include "engine/pf/EngineRegistry.h"
#include "engine/pf/UUID.h"
#include "engine/util/RegistryAccessor.h"

namespace pf {

std::string getInstallationID() {
    util::RegistryAccessor accessor;
    util::JSON& id = engineSection(accessor.getRoot())["installationID"];
    if (!id.isString()) {
        lang::Ptr<UUID> uuid(new UUID);
        id = uuid->generateUUID();
    }
    // Copied out while the accessor is still held.
    return id.getString();
}

}  // namespace pf
