/*
 * Indexes entities by the tags of the tag components attached to this system. add files an entity
 * and remove takes it out, while the list of attached components stays with the base class. A tag
 * change is handled as a remove under the old tag followed by an add under the new one, driven by
 * the two static events of TagComponent. Those events come from every tag component, so follows
 * filters out the ones attached elsewhere.
 */
#include "engine/game/TagSystemComponent.h"

#include <algorithm>

#include "engine/game/ComponentRegistration.h"
#include "engine/game/Entity.h"
#include "engine/game/EntityEventComponent.h"
#include "engine/game/SceneLog.h"
#include "engine/game/TagComponent.h"
#include "engine/lang/event/Events.h"

namespace game {

const char* TagSystemComponent::TYPE_NAME = nullptr;

namespace {
const bool registered = (registerComponentClass(TagSystemComponent::TYPE_NAME, "game::TagSystemComponent",
                                                &createComponent<TagSystemComponent>, {&TagComponent::TYPE_NAME}),
                         true);
}

TagSystemComponent::TagSystemComponent() {
    m_changing = lang::event::listen(TagComponent::TAG_CHANGING, [this](TagComponent* t) { onTagChanging(t); });
    m_changed = lang::event::listen(TagComponent::TAG_CHANGED, [this](TagComponent* t) { onTagChanged(t); });
}

TagSystemComponent::~TagSystemComponent() {
    // The listeners go before the index, so that no tag change reaches a system being destroyed.
    m_changing = nullptr;
    m_changed = nullptr;
    m_index.clear();
}

const char* TagSystemComponent::getTypeName() const {
    return TYPE_NAME;
}

bool TagSystemComponent::follows(TagComponent* t) const {
    // Only tag components attached here: one out of the world (being loaded,
    // or left behind) must not be filed, or the index would outlive it.
    const auto& systems = t->getSystems();
    auto it = systems.find("game::TagSystemComponent");
    return t->isAttached() && it != systems.end() && it->second == this;
}

void TagSystemComponent::onTagChanging(TagComponent* t) {
    if (!follows(t)) return;
    EntityEventComponent::notifyTagRemoved(t);
    // This must run while the component still has its old tag, because remove finds the index
    // entry by the current one.
    remove(t);
}

void TagSystemComponent::onTagChanged(TagComponent* t) {
    if (!follows(t)) return;
    EntityEventComponent::notifyTagAdded(t);
    add(t);
}

void TagSystemComponent::add(Component* c) {
    if (!Component::isKind<TagComponent>(c)) {
        GAME_LOG("TagSystemComponent", lang::log::LEVEL_WARNING,
                 "Trying to add Component type of %s to TagSystemComponent. Only TagComponents are supported",
                 c ? c->getTypeName() : "(null)");
        return;
    }
    // Attached even with an empty tag, so that follows accepts the component when it later gets a
    // real one.
    SystemComponent::add(c);
    auto* t = static_cast<TagComponent*>(c);
    Entity* e = t->getEntity();
    if (t->getTag().empty() || !e) return;
    std::vector<Entity*>& entities = m_index[t->getTag()];
    // An entity is filed once per tag, however many of its components carry it.
    if (std::find(entities.begin(), entities.end(), e) == entities.end()) entities.push_back(e);
}

void TagSystemComponent::remove(Component* c) {
    if (!Component::isKind<TagComponent>(c)) {
        GAME_LOG("TagSystemComponent", lang::log::LEVEL_WARNING,
                 "Trying to remove Component type of %s from TagSystemComponent. Only TagComponents are supported",
                 c ? c->getTypeName() : "(null)");
        return;
    }
    auto* t = static_cast<TagComponent*>(c);
    Entity* e = t->getEntity();
    // Copied, like the entity pointer above, before the base class gives up its count, which may
    // destroy c.
    const std::string tag = t->getTag();
    SystemComponent::remove(c);
    // The entity stays filed while another tag component of it, attached
    // here, holds the same tag.
    if (e) {
        for (const auto& other : e->getComponents()) {
            if (other.get() == c || !Component::isKind<TagComponent>(other.get())) continue;
            auto* o = static_cast<TagComponent*>(other.get());
            // If an entity has two attached components tagged "door", removing one leaves it
            // filed; removing the second takes it out.
            if (o->getTag() == tag && follows(o)) return;
        }
    }
    auto it = m_index.find(tag);
    if (it == m_index.end()) return;
    std::vector<Entity*>& entities = it->second;
    entities.erase(std::remove(entities.begin(), entities.end(), e), entities.end());
}

// An unknown tag gives a shared empty list and adds nothing to the index. The result refers to the
// live list, so a caller that changes tags while walking it should walk a copy.
const std::vector<Entity*>& TagSystemComponent::getEntities(const std::string& tag) const {
    static const std::vector<Entity*> none;
    auto it = m_index.find(tag);
    return it == m_index.end() ? none : it->second;
}

}  // namespace game
