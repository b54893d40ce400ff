#include "cloud/core/CloudRegistry.h"

#include "engine/util/RegistryAccessor.h"

namespace qcs {

namespace {
const char* const SECTION = "cloud";
}  // namespace

void CloudRegistry::write(const std::string& name, const std::string& value) {
    util::RegistryAccessor accessor;
    util::JSON& root = accessor.getRoot();
    // A missing section is made an empty object by the member access.
    root[SECTION][name] = value;
}

std::string CloudRegistry::read(const std::string& name) {
    util::RegistryAccessor accessor(util::RegistryAccessor::READ_ONLY);
    const util::JSON& root = accessor.getRoot();
    if (!root.hasObject(SECTION)) return std::string();
    const util::JSON& section = root.get(SECTION);
    if (!section.hasString(name)) return std::string();
    return section.getString(name);
}

}  // namespace qcs
