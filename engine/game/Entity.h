#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/game/Component.h"
#include "engine/game/Transform.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/event/Event.h"

namespace util {
class JSON;
}

namespace game {

// A node of the scene: a name, a place in a tree, a local and a cached world
// transform, and an ordered list of components. A tree is in the world
// exactly when its topmost ancestor is the Host root. Structural edits are
// posted to the deferred call queue and applied, in posting order, by the
// next lang::event::process.
//
// A parent owns its first child and each child its next sibling.
class Entity : public lang::Object {
public:
    using EntityPtr = lang::Ptr<Entity>;
    using ComponentPtr = lang::Ptr<Component>;

    // (parent, child, before or null)
    static const lang::event::Event<void(EntityPtr, EntityPtr, EntityPtr)> INSERT_CHILD;
    // (entity)
    static const lang::event::Event<void(EntityPtr)> REMOVE_FROM_PARENT;
    // (entity, component)
    static const lang::event::Event<void(EntityPtr, ComponentPtr)> ADD_COMPONENT;
    static const lang::event::Event<void(EntityPtr, ComponentPtr)> REMOVE_COMPONENT;

    // Scene JSON nested deeper than this many entities is refused.
    static constexpr int MAX_SCENE_DEPTH = 256;

    explicit Entity(const std::string& name = std::string());
    // Releases the components, then the children; never recurses, however
    // long or deep the tree.
    ~Entity() override;
    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;

    const std::string& getName() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }
    int32_t getId() const { return m_id; }
    int32_t getWorldIndex() const { return m_worldIndex; }
    void setWorldIndex(int32_t index) { m_worldIndex = index; }

    Entity* getParent() const { return m_parent; }
    Entity* getFirstChild() const { return m_firstChild.get(); }
    Entity* getLastChild() const { return m_lastChild; }
    Entity* getNextSibling() const { return m_nextSibling.get(); }
    Entity* getPrevSibling() const { return m_prevSibling; }
    const std::vector<ComponentPtr>& getComponents() const { return m_components; }

    // The topmost ancestor (this entity when it has no parent).
    Entity* getRoot();
    // Whether the topmost ancestor is the Host root.
    bool isInWorld();
    // Pre-order search of the subtree, this entity first.
    Entity* findByName(const std::string& name);
    // The entity after e in the pre-order of root's subtree, or null.
    static Entity* nextInPreOrder(const Entity* e, const Entity* root) {
        if (e->m_firstChild) return e->m_firstChild.get();
        while (e && e != root) {
            if (e->m_nextSibling) return e->m_nextSibling.get();
            e = e->m_parent;
        }
        return nullptr;
    }
    // The entity before e in the pre-order of root's subtree (null for root).
    static Entity* previousInPreOrder(const Entity* e, const Entity* root) {
        if (e == root) return nullptr;
        return e->m_prevSibling ? lastInSubtree(e->m_prevSibling) : e->m_parent;
    }
    // The last entity of e's subtree in pre-order (e when it has no child).
    static Entity* lastInSubtree(Entity* e) {
        while (e->m_lastChild) e = e->m_lastChild;
        return e;
    }

    // The local transform. It changes only through setTransform, which keeps
    // the world transforms below it current.
    const Transform& getTransform() const { return m_transform; }
    // Copies t and marks this entity and every descendant world-dirty.
    void setTransform(const Transform& t);
    const Transform& getWorldTransform();
    // World = parent world x local (ancestors brought up to date first).
    void updateWorldTransform();
    bool isWorldDirty() const { return m_worldDirty; }

    // Deferred edits. setParent posts REMOVE_FROM_PARENT then INSERT_CHILD.
    void setParent(Entity* parent, Entity* before = nullptr);
    void addChild(Entity* child, Entity* before = nullptr);
    void removeFromParent();
    // Sets the owner at once, posts ADD_COMPONENT. A component another entity
    // still holds is refused (logged).
    void addComponent(Component* component);
    // Posts REMOVE_COMPONENT.
    void removeComponent(Component* component);

    // The first component of kind T, or null.
    template <class T>
    T* findComponent() const {
        return Component::findFirst<T>(m_components);
    }
    // The first component of kind T, else a new one (constructed with this
    // entity as owner) appended at once and attached at once in the world.
    template <class T>
    T* getOrCreateComponent() {
        if (T* found = findComponent<T>()) return found;
        T* created = new T(this);
        m_components.emplace_back(created);
        if (isInWorld()) created->tryAttach();
        return created;
    }

    // Fills this entity from a scene object: "name", "tm" [x, y], "comps"
    // [{"type", "data"}], "children" [scene objects] (children linked at the
    // next queue run). Throws lang::Exception "Failed to find component:
    // \"TYPE\"" for an unknown type, lang::Exception for a "tm" a float
    // cannot hold, and the util::JSON exceptions for members of the wrong
    // kind; what was read before stays.
    void deserialize(const util::JSON& json);

    // World walks of a subtree (by the edit handlers and the Host).
    static void enterWorld(Entity* root);
    static void leaveWorld(Entity* root);

    // The edits as applied from the queue. A bad edit (a child that still
    // has a parent or would become its own ancestor, a `before` that is not a
    // child of the parent, a component not on the entity) is refused and
    // logged.
    static void insertChildNow(Entity* parent, Entity* child, Entity* before);
    static void removeFromParentNow(Entity* entity);
    static void addComponentNow(Entity* entity, Component* component);
    static void removeComponentNow(Entity* entity, Component* component);

private:
    void markSubtreeDirty();
    void readScene(const util::JSON& json);

    // What world walks read of every entity comes first, side by side.
    Entity* m_parent = nullptr;
    lang::Ptr<Entity> m_firstChild;
    lang::Ptr<Entity> m_nextSibling;
    Entity* m_prevSibling = nullptr;
    Entity* m_lastChild = nullptr;
    std::vector<ComponentPtr> m_components;
    int32_t m_worldIndex = 0;
    int32_t m_id;
    std::string m_name;
    Transform m_transform;
    Transform m_worldTransform;
    bool m_worldDirty = true;
};

}  // namespace game
