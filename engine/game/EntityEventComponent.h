#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/game/Component.h"
#include "engine/game/Entity.h"
#include "engine/lang/FastDelegate.h"
#include "engine/lang/WeakPtr.h"

namespace game {

class TagComponent;

// Tells listeners which entities and components enter and leave the world
// in the subtree of its entity, optionally only those of one tag (the
// entity's first tag component) and, for components, of one class.
//
// A listener that is a lang::Object (a component) is held weakly: once it is
// destroyed it is never called. Other listeners unlisten before they go. A
// listener unlistened during a notification is not called by the rest of it;
// one added during a notification hears the next one.
//
// Notifications count as a world walk (Host::WalkScope): a listener cannot
// change or reset the world's root from inside one.
class EntityEventComponent : public Component {
public:
    static const char* TYPE_NAME;

    using EntityDelegate = lang::FastDelegate<void(Entity*)>;
    using ComponentDelegate = lang::FastDelegate<void(Component*)>;

    explicit EntityEventComponent(Entity* owner = nullptr);
    ~EntityEventComponent() override;
    const char* getTypeName() const override;

    // Calls d for every entity of tag ("" for any) that enters the world in
    // entity's subtree; when entity's event component is attached, also at
    // once for those already there, in pre-order. `self` is the listener's
    // identity (for unlisten and to skip itself); `guard`, when given, is the
    // object whose destruction ends the subscription.
    static void listenEntity(Entity* entity, const std::string& tag, const EntityDelegate& d,
                             const void* self = nullptr, const lang::Object* guard = nullptr);
    static void listenEntityRemoved(Entity* entity, const std::string& tag, const EntityDelegate& d,
                                    const void* self = nullptr, const lang::Object* guard = nullptr);
    // The same for components of class typeName (a TYPE_NAME pointer; null
    // for any); the immediate replay skips the listener itself.
    static void listenComponent(Entity* entity, const char* typeName, const std::string& tag,
                                const ComponentDelegate& d, const void* self = nullptr,
                                const lang::Object* guard = nullptr);
    static void listenComponentRemoved(Entity* entity, const char* typeName, const std::string& tag,
                                       const ComponentDelegate& d, const void* self = nullptr,
                                       const lang::Object* guard = nullptr);

    // Member-function forms; a listener derived from lang::Object guards
    // itself.
    template <class Y, class X>
    static void listenEntity(Entity* entity, const std::string& tag, Y* listener, void (X::*method)(Entity*)) {
        listenEntity(entity, tag, EntityDelegate(listener, method), identity(listener), guardOf(listener));
    }
    template <class Y, class X>
    static void listenEntityRemoved(Entity* entity, const std::string& tag, Y* listener,
                                    void (X::*method)(Entity*)) {
        listenEntityRemoved(entity, tag, EntityDelegate(listener, method), identity(listener), guardOf(listener));
    }
    template <class Y, class X>
    static void listenComponent(Entity* entity, const char* typeName, const std::string& tag, Y* listener,
                                void (X::*method)(Component*)) {
        listenComponent(entity, typeName, tag, ComponentDelegate(listener, method), identity(listener),
                        guardOf(listener));
    }
    template <class Y, class X>
    static void listenComponentRemoved(Entity* entity, const char* typeName, const std::string& tag, Y* listener,
                                       void (X::*method)(Component*)) {
        listenComponentRemoved(entity, typeName, tag, ComponentDelegate(listener, method), identity(listener),
                               guardOf(listener));
    }

    // Removes listener's entity delegates under tag (what a listening
    // component does in its onDetach).
    template <class Y>
    void unlisten(const std::string& tag, Y* listener) {
        unlistenEntities(tag, identity(listener));
    }
    void unlistenEntities(const std::string& tag, const void* self);
    // Removes every delegate of listener, from all four tables.
    template <class Y>
    void unlistenAll(Y* listener) {
        unlistenAllOf(identity(listener));
    }
    void unlistenAllOf(const void* self);

    // Notifications, sent by the entity code and the tag system; each walks
    // from the entity up to the root and calls the matching delegates of
    // every entity-event component on the way.
    // While no entity-event component exists, no listener can be reached and
    // none of them climbs the tree.
    static void notifyEntityAdded(Entity* e) {
        if (anyExists()) notifyEntity(ADDED, e);
    }
    static void notifyEntityRemoved(Entity* e) {
        if (anyExists()) notifyEntity(REMOVED, e);
    }
    static void notifyComponentAdded(Component* c) {
        if (anyExists()) notifyComponent(ADDED, c);
    }
    static void notifyComponentRemoved(Component* c) {
        if (anyExists()) notifyComponent(REMOVED, c);
    }
    static void notifyTagAdded(TagComponent* t) {
        if (anyExists()) notifyTag(ADDED, t);
    }
    static void notifyTagRemoved(TagComponent* t) {
        if (anyExists()) notifyTag(REMOVED, t);
    }

    // The listener identity of p: the address of its Component part for a
    // component, its whole object otherwise.
    template <class Y>
    static const void* identity(Y* p) {
        if constexpr (std::is_base_of_v<Component, Y>) {
            return static_cast<const Component*>(p);
        } else if constexpr (std::is_polymorphic_v<Y>) {
            return dynamic_cast<const void*>(p);
        } else {
            return p;
        }
    }
    template <class Y>
    static const lang::Object* guardOf(Y* p) {
        if constexpr (std::is_base_of_v<lang::Object, Y>) {
            return static_cast<const lang::Object*>(p);
        } else {
            return nullptr;
        }
    }

private:
    template <class D>
    struct Listener {
        D call;
        const void* self = nullptr;
        lang::WeakPtr<const lang::Object> guard;
        bool guarded = false;
        // Set when it is unlistened: the copies a running notification
        // walks share it.
        std::shared_ptr<bool> dropped = std::make_shared<bool>(false);
        bool alive() const { return !*dropped && (!guarded || guard.alive()); }
    };
    using EntityListeners = std::vector<Listener<EntityDelegate>>;
    using ComponentListeners = std::vector<Listener<ComponentDelegate>>;
    using EntityTable = std::map<std::string, EntityListeners>;
    using ComponentTable = std::map<const char*, std::map<std::string, ComponentListeners>, std::less<const char*>>;

    enum Direction { ADDED, REMOVED };

    static EntityEventComponent* of(Entity* e);
    static bool matchesTag(Entity* e, const std::string& tag);
    static void callEntities(const EntityListeners& listeners, Entity* e);
    static void callComponents(const ComponentListeners& listeners, Component* c);
    void entityListeners(Direction d, const std::string& tag, Entity* e) const;
    void componentListeners(Direction d, const char* typeName, const std::string& tag, Component* c) const;
    // Live entity-event components in the process.
    static bool anyExists() { return s_live.load(std::memory_order_relaxed) != 0; }
    static inline std::atomic<int> s_live{0};
    static void notifyEntity(Direction d, Entity* e);
    static void notifyComponent(Direction d, Component* c);
    static void notifyTag(Direction d, TagComponent* t);

    EntityTable m_entityAdded;
    EntityTable m_entityRemoved;
    ComponentTable m_componentAdded;
    ComponentTable m_componentRemoved;
};

}  // namespace game
