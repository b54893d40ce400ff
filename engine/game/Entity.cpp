#include "engine/game/Entity.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/game/ComponentFactory.h"
#include "engine/game/ComponentRegistration.h"
#include "engine/game/EntityEventComponent.h"
#include "engine/game/EntityHierarchy.h"
#include "engine/game/Host.h"
#include "engine/game/NextId.h"
#include "engine/game/SceneLog.h"
#include "engine/game/TagComponent.h"
#include "engine/lang/Exception.h"
#include "engine/lang/event/Events.h"
#include "engine/util/JSON.h"

namespace game {

namespace {
const bool reported = (reportLoadedComponents({&TagComponent::TYPE_NAME, &EntityEventComponent::TYPE_NAME}), true);
}

// Ids drawn in this order when the unit starts.
const lang::event::Event<void(Entity::EntityPtr, Entity::EntityPtr, Entity::EntityPtr)> Entity::INSERT_CHILD;
const lang::event::Event<void(Entity::EntityPtr)> Entity::REMOVE_FROM_PARENT;
const lang::event::Event<void(Entity::EntityPtr, Entity::ComponentPtr)> Entity::ADD_COMPONENT;
const lang::event::Event<void(Entity::EntityPtr, Entity::ComponentPtr)> Entity::REMOVE_COMPONENT;

namespace {

// The one listener of each edit event, held for the life of the process.
struct EditListeners {
    lang::Ptr<lang::event::Link> insert, remove, add, removeComponent;
    EditListeners() {
        insert = lang::event::listen(Entity::INSERT_CHILD,
                                     [](const Entity::EntityPtr& p, const Entity::EntityPtr& c,
                                        const Entity::EntityPtr& b) { Entity::insertChildNow(p.get(), c.get(), b.get()); });
        remove = lang::event::listen(Entity::REMOVE_FROM_PARENT,
                                     [](const Entity::EntityPtr& e) { Entity::removeFromParentNow(e.get()); });
        add = lang::event::listen(Entity::ADD_COMPONENT, [](const Entity::EntityPtr& e, const Entity::ComponentPtr& c) {
            Entity::addComponentNow(e.get(), c.get());
        });
        removeComponent = lang::event::listen(
            Entity::REMOVE_COMPONENT,
            [](const Entity::EntityPtr& e, const Entity::ComponentPtr& c) { Entity::removeComponentNow(e.get(), c.get()); });
    }
};
const EditListeners editListeners;

const char* nameOf(const Entity* e) {
    return e ? e->getName().c_str() : "(null)";
}

void refuse(const char* edit, const Entity* a, const Entity* b, const char* why) {
    GAME_LOG("Entity", lang::log::LEVEL_ERROR, "%s of \"%s\" and \"%s\" refused: %s", edit, nameOf(a), nameOf(b), why);
}

// Runs one step of a world walk that belongs to a component; a failure is
// logged and the walk goes on.
template <class F>
void guarded(const Component* c, const char* what, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        GAME_LOG("Entity", lang::log::LEVEL_ERROR, "%s of %s failed: %s", what, c->getTypeName(), e.what());
    }
}

bool isTag(const Component* c) {
    return Component::isKind<TagComponent>(c);
}

}  // namespace

Entity::Entity(const std::string& name) : m_id(nextId()), m_name(name) {}

Entity::~Entity() {
    // A component kept alive elsewhere no longer names this entity.
    for (auto& c : m_components) {
        if (c->getEntity() == this) c->setEntity(nullptr);
        c = nullptr;
    }
    m_components.clear();

    // Children and later siblings are released from a work list, not by
    // recursion: an entity about to go hands its own links over first.
    // Links left behind in survivors are cleared, so nothing points at a
    // released entity.
    std::vector<lang::Ptr<Entity>> pending;
    auto release = [&pending](Entity* dying) {
        for (Entity* c = dying->m_firstChild.get(); c; c = c->m_nextSibling.get()) c->m_parent = nullptr;
        if (dying->m_nextSibling) dying->m_nextSibling->m_prevSibling = nullptr;
        dying->m_lastChild = nullptr;
        if (dying->m_firstChild) pending.push_back(std::move(dying->m_firstChild));
        if (dying->m_nextSibling) pending.push_back(std::move(dying->m_nextSibling));
    };
    release(this);
    while (!pending.empty()) {
        lang::Ptr<Entity> e = std::move(pending.back());
        pending.pop_back();
        if (e->referenceCount() == 1) release(e.get());
        e = nullptr;
    }
}

