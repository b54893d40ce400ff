/*
 * Keeps subscriptions in tables keyed by tag, and for components also by class pointer, and
 * delivers world entries and exits to them. The listen functions store a listener on the event
 * component of the entity being watched, creating that component when needed; the "added" forms
 * then replay what is already in the subtree. A notification starts at the affected entity and
 * climbs the parent links, looking up the matching lists at each level. Lists are copied before
 * they are called, and the copies share a dropped flag with the stored listeners, so callbacks may
 * subscribe or unsubscribe while a notification is running.
 */
#include "engine/game/EntityEventComponent.h"

#include <algorithm>
#include <exception>

#include "engine/game/ComponentRegistration.h"
#include "engine/game/Host.h"
#include "engine/game/SceneLog.h"
#include "engine/game/TagComponent.h"

namespace game {

const char* EntityEventComponent::TYPE_NAME = nullptr;

namespace {

// The comma operator runs the registration during static initialization and leaves the constant
// true. TagComponent's type name goes in by address, so its value is not read here and the
// initialization order of the two source files does not matter for it.
const bool registered = (registerComponentClass(EntityEventComponent::TYPE_NAME, "game::EntityEventComponent",
                                                &createComponent<EntityEventComponent>, {&TagComponent::TYPE_NAME}),
                         true);

// The tag entity-event filters use: the first tag component's, when it is
// not empty.
const std::string* tagOf(Entity* e) {
    // Null stands for both "no tag component" and "empty tag". The pointer refers into the tag
    // component, so callers copy the string before they run any listener.
    TagComponent* t = e->findComponent<TagComponent>();
    return t && !t->getTag().empty() ? &t->getTag() : nullptr;
}

// Liveness is tested just before each call, not once up front, because an earlier listener in the
// same list may have unlistened or destroyed a later one. A std::exception from one listener is
// logged and the rest are still called.
template <class L, class A>
void callAll(const std::vector<L>& listeners, A* argument) {
    for (const L& l : listeners) {
        if (!l.alive() || !l.call) continue;
        try {
            l.call(argument);
        } catch (const std::exception& e) {
            GAME_LOG("EntityEventComponent", lang::log::LEVEL_ERROR, "A listener failed: %s", e.what());
        }
    }
}

template <class Table>
void dropListener(Table& table, const std::string& tag, const void* self) {
    // Only the vector shrinks; the map entry stays even when its list becomes empty. unlistenAllOf
    // depends on this, since it calls here while iterating the same map and passes that entry's
    // own key.
    auto it = table.find(tag);
    if (it == table.end()) return;
    auto& v = it->second;
    v.erase(std::remove_if(v.begin(), v.end(),
                           [self](const auto& l) {
                               // Setting the shared flag reaches the copies held by running
                               // notifications, which erasing from this vector alone would not.
                               if (l.self != self) return false;
                               *l.dropped = true;
                               return true;
                           }),
            v.end());
}

}  // namespace

EntityEventComponent::EntityEventComponent(Entity* owner) {
    setEntity(owner);
    // This count lets the header's notify functions return early. Relaxed order is enough because
    // no other data is published through it.
    s_live.fetch_add(1, std::memory_order_relaxed);
}

EntityEventComponent::~EntityEventComponent() {
    s_live.fetch_sub(1, std::memory_order_relaxed);
}

const char* EntityEventComponent::getTypeName() const {
    return TYPE_NAME;
}

EntityEventComponent* EntityEventComponent::of(Entity* e) {
    return e->findComponent<EntityEventComponent>();
}

// An empty filter also accepts entities without a tag component; any other filter is compared with
// the first tag component only.
bool EntityEventComponent::matchesTag(Entity* e, const std::string& tag) {
    if (tag.empty()) return true;
    TagComponent* t = e->findComponent<TagComponent>();
    return t && t->getTag() == tag;
}

void EntityEventComponent::callEntities(const EntityListeners& listeners, Entity* e) {
    callAll(listeners, e);
}

void EntityEventComponent::callComponents(const ComponentListeners& listeners, Component* c) {
    callAll(listeners, c);
}

void EntityEventComponent::listenEntity(Entity* entity, const std::string& tag, const EntityDelegate& d,
                                        const void* self, const lang::Object* guard) {
    if (!entity) return;
    // The strong reference keeps the event component alive through the replay, whose listeners may
    // remove it from the entity.
    lang::Ptr<EntityEventComponent> events(entity->getOrCreateComponent<EntityEventComponent>());
    Listener<EntityDelegate> l{d, self ? self : d.object(), lang::WeakPtr<const lang::Object>(guard), guard != nullptr};
    events->m_entityAdded[tag].push_back(l);
    if (!events->isAttached()) return;
    // Matches are gathered before the first call, so the walk never runs through a tree or tag
    // that a listener is changing. The replayed l shares its flag with the stored copy: if two
    // entities match and the first call unlistens, the second is skipped.
    std::vector<Entity*> matching;
    for (Entity* e = entity; e; e = Entity::nextInPreOrder(e, entity))
        if (matchesTag(e, tag)) matching.push_back(e);
    for (Entity* e : matching) callEntities(EntityListeners{l}, e);
}

void EntityEventComponent::listenEntityRemoved(Entity* entity, const std::string& tag, const EntityDelegate& d,
                                               const void* self, const lang::Object* guard) {
    if (!entity) return;
    EntityEventComponent* events = entity->getOrCreateComponent<EntityEventComponent>();
    events->m_entityRemoved[tag].push_back(
        {d, self ? self : d.object(), lang::WeakPtr<const lang::Object>(guard), guard != nullptr});
}

void EntityEventComponent::listenComponent(Entity* entity, const char* typeName, const std::string& tag,
                                           const ComponentDelegate& d, const void* self,
                                           const lang::Object* guard) {
    if (!entity) return;
    lang::Ptr<EntityEventComponent> events(entity->getOrCreateComponent<EntityEventComponent>());
    Listener<ComponentDelegate> l{d, self ? self : d.object(), lang::WeakPtr<const lang::Object>(guard),
                                  guard != nullptr};
    events->m_componentAdded[typeName][tag].push_back(l);
    if (!events->isAttached()) return;
    std::vector<lang::Ptr<Component>> matching;
    for (Entity* e = entity; e; e = Entity::nextInPreOrder(e, entity)) {
        if (!matchesTag(e, tag)) continue;
        for (const auto& c : e->getComponents()) {
            // Class names are compared as pointers, not as text, so typeName must be the class's
            // own TYPE_NAME pointer.
            if (typeName && c->getTypeName() != typeName) continue;
            // The cast to Component first yields the same address that identity() takes; a derived
            // object's own address could differ from it.
            if (static_cast<const void*>(static_cast<const Component*>(c.get())) == l.self) continue;
            matching.push_back(c);
        }
    }
    for (const auto& c : matching) callComponents(ComponentListeners{l}, c.get());
}

void EntityEventComponent::listenComponentRemoved(Entity* entity, const char* typeName, const std::string& tag,
                                                  const ComponentDelegate& d, const void* self,
                                                  const lang::Object* guard) {
    if (!entity) return;
    EntityEventComponent* events = entity->getOrCreateComponent<EntityEventComponent>();
    events->m_componentRemoved[typeName][tag].push_back(
        {d, self ? self : d.object(), lang::WeakPtr<const lang::Object>(guard), guard != nullptr});
}

// Component subscriptions under the tag are left alone, and a listener registered with "" is only
// found by passing "".
void EntityEventComponent::unlistenEntities(const std::string& tag, const void* self) {
    dropListener(m_entityAdded, tag, self);
    dropListener(m_entityRemoved, tag, self);
}

void EntityEventComponent::unlistenAllOf(const void* self) {
    for (auto& entry : m_entityAdded) dropListener(m_entityAdded, entry.first, self);
    for (auto& entry : m_entityRemoved) dropListener(m_entityRemoved, entry.first, self);
    for (auto& byClass : m_componentAdded)
        for (auto& entry : byClass.second) dropListener(byClass.second, entry.first, self);
    for (auto& byClass : m_componentRemoved)
        for (auto& entry : byClass.second) dropListener(byClass.second, entry.first, self);
}

void EntityEventComponent::entityListeners(Direction d, const std::string& tag, Entity* e) const {
    const EntityTable& table = d == ADDED ? m_entityAdded : m_entityRemoved;
    auto it = table.find(tag);
    if (it == table.end()) return;
    // A callback may add to or erase from the stored vector, which would invalidate a loop running
    // over it directly.
    const EntityListeners copy = it->second;
    callEntities(copy, e);
}

void EntityEventComponent::componentListeners(Direction d, const char* typeName, const std::string& tag,
                                              Component* c) const {
    const ComponentTable& table = d == ADDED ? m_componentAdded : m_componentRemoved;
    auto byClass = table.find(typeName);
    if (byClass == table.end()) return;
    auto it = byClass->second.find(tag);
    if (it == byClass->second.end()) return;
    const ComponentListeners copy = it->second;
    callComponents(copy, c);
}

void EntityEventComponent::notifyEntity(Direction d, Entity* e) {
    Host::WalkScope walk;
    const std::string* tag = tagOf(e);
    // A listener may change or remove the tag, so the text is copied first; after that the pointer
    // is only tested for null.
    const std::string tagCopy = tag ? *tag : std::string();
    for (Entity* a = e; a; a = a->getParent()) {
        lang::Ptr<EntityEventComponent> events(of(a));
        if (!events) continue;
        events->entityListeners(d, std::string(), e);
        if (tag) events->entityListeners(d, tagCopy, e);
    }
}

void EntityEventComponent::notifyComponent(Direction d, Component* c) {
    Entity* e = c->getEntity();
    if (!e) return;
    Host::WalkScope walk;
    const std::string* tag = tagOf(e);
    const std::string tagCopy = tag ? *tag : std::string();
    const char* type = c->getTypeName();
    for (Entity* a = e; a; a = a->getParent()) {
        lang::Ptr<EntityEventComponent> events(of(a));
        if (!events) continue;
        events->componentListeners(d, nullptr, std::string(), c);
        // A null type would select the any-class list again and call its listeners twice. With
        // both a type and a tag, four lists are tried per level; with a type but no tag, two.
        if (type) events->componentListeners(d, type, std::string(), c);
        if (!tag) continue;
        events->componentListeners(d, nullptr, tagCopy, c);
        if (type) events->componentListeners(d, type, tagCopy, c);
    }
}

// Added: the entity, then its components; removed: the other way round.
void EntityEventComponent::notifyTag(Direction d, TagComponent* t) {
    Entity* e = t->getEntity();
    // An empty tag is the key of the any-tag lists, whose listeners are not concerned by a tag
    // change.
    if (!e || t->getTag().empty()) return;
    Host::WalkScope walk;
    const std::string tag = t->getTag();
    // Copying the strong references keeps the components alive and the iteration valid if a
    // listener edits the entity's component list.
    const std::vector<lang::Ptr<Component>> components = e->getComponents();
    for (Entity* a = e; a; a = a->getParent()) {
        lang::Ptr<EntityEventComponent> events(of(a));
        if (!events) continue;
        if (d == ADDED) events->entityListeners(d, tag, e);
        for (const auto& c : components) {
            events->componentListeners(d, nullptr, tag, c.get());
            if (c->getTypeName()) events->componentListeners(d, c->getTypeName(), tag, c.get());
        }
        if (d == REMOVED) events->entityListeners(d, tag, e);
    }
}

}  // namespace game
