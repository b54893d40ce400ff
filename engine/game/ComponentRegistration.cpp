/*
 * Enters component classes in the Host's factory and logs which classes they refer to are already
 * registered.
 */
#include "engine/game/ComponentRegistration.h"

#include "engine/game/Component.h"
#include "engine/game/Host.h"
#include "engine/lang/Log.h"

namespace game {

namespace {
// Initialised at compile time, so no start-up initialiser can overwrite an earlier switch-off.
constinit bool reportOn = true;
}

void setComponentLoadingReport(bool on) {
    reportOn = on;
}

void reportLoadedComponents(std::initializer_list<const char* const*> referenced) {
    if (!reportOn) return;
    for (const char* const* name : referenced)
        if (name && *name)
            lang::log::write("", __FILE__, __func__, __LINE__, lang::log::LEVEL_DEBUG, "Loading Component: %s",
                             *name);
}

void registerComponentClass(const char*& typeName, const char* className, const ComponentFactory::Creator& creator,
                            std::initializer_list<const char* const*> referenced) {
    reportLoadedComponents(referenced);
    Host::getComponentFactory().registerCreator(className, creator);
    // The pointer itself is kept and later compared for kind, so className must stay valid.
    typeName = className;
}

}  // namespace game