Entity* Entity::getRoot() {
    Entity* e = this;
    while (e->m_parent) e = e->m_parent;
    return e;
}

bool Entity::isInWorld() {
    Entity* root = Host::getRoot();
    return root && getRoot() == root;
}

Entity* Entity::findByName(const std::string& name) {
    for (Entity* e = this; e; e = nextInPreOrder(e, this))
        if (e->m_name == name) return e;
    return nullptr;
}

void Entity::markSubtreeDirty() {
    for (Entity* e = this; e; e = nextInPreOrder(e, this)) e->m_worldDirty = true;
}

void Entity::setTransform(const Transform& t) {
    m_transform = t;
    markSubtreeDirty();
}

const Transform& Entity::getWorldTransform() {
    if (m_worldDirty) updateWorldTransform();
    return m_worldTransform;
}

void Entity::updateWorldTransform() {
    // This entity and its dirty ancestors, brought up to date from the top.
    std::vector<Entity*> chain{this};
    for (Entity* p = m_parent; p && p->m_worldDirty; p = p->m_parent) chain.push_back(p);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        Entity* e = *it;
        e->m_worldTransform = e->m_parent ? e->m_parent->m_worldTransform * e->m_transform : e->m_transform;
        e->m_worldDirty = false;
    }
}

void Entity::setParent(Entity* parent, Entity* before) {
    if (!parent) {
        refuse("setParent", this, parent, "no parent given (removeFromParent detaches)");
        return;
    }
    EntityPtr self(this);
    lang::event::post(REMOVE_FROM_PARENT, self);
    lang::event::post(INSERT_CHILD, EntityPtr(parent), self, EntityPtr(before));
}

void Entity::addChild(Entity* child, Entity* before) {
    if (child) child->setParent(this, before);
}

void Entity::removeFromParent() {
    lang::event::post(REMOVE_FROM_PARENT, EntityPtr(this));
}

void Entity::addComponent(Component* component) {
    if (!component) return;
    Entity* owner = component->getEntity();
    if (owner && owner != this) {
        const auto& list = owner->m_components;
        if (std::find(list.begin(), list.end(), component) != list.end()) {
            refuse("addComponent", this, owner, "the component is still on another entity");
            return;
        }
    }
    component->setEntity(this);
    lang::event::post(ADD_COMPONENT, EntityPtr(this), ComponentPtr(component));
}

void Entity::removeComponent(Component* component) {
    if (component) lang::event::post(REMOVE_COMPONENT, EntityPtr(this), ComponentPtr(component));
}

void Entity::insertChildNow(Entity* parent, Entity* child, Entity* before) {
    if (!parent || !child) {
        refuse("Insertion", parent, child, "missing entity");
        return;
    }
    if (child->m_parent) {
        refuse("Insertion", parent, child, "the child still has a parent");
        return;
    }
    if (child == Host::getRoot()) {
        refuse("Insertion", parent, child, "the world's root cannot become a child");
        return;
    }
    for (Entity* a = parent; a; a = a->m_parent) {
        if (a == child) {
            refuse("Insertion", parent, child, "the child would become its own ancestor");
            return;
        }
    }
    if (before && before->m_parent != parent) {
        refuse("Insertion", parent, child, "the entity to insert before is not a child of the parent");
        return;
    }

    child->markSubtreeDirty();
    child->m_parent = parent;
    if (before) {
        child->m_nextSibling = before;
        child->m_prevSibling = before->m_prevSibling;
        if (Entity* prev = before->m_prevSibling) {
            prev->m_nextSibling = child;
        } else {
            parent->m_firstChild = child;
        }
        before->m_prevSibling = child;
    } else {
        if (Entity* last = parent->m_lastChild) {
            last->m_nextSibling = child;
            child->m_prevSibling = last;
        } else {
            parent->m_firstChild = child;
        }
        parent->m_lastChild = child;
    }
    if (child->isInWorld()) enterWorld(child);
}

