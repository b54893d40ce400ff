#pragma once

#include <cstddef>
#include <vector>

namespace game {

class Entity;
class EntityHierarchyListener;

// The world order: every entity of the world in depth-first pre-order;
// entity i has world index i. Held by the Host.
class EntityHierarchy {
public:
    // Inserts e just after its pre-order predecessor (its previous sibling's
    // last descendant, else its parent), or at the end when that is not
    // listed; renumbers from e on; tells the listeners.
    void entityEntered(Entity* e);
    // The same when the caller knows e's pre-order predecessor (a walk
    // entering a subtree: the entity it entered just before), which then
    // need not be looked for.
    void entityEntered(Entity* e, Entity* predecessor);
    // Takes e out and renumbers the rest; an entity not listed tells nobody.
    void entityLeft(Entity* e);

    const std::vector<Entity*>& getEntities() const { return m_entities; }
    // The position of e, or -1.
    int indexOf(const Entity* e) const;

    void addListener(EntityHierarchyListener* listener);
    void removeListener(EntityHierarchyListener* listener);
    const std::vector<EntityHierarchyListener*>& getListeners() const { return m_listeners; }

private:
    void renumberFrom(std::size_t position);

    std::vector<Entity*> m_entities;
    std::vector<EntityHierarchyListener*> m_listeners;
};

}  // namespace game
