#include "engine/game/EntityHierarchy.h"

#include <algorithm>

#include "engine/game/ComponentRegistration.h"
#include "engine/game/Entity.h"
#include "engine/game/EntityHierarchyListener.h"

namespace game {

namespace {

const bool reported = (reportLoadedComponents({}), true);

}  // namespace

int EntityHierarchy::indexOf(const Entity* e) const {
    // The stored world index finds a listed entity at once; anything else is
    // not listed (or the index is stale) and is looked up.
    const int32_t index = e->getWorldIndex();
    if (index >= 0 && static_cast<size_t>(index) < m_entities.size() && m_entities[index] == e) return index;
    auto it = std::find(m_entities.begin(), m_entities.end(), e);
    return it == m_entities.end() ? -1 : static_cast<int>(it - m_entities.begin());
}

void EntityHierarchy::renumberFrom(size_t position) {
    for (size_t i = position; i < m_entities.size(); ++i) m_entities[i]->setWorldIndex(static_cast<int32_t>(i));
}

void EntityHierarchy::entityEntered(Entity* e) {
    Entity* predecessor = nullptr;
    if (Entity* previous = e->getPrevSibling()) {
        predecessor = Entity::lastInSubtree(previous);
    } else {
        predecessor = e->getParent();
    }
    entityEntered(e, predecessor);
}

void EntityHierarchy::entityEntered(Entity* e, Entity* predecessor) {
    size_t position = m_entities.size();
    // After the last entity (a subtree entering at the end of the world):
    // appended, nothing after it to renumber.
    if (predecessor && !(position > 0 && m_entities.back() == predecessor)) {
        const int index = indexOf(predecessor);
        if (index >= 0) position = static_cast<size_t>(index) + 1;
    }
    if (position == m_entities.size()) {
        e->setWorldIndex(static_cast<int32_t>(position));
        m_entities.push_back(e);
    } else {
        m_entities.insert(m_entities.begin() + static_cast<std::ptrdiff_t>(position), e);
        renumberFrom(position);
    }
    if (m_listeners.empty()) return;
    const std::vector<EntityHierarchyListener*> listeners = m_listeners;
    for (EntityHierarchyListener* l : listeners) l->entityEntered(e);
}

void EntityHierarchy::entityLeft(Entity* e) {
    if (!m_entities.empty() && m_entities.back() == e) {
        // The last one (a subtree leaves from its end): nothing to renumber.
        m_entities.pop_back();
    } else {
        const int index = indexOf(e);
        if (index < 0) return;
        m_entities.erase(m_entities.begin() + index);
        renumberFrom(static_cast<size_t>(index));
    }
    if (m_listeners.empty()) return;
    const std::vector<EntityHierarchyListener*> listeners = m_listeners;
    for (EntityHierarchyListener* l : listeners) l->entityLeft(e);
}

void EntityHierarchy::addListener(EntityHierarchyListener* listener) {
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void EntityHierarchy::removeListener(EntityHierarchyListener* listener) {
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

}  // namespace game
