/*
 * Builds components from class names through a table of creators, which registerComponentClass
 * fills and scene reading queries by type name.
 */
#include "engine/game/ComponentFactory.h"

#include "engine/game/Component.h"

namespace game {

void ComponentFactory::registerCreator(const std::string& name, const Creator& creator) {
    m_creators[name] = creator;
}

lang::Ptr<Component> ComponentFactory::create(const std::string& name) const {
    auto it = m_creators.find(name);
    // A name entered with an empty creator counts as unknown, just as in has and getNames.
    if (it == m_creators.end() || !it->second) return nullptr;
    return it->second();
}

bool ComponentFactory::has(const std::string& name) const {
    auto it = m_creators.find(name);
    return it != m_creators.end() && it->second;
}

std::vector<std::string> ComponentFactory::getNames() const {
    std::vector<std::string> names;
    for (const auto& entry : m_creators)
        if (entry.second) names.push_back(entry.first);
    return names;
}

}  // namespace game