void Entity::removeFromParentNow(Entity* entity) {
    // Only a linked entity is removed from anything; the world's root stays.
    if (!entity || !entity->m_parent) return;
    EntityPtr keep(entity);
    if (entity->isInWorld()) leaveWorld(entity);
    Entity* parent = entity->m_parent;
    Entity* prev = entity->m_prevSibling;
    EntityPtr next = entity->m_nextSibling;
    if (next) next->m_prevSibling = prev;
    if (parent->m_lastChild == entity) parent->m_lastChild = prev;
    if (prev) {
        prev->m_nextSibling = next;
    } else {
        parent->m_firstChild = next;
    }
    entity->m_nextSibling = nullptr;
    entity->m_prevSibling = nullptr;
    entity->m_parent = nullptr;
    entity->markSubtreeDirty();
}

void Entity::addComponentNow(Entity* entity, Component* component) {
    if (!entity || !component) return;
    if (component->getEntity() != entity) {
        refuse("Adding a component", entity, component->getEntity(), "the component belongs to another entity");
        return;
    }
    auto& list = entity->m_components;
    if (std::find(list.begin(), list.end(), component) != list.end()) {
        refuse("Adding a component", entity, entity, "the component is already on the entity");
        return;
    }
    list.emplace_back(component);
    if (!entity->isInWorld()) return;
    // Attaching and its notifications are a walk: nothing in them may end
    // the world the notification climbs through.
    Host::WalkScope walk;
    if (!component->tryAttach()) return;
    if (isTag(component)) {
        EntityEventComponent::notifyTagAdded(static_cast<TagComponent*>(component));
    } else {
        EntityEventComponent::notifyComponentAdded(component);
    }
}

void Entity::removeComponentNow(Entity* entity, Component* component) {
    if (!entity || !component) return;
    auto& list = entity->m_components;
    if (std::find(list.begin(), list.end(), component) == list.end()) {
        refuse("Removing a component", entity, component->getEntity(), "the component is not on the entity");
        return;
    }
    ComponentPtr keep(component);
    if (entity->isInWorld() && component->isAttached()) {
        Host::WalkScope walk;
        if (isTag(component)) {
            EntityEventComponent::notifyTagRemoved(static_cast<TagComponent*>(component));
        } else {
            EntityEventComponent::notifyComponentRemoved(component);
        }
        guarded(component, "onDetach", [&] { component->onDetach(); });
        guarded(component, "Detaching", [&] { component->detachSystems(); });
    }
    std::vector<ComponentPtr> gone;
    auto kept = std::stable_partition(list.begin(), list.end(), [component](const ComponentPtr& c) { return c != component; });
    for (auto it = kept; it != list.end(); ++it) gone.push_back(std::move(*it));
    list.erase(kept, list.end());
    // A walk running (this edit applied from inside one) may still be on it.
    if (Host::isWalking())
        for (ComponentPtr& c : gone) Host::releaseAfterWalk(std::move(c));
}

void Entity::enterWorld(Entity* root) {
    if (!root) return;
    Host::WalkScope walk;
    EntityPtr keep(root);
    EntityHierarchy& hierarchy = Host::getHierarchyListeners();
    Entity* previous = nullptr;
    for (Entity* e = root; e; previous = e, e = nextInPreOrder(e, root)) {
        // Below the walk's root, an entity's pre-order predecessor is the
        // one entered just before it.
        if (previous)
            hierarchy.entityEntered(e, previous);
        else
            hierarchy.entityEntered(e);
        EntityEventComponent::notifyEntityAdded(e);
        // By index: a listener may append an entity-event component here.
        // Not counted: one taken off the entity meanwhile is held until the
        // walk ends (Host::releaseAfterWalk).
        for (size_t i = 0; i < e->m_components.size(); ++i) {
            Component* c = e->m_components[i].get();
            const bool attached = (Component::isKind<EntityEventComponent>(c) && c->isAttached()) || c->tryAttach();
            if (attached) EntityEventComponent::notifyComponentAdded(c);
        }
    }
}

