/*
 * Carries a component through its life: load fills it from scene data, attach joins its systems
 * and starts property updates, and detachSystems undoes that. The map of required systems links
 * these steps: requireSystem enters a name with a null pointer, attachSystems fills it in, and
 * detaching clears it again. A name must therefore be required before attaching to have any
 * effect.
 */
#include "engine/game/Component.h"

#include <exception>

#include "engine/game/Entity.h"
#include "engine/game/Host.h"
#include "engine/game/NextId.h"
#include "engine/game/PropertyConverters.h"
#include "engine/game/SceneLog.h"
#include "engine/game/SystemComponent.h"
#include "engine/util/JSONDynamicProperties.h"

namespace game {

const char* Component::TYPE_NAME = "game::Component";

Component::Component() : m_id(nextId()) {}

Component::~Component() = default;

Component::PropertyTable& Component::classProperties() {
    static PropertyTable table;
    return table;
}

Component::PropertyTable& Component::getPropertiesImpl() const {
    return classProperties();
}

util::JSON Component::describeProperties() const {
    return util::JSON();
}

util::JSON Component::serialize() const {
    return util::JSON();
}

void Component::deserialize(const util::JSON&) {}

void Component::onAttach() {}

void Component::onDetach() {}

const char* Component::getTypeName() const {
    return TYPE_NAME;
}

void Component::requireSystem(const std::string& name) {
    // A name required twice keeps its first entry, along with any system already joined.
    m_systems.emplace(name, nullptr);
}

void Component::load(const util::JSON& json) {
    json.checkType(util::JSON::Object);
    PropertyConverters::assign(*this, json);
    util::readDynamicProperties(*this, json);
    // Runs last, so an override can rely on the properties being set.
    deserialize(json);
}

void Component::attach() {
    attachSystems();
    beginUpdate();
    onAttach();
}

bool Component::tryAttach() {
    try {
        attach();
        return true;
    } catch (const std::exception& e) {
        const std::string owner = m_entity ? m_entity->getName() : std::string();
        GAME_LOG("Component", lang::log::LEVEL_ERROR, "%s on entity \"%s\" failed to attach and is left out: %s",
                 getTypeName(), owner.c_str(), e.what());
    }
    try {
        // The failure may have come halfway, from a system's add or from onAttach; entries still
        // null are skipped. onDetach is not called here.
        detachSystems();
    } catch (const std::exception& e) {
        GAME_LOG("Component", lang::log::LEVEL_ERROR, "%s failed to detach: %s", getTypeName(), e.what());
    }
    return false;
}

void Component::attachSystems() {
    for (auto& entry : m_systems) {
        entry.second = Host::getSystem(entry.first);
        if (entry.second) {
            // The pointer is stored before this call, so if add throws, detachSystems still calls
            // remove on that system.
            entry.second->add(this);
        } else {
            GAME_LOG("Component", lang::log::LEVEL_WARNING, "Failed to attach to system \"%s\"", entry.first.c_str());
        }
    }
}

void Component::detachSystems() {
    endUpdate();
    for (auto& entry : m_systems) {
        if (!entry.second) continue;
        SystemComponent* system = entry.second;
        // Cleared before remove runs, so a remove that calls back into detachFromSystem finds this
        // entry already empty.
        entry.second = nullptr;
        system->remove(this);
    }
}

void Component::detachFromSystem(SystemComponent* system, bool callRemove) {
    for (auto it = m_systems.rbegin(); it != m_systems.rend(); ++it) {
        if (it->second != system) continue;
        if (callRemove) system->remove(this);
        it->second = nullptr;
    }
}

void Component::reportWrongArgument(int32_t id) const {
    GAME_LOG("Component", lang::log::LEVEL_WARNING, "Message %d sent to %s with an argument its handler does not take",
             id, getTypeName());
}

}  // namespace game
