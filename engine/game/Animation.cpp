/*
 * Connects an AnimationInterface player to the entity tree: documents become controls, entities
 * below the owner become targets, and an update message moves time on and applies it. Documents
 * that arrive before sprites can be resolved wait in pending until onAttach. Attaching starts
 * listening for added and removed entities; detaching drops the targets but keeps the controls.
 * The targets made here share defaultHandlers by pointer.
 */
#include "engine/game/Animation.h"

#include <exception>

#include "engine/game/AnimationResource.h"
#include "engine/game/AnimationSystemComponent.h"
#include "engine/game/ComponentRegistration.h"
#include "engine/game/Entity.h"
#include "engine/game/EntityEventComponent.h"
#include "engine/game/ResourceScope.h"
#include "engine/game/SceneLog.h"

namespace game {

const char* Animation::TYPE_NAME = nullptr;

namespace {
const bool registered =
    (registerComponentClass(Animation::TYPE_NAME, "game::Animation", &createComponent<Animation>,
                            {&Animation::TYPE_NAME, &AnimationSystemComponent::TYPE_NAME, &ResourceScope::TYPE_NAME,
                             &EntityEventComponent::TYPE_NAME}),
     true);
}

Animation::Animation(Entity* owner) {
    setEntity(owner);
    requireSystem("game::AnimationSystemComponent");
    registerHandler<float>(AnimationSystemComponent::ANIMATION_UPDATE_MESSAGE, this, &Animation::update);
    animation::EntityTarget::createDefaultApplyHandlers(defaultHandlers);
}

// Members are destroyed in reverse order of declaration, so player, declared after
// defaultHandlers, goes before it. Keep that order in the class.
Animation::~Animation() {
    pending.clear();
    // The player goes first: its targets point into the default handlers.
}

const char* Animation::getTypeName() const {
    return TYPE_NAME;
}

const std::string& Animation::ownerName() const {
    // Static because the function returns a reference, which must stay good after the call.
    static const std::string none;
    return getEntity() ? getEntity()->getName() : none;
}

util::JSON Animation::serialize() const {
    util::JSON document;
    mockup::saveAnimationJSON(document, player);
    // Documents still waiting for onAttach are saved as they will be read:
    // each one the reader takes, its actions replacing those of their names.
    // Sprites are saved by name, so no resolver is needed here.
    for (const util::JSON& waiting : pending) {
        Interface scratch;
        try {
            if (!mockup::loadAnimationJSON(scratch, waiting)) continue;
        } catch (const std::exception&) {
            continue;
        }
        util::JSON read;
        mockup::saveAnimationJSON(read, scratch);
        // Later documents win: if two of them hold an action "walk", the last one's is kept whole,
        // not merged clip by clip, just as load would do it.
        for (const auto& action : read.get("actions").getObject()) document["actions"][action.first] = action.second;
    }
    return document;
}

bool Animation::load(const util::JSON& document) {
    // Reading can return false or throw halfway; in both cases only the scratch player is half
    // filled.
    Interface scratch;
    bool loaded = false;
    try {
        loaded = mockup::loadAnimationJSON(scratch, document);
    } catch (const std::exception& e) {
        GAME_LOG("", lang::log::LEVEL_ERROR, "game::Animation on entity \"%s\": animation document skipped: %s",
                 ownerName().c_str(), e.what());
        return false;
    }
    if (!loaded) {
        GAME_LOG("", lang::log::LEVEL_ERROR, "game::Animation on entity \"%s\": animation document skipped",
                 ownerName().c_str());
        return false;
    }
    for (const auto& read : scratch.controls) {
        // An existing control is emptied and refilled rather than replaced, so pointers to it and
        // its place among the active controls stay good. Actions the document does not name keep
        // their clips.
        animation::Control* c = player.getOrCreateControl(read->name, nullptr);
        for (const auto& clip : read->clips) c->addClip(clip);
    }
    return true;
}

void Animation::deserialize(const util::JSON& json) {
    ResourceScope* scope = ResourceScope::of(getEntity());
    if (scope || mockup::AnimationResource::hasSpriteResolver()) {
        // With a null scope this binds nothing, and the resolver already installed serves the
        // load.
        mockup::AnimationResource::ResolverScope bound(scope);
        load(json);
        return;
    }
    pending.push_back(json);
}

void Animation::onAttach() {
    if (!pending.empty()) {
        ResourceScope* scope = ResourceScope::of(getEntity());
        std::vector<util::JSON> documents;
        // Taken out first, so the loop does not run over a list that a nested deserialize could
        // grow.
        documents.swap(pending);
        for (const util::JSON& document : documents) {
            mockup::AnimationResource::ResolverScope bound(scope);
            // The documents are read now even without a scope. If no resolver is installed either,
            // sprite keys keep their names with a null sprite.
            load(document);
        }
    }
    Entity* e = getEntity();
    if (!e) return;
    EntityEventComponent::listenEntity(e, "", this, &Animation::onEntityAdded);
    EntityEventComponent::listenEntityRemoved(e, "", this, &Animation::onEntityRemoved);
}

void Animation::onDetach() {
    if (Entity* e = getEntity())
        if (EntityEventComponent* events = e->findComponent<EntityEventComponent>()) events->unlisten("", this);
    pending.clear();
    // Controls stay in the player, active ones too, so a later attach only has to supply targets.
    player.clearTargets();
}

void Animation::update(float step) {
    // Time moves first, so the targets apply the new times.
    player.update(step);
    player.notifyTargets(animation::UPDATE);
}

void Animation::setApplyHandler(const std::string& targetName, const std::string& usage,
                                const animation::EntityTarget::ApplyDelegate& delegate) {
    // A handler for a named target is set on that target alone; a name without a target is
    // ignored.
    if (targetName != "default") {
        if (auto* t = dynamic_cast<animation::EntityTarget*>(player.findTarget(targetName)))
            t->setApplyHandler(usage, delegate);
        return;
    }
    bool found = false;
    for (auto& h : defaultHandlers) {
        if (h.usage == usage) {
            h.delegate = delegate;
            found = true;
            break;
        }
    }
    if (!found) defaultHandlers.push_back(animation::EntityTarget::ApplyHandler{usage, std::string(), delegate});
    // The targets point into defaultHandlers, and push_back may move its elements, so they must
    // take their states again before they next apply.
    player.restartTargets();
}

void Animation::onEntityAdded(Entity* e) {
    if (!e || e->getName().empty()) return;
    // There is one target per name: a second entity called "arm" takes over the existing target.
    if (animation::Target* t = player.findTarget(e->getName())) {
        if (auto* target = dynamic_cast<animation::EntityTarget*>(t)) target->setEntity(e);
        return;
    }
    // addTarget puts the raw pointer in a counted one, so the player keeps the target, and starts
    // the active controls on it.
    player.addTarget(new animation::EntityTarget(e, &defaultHandlers));
}

void Animation::onEntityRemoved(Entity* e) {
    if (!e) return;
    if (animation::Target* t = player.findTarget(e->getName())) player.removeTarget(t);
}

}  // namespace game