void Entity::leaveWorld(Entity* root) {
    if (!root) return;
    Host::WalkScope walk;
    EntityPtr keep(root);
    // Both passes go backwards through the pre-order, children before
    // parents, straight along the links: the tree does not change during a
    // walk (edits are posted), and components are not counted one by one
    // (see enterWorld).
    Entity* const last = lastInSubtree(root);

    // Every notification of the subtree before any component is detached.
    for (Entity* e = last; e; e = previousInPreOrder(e, root)) {
        for (size_t i = 0; i < e->m_components.size(); ++i) {
            Component* c = e->m_components[i].get();
            if (!c->isAttached()) continue;
            EntityEventComponent::notifyComponentRemoved(c);
            guarded(c, "onDetach", [&] { c->onDetach(); });
        }
        EntityEventComponent::notifyEntityRemoved(e);
    }
    EntityHierarchy& hierarchy = Host::getHierarchyListeners();
    for (Entity* e = last; e; e = previousInPreOrder(e, root)) {
        for (size_t i = 0; i < e->m_components.size(); ++i) {
            Component* c = e->m_components[i].get();
            if (c->isAttached()) guarded(c, "Detaching", [&] { c->detachSystems(); });
        }
        hierarchy.entityLeft(e);
    }
}

void Entity::readScene(const util::JSON& json) {
    if (json.hasString("name")) m_name = json.getString("name");
    if (json.hasArray("tm")) {
        const util::JSON::ArrayType& tm = json.getArray("tm");
        if (tm.size() == 2) {
            Transform t;
            t(0, 3) = tm[0].getFloat();
            t(1, 3) = tm[1].getFloat();
            // What a float cannot hold (1e39 as much as infinity) would poison
            // every world transform below.
            if (!std::isfinite(t(0, 3)) || !std::isfinite(t(1, 3)))
                throw lang::Exception(lang::Format("Entity \"{0}\": \"tm\" must be two finite numbers", m_name));
            m_transform = t;
            markSubtreeDirty();
        }
    }
    const bool inWorld = isInWorld();
    if (json.hasArray("comps")) {
        for (const util::JSON& element : json.getArray("comps")) {
            const std::string& type = element.getString("type");
            ComponentPtr c = Host::getComponentFactory().create(type);
            if (!c) throw lang::Exception(lang::Format("Failed to find component: \"{0}\"", type));
            c->setEntity(this);
            m_components.push_back(c);
            if (element.hasKey("data")) c->load(element.get("data"));
            if (inWorld) c->tryAttach();
        }
    }
}

void Entity::deserialize(const util::JSON& json) {
    // Pre-order with an explicit stack: the same edits, in the same order, as
    // reading each child completely before its next sibling.
    struct Frame {
        Entity* entity;
        const util::JSON* json;
        size_t next;
    };
    readScene(json);
    if (!json.hasArray("children")) return;
    std::vector<Frame> stack{{this, &json, 0}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        const util::JSON::ArrayType& children = top.json->getArray("children");
        if (top.next >= children.size()) {
            stack.pop_back();
            continue;
        }
        const util::JSON& element = children[top.next++];
        Entity* parent = top.entity;
        if (stack.size() >= static_cast<size_t>(MAX_SCENE_DEPTH))
            throw lang::Exception(lang::Format("Scene nesting deeper than {0} entities", MAX_SCENE_DEPTH));
        EntityPtr child(new Entity());
        // Linked when the queue next runs; the posted edits keep it alive.
        child->setParent(parent, nullptr);
        child->readScene(element);
        if (element.hasArray("children")) stack.push_back({child.get(), &element, 0});
    }
}

}  // namespace game
