#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/lang/FastDelegate0.h"
#include "engine/lang/Ptr.h"

namespace game {

class Component;

// Class name -> creator of a new component of that class (without owner).
class ComponentFactory {
public:
    using Creator = lang::FastDelegate0<lang::Ptr<Component>>;

    // Enters a creator, replacing an earlier one of the same name.
    void registerCreator(const std::string& name, const Creator& creator);
    // A new component, or null for a name without creator.
    lang::Ptr<Component> create(const std::string& name) const;
    bool has(const std::string& name) const;
    // The registered names in order.
    std::vector<std::string> getNames() const;

private:
    std::map<std::string, Creator> m_creators;
};

}  // namespace game
