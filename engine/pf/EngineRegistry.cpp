/*
 * Finds the engine's object in the settings root and creates or replaces it in place, so callers
 * can index the returned reference at once.
 */
#include "engine/pf/EngineRegistry.h"

#include "engine/lang/Log.h"

namespace pf {

util::JSON& engineSection(util::JSON& root) {
    util::JSON& section = root["tessel"];
    if (section.isNull()) {
        section = util::JSON::ObjectType();
    } else if (!section.isObject()) {
        // Logged before the assignment, which would lose the old kind.
        lang::log::write("Registry", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                         "The registry member \"tessel\" held a %s, not an object; it was replaced by an empty object",
                         util::JSON::typeName(section.getType()));
        section = util::JSON::ObjectType();
    }
    return section;
}

}  // namespace pf
