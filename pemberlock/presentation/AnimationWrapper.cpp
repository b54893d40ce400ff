/*
 * Loads, plays, places and draws cut-scenes for Lua scripts, each known by a tag. Loading builds a
 * branch under the Host's shared root: the tag entity with its camera, then a transformer for
 * placement, then "scene". Listeners on the scene tag its entities and route timeline values to
 * the apply handlers, which set sprites or call back into scripts. m_playing keeps the last
 * started control of a tag, and m_skins its skins. Scripts must call update to move time and draw
 * to render a tag.
 */
#include "pemberlock/presentation/AnimationWrapper.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "engine/framework/App.h"
#include "engine/game/Animation.h"
#include "engine/game/AnimationResource.h"
#include "engine/game/CameraComponent.h"
#include "engine/game/CameraList.h"
#include "engine/game/Entity.h"
#include "engine/game/EntityEventComponent.h"
#include "engine/game/Host.h"
#include "engine/game/ResourceScope.h"
#include "engine/game/Resources.h"
#include "engine/game/SystemComponent.h"
#include "engine/game/animation/State.h"
#include "engine/game/animation/TimelineCurve.h"
#include "engine/game/animation/TimelineDiscrete.h"
#include "engine/io/AppDataInputStream.h"
#include "engine/io/AppFolders.h"
#include "engine/io/BundleInputStream.h"
#include "engine/io/MemoryAliasInputStream.h"
#include "engine/lang/Log.h"
#include "engine/lang/Optional.h"
#include "engine/lang/event/Queue.h"
#include "engine/math/float3x4.h"
#include "engine/util/DecryptFile.h"
#include "engine/util/JSON.h"
#include "pemberlock/presentation/AnimationIDComponent.h"
#include "pemberlock/presentation/CallbackComponent.h"
#include "pemberlock/presentation/SpriteComponentCustom.h"

using game::Entity;
using game::animation::Control;
using game::animation::StateBase;

// Every message of the player is an error under the operation's name.
#define CUTSCENE_LOG(function, ...) \
    ::lang::log::write("", __FILE__, function, __LINE__, ::lang::log::LEVEL_ERROR, __VA_ARGS__)

namespace {

constexpr size_t kAnimationSuffixLength = 10;  // ".anim.json"
// Characters cut from the front of an entity's name to leave the slot name: "abcdeHead" gives the
// slot "Head".
constexpr size_t kSlotPrefixLength = 5;

// The translation-free 2x2 block and translation of a 2D transform, or the
// full 3x4 one when it is 3D, inverted; false for a singular transform.
bool inverse(const game::Transform& t, game::Transform& out) {
    // Copied first, since the 2D branch below writes only the x and y entries and leaves the
    // others as they are in t.
    out = t;
    if (t.is3D) {
        out.m = math::inverseAffine3x4(t.m);
        // A singular 3D matrix is recognised by its result: an entry that is infinite or NaN.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                if (!std::isfinite(out(r, c))) return false;
        return true;
    }
    const float a = t(0, 0), b = t(0, 1), c = t(1, 0), d = t(1, 1);
    const float det = a * d - b * c;
    if (det == 0.0f || !std::isfinite(det)) return false;
    const float tx = t(0, 3), ty = t(1, 3);
    out(0, 0) = d / det;
    out(0, 1) = -b / det;
    out(1, 0) = -c / det;
    out(1, 1) = a / det;
    // The translation comes last because it uses the inverted block. A scale of 2 with translation
    // (10, 4) has det 4 and gives a scale of 0.5 with translation (-5, -2).
    out(0, 3) = -(out(0, 0) * tx + out(0, 1) * ty);
    out(1, 3) = -(out(1, 0) * tx + out(1, 1) * ty);
    return true;
}

// The scale along one axis, whatever the rotation: a column (3, 4) gives 5. The sign is lost, so a
// mirrored axis reads as positive.
float columnLength(const game::Transform& t, int column) {
    return std::sqrt(t(0, column) * t(0, column) + t(1, column) * t(1, column));
}

}  // namespace

AnimationWrapper::AnimationWrapper(Owner owner) : m_owner(std::move(owner)) {
    // Read from m_owner, because the parameter has been moved from by now.
    m_lua = new lua::LuaObject(m_owner.state);
    m_lua->registerMethod("loadFromBundle", this, &AnimationWrapper::loadFromBundle);
    m_lua->registerMethod("loadFromAppData", this, &AnimationWrapper::loadFromAppData);
    m_lua->registerMethod("close", this, &AnimationWrapper::close);
    m_lua->registerMethod("closeAll", this, &AnimationWrapper::closeAll);
    m_lua->registerMethod("isPlaying", this, &AnimationWrapper::isPlaying);
    m_lua->registerMethod("start", this, &AnimationWrapper::start);
    m_lua->registerMethod("stop", this, &AnimationWrapper::stop);
    m_lua->registerMethod("stopAll", this, &AnimationWrapper::stopAll);
    m_lua->registerMethod("pause", this, &AnimationWrapper::pause);
    m_lua->registerMethod("resume", this, &AnimationWrapper::resume);
    m_lua->registerMethod("setSpeed", this, &AnimationWrapper::setSpeed);
    m_lua->registerMethod("seek", this, &AnimationWrapper::seek);
    m_lua->registerMethod("setTranslation", this, &AnimationWrapper::setTranslation);
    m_lua->registerMethod("setRotation", this, &AnimationWrapper::setRotation);
    m_lua->registerMethod("setScale", this, &AnimationWrapper::setScale);
    m_lua->registerMethod("update", this, &AnimationWrapper::update);
    m_lua->registerMethod("draw", this, &AnimationWrapper::draw);
    m_lua->registerMethod("setPlaybackEvent", this, &AnimationWrapper::setPlaybackEvent);
    // The entity queries take the Lua state themselves, since each one pushes two results.
    m_lua->registerLuaMethod("getEntityPosition", this, &AnimationWrapper::getEntityPosition);
    m_lua->registerLuaMethod("getEntityWorldPosition", this, &AnimationWrapper::getEntityWorldPosition);
    m_lua->registerLuaMethod("getEntityScale", this, &AnimationWrapper::getEntityScale);
    m_lua->registerLuaMethod("getEntityWorldScale", this, &AnimationWrapper::getEntityWorldScale);
    m_lua->registerMethod("setSkin", this, &AnimationWrapper::setSkin);
    m_owner.state->getGlobals()->set("AnimationWrapperNative", static_cast<const lua::LuaTable&>(*m_lua));
}

// The references in m_playing can keep controls alive after the world is reset. Their end
// delegates may still point at this object, so they are emptied before it goes.
AnimationWrapper::~AnimationWrapper() {
    game::Host::reset();
    for (auto& [tag, control] : m_playing)
        if (control) control->endDelegate = Control::EndDelegate();
}

// Loading.

std::string AnimationWrapper::skinsFileName(const std::string& animationFile) {
    // An empty result tells load to refuse the name. Otherwise the last ten characters are
    // replaced: "intro.anim.json" becomes "intro.skins.json".
    if (animationFile.size() < kAnimationSuffixLength) return std::string();
    return animationFile.substr(0, animationFile.size() - kAnimationSuffixLength) + ".skins.json";
}

std::vector<uint8_t> AnimationWrapper::readFile(const std::string& file, bool bundle) const {
    const lang::optional<std::vector<uint8_t>> key(m_owner.dataFileKey);
    // Bundle names are checked as relative paths and then mapped by the App; without an App the
    // name is used as it stands. Both sources go through decryptFile with the same key.
    if (bundle) {
        io::checkRelativePath(file);
        io::BundleInputStream in(m_owner.app ? m_owner.app->getResourcePath(file) : file);
        return util::decryptFile(in, key, true);
    }
    io::AppDataInputStream in(file);
    return util::decryptFile(in, key, true);
}

// Shared by both script calls; function is the name the log shows. The scene needs both of its
// files, so a failure in either one leaves the tag as it was.
void AnimationWrapper::load(const std::string& tag, const std::string& file, bool bundle) {
    const char* function = bundle ? "loadFromBundle" : "loadFromAppData";
    const std::string skinsFile = skinsFileName(file);
    if (skinsFile.empty()) {
        CUTSCENE_LOG(function, "AnimationWrapper::%s( %s, %s ) - '%s' does not name an .anim.json file.", function,
                     tag.c_str(), file.c_str(), file.c_str());
        return;
    }
    // Read, parse and type errors end here as a log entry, so a script has to ask for the scene
    // afterwards to learn whether it loaded.
    try {
        const std::vector<uint8_t> animation = readFile(file, bundle);
        const std::vector<uint8_t> skins = readFile(skinsFile, bundle);
        loadScene(tag, animation, skins);
    } catch (const std::exception& e) {
        CUTSCENE_LOG(function, "AnimationWrapper::%s( %s, %s ) - Cutscene not loaded: %s", function, tag.c_str(),
                     file.c_str(), e.what());
    }
}

void AnimationWrapper::loadFromBundle(const std::string& tag, const std::string& file) {
    load(tag, file, true);
}

void AnimationWrapper::loadFromAppData(const std::string& tag, const std::string& file) {
    load(tag, file, false);
}

// Needed for the first cut-scene and again after close or closeAll has dropped the root. The two
// systems belong to the root's scope, so the cut-scenes of different tags share them.
void AnimationWrapper::createRoot() {
    lang::Ptr<Entity> root(new Entity("root"));
    game::Host::setRoot(root.get());
    game::Host::setContext(m_owner.context);
    auto* scope = new game::ResourceScope();
    root->addComponent(scope);
    scope->getOrCreateSystem("game::GraphicsSystemComponent");
    scope->getOrCreateSystem("game::AnimationSystemComponent");
}

// Builds the scene apart from the world, then hangs it under its tag and runs the event queue so
// that the listeners can complete it. Errors in the documents are thrown on to load.
void AnimationWrapper::loadScene(const std::string& tag, const std::vector<uint8_t>& animationBytes,
                                 const std::vector<uint8_t>& skinsBytes) {
    // Both documents are read, and the scene built, before anything enters
    // the world: a bad file leaves the world as it was.
    io::MemoryAliasInputStream in(animationBytes.data(), static_cast<int>(animationBytes.size()), std::string());
    const util::JSON document(in);
    document.checkType(util::JSON::Object);
    lang::Ptr<AnimationSkins> skins(new AnimationSkins());
    skins->load(skinsBytes);

    lang::Ptr<Entity> scene(new Entity("scene"));
    game::EntityEventComponent* events = scene->getOrCreateComponent<game::EntityEventComponent>();
    (void)events;
    // The listeners are in place before deserialize creates the entities and components they are
    // meant to hear of.
    game::EntityEventComponent::listenComponent(scene.get(), game::SpriteComponentCustom::TYPE_NAME, std::string(),
                                                this, &AnimationWrapper::onCustomSpriteAttached);
    game::EntityEventComponent::listenEntity(scene.get(), std::string(), this, &AnimationWrapper::onEntityAdded);
    game::EntityEventComponent::listenComponent(scene.get(), game::Animation::TYPE_NAME, std::string(), this,
                                                &AnimationWrapper::onAnimationAttached);
    {
        // The sprite provider is a static setting of AnimationResource. The guard limits it to the
        // deserialize call and takes it back on a throw as well.
        struct Resolver {
            explicit Resolver(game::Resources* r) { mockup::AnimationResource::setSpriteProvider(r); }
            ~Resolver() { mockup::AnimationResource::setSpriteProvider(nullptr); }
        } resolver(m_owner.resources);
        try {
            scene->deserialize(document);
        } catch (...) {
            // The scene's own posted edits run on a tree outside the world.
            lang::event::process(0);
            throw;
        }
    }

    if (!game::Host::getRoot()) createRoot();
    Entity* root = game::Host::getRoot();
    // Loading a tag again replaces its scene. Two children of the same name would leave
    // findTagEntity returning the first one.
    if (Entity* old = findTagEntity(tag)) old->removeFromParent();

    lang::Ptr<Entity> tagEntity(new Entity(tag));
    root->addChild(tagEntity.get());
    lang::Ptr<Entity> transformer(new Entity(tag + "_transformer"));
    tagEntity->addChild(transformer.get());
    // Stored before the queue runs, so a handler that asks for this tag's skins finds the new
    // ones.
    m_skins[tag] = skins;
    auto* camera = new game::CameraComponent();
    // The layer is named after the tag. onCustomSpriteAttached copies it to the scene's sprites,
    // which ties them to this camera, so the camera has to be in the tree before the queue runs.
    camera->setLayers({lang::Identifier(tag)});
    tagEntity->addComponent(camera);
    transformer->addChild(scene.get());

    // onEntityAdded reads the tag from here while the queue runs. The guard empties it even when a
    // handler throws, so a later load does not inherit it.
    m_loadingTag = tag;
    struct Clear {
        std::string& tag;
        ~Clear() { tag.clear(); }
    } clear{m_loadingTag};
    lang::event::process(0);
    m_loadingTag.clear();
    lang::event::process(0);
}

// Tree listeners.

void AnimationWrapper::onCustomSpriteAttached(game::Component* c) {
    if (!c) return;
    // Walks up from the sprite's own entity. The nearest camera decides, even when it has no
    // layers; the sprite then keeps the layer it has.
    for (Entity* e = c->getEntity(); e; e = e->getParent()) {
        if (auto* camera = e->findComponent<game::CameraComponent>()) {
            if (!camera->getLayers().empty())
                static_cast<game::SpriteComponentCustom*>(c)->setLayer(camera->getLayers().front());
            return;
        }
    }
}

void AnimationWrapper::onEntityAdded(Entity* e) {
    // The apply handlers are given just an entity; this component leads them back to the tag, and
    // so to the skins and the callback of its cut-scene.
    if (e) e->addComponent(new game::AnimationIDComponent(m_loadingTag));
}

void AnimationWrapper::onAnimationAttached(game::Component* c) {
    // The cast rests on the listener being registered for Animation::TYPE_NAME.
    auto* animation = static_cast<game::Animation*>(c);
    using Delegate = game::animation::EntityTarget::ApplyDelegate;
    // The names are the timeline properties of the "default" target. Each handler checks the type
    // of the state itself and ignores one it does not expect.
    animation->setApplyHandler("default", "alpha", Delegate(this, &AnimationWrapper::applyAlpha));
    animation->setApplyHandler("default", "sprite", Delegate(this, &AnimationWrapper::applySprite));
    animation->setApplyHandler("default", "zOrder", Delegate(this, &AnimationWrapper::applyZOrder));
    animation->setApplyHandler("default", "spineEvent", Delegate(this, &AnimationWrapper::applySpineEvent));
}

// Apply handlers.

void AnimationWrapper::applyAlpha(game::animation::ApplyEvent, Entity* entity, StateBase* state) {
    // A null state or one of another type fails the cast, and the alpha stays as it was.
    auto* s = dynamic_cast<game::animation::CurveFloat::StateType*>(state);
    if (!s || !entity) return;
    if (auto* sprite = entity->findComponent<game::SpriteComponentCustom>()) sprite->setAlpha(s->value);
}

void AnimationWrapper::applySprite(game::animation::ApplyEvent, Entity* entity, StateBase* state) {
    if (!entity || !state) return;
    // A sprite timeline carries either the sprite itself or, as a string, the name of an
    // attachment to look up in the tag's skins.
    if (auto* s = dynamic_cast<game::animation::DiscreteSprite::StateType*>(state)) {
        if (auto* sprite = entity->findComponent<game::SpriteComponentCustom>()) sprite->setSprite(s->value.get());
        return;
    }
    if (auto* s = dynamic_cast<game::animation::DiscreteString::StateType*>(state)) applySkinAttachment(entity, s->value);
}

void AnimationWrapper::applySkinAttachment(Entity* entity, const std::string& attachmentName) {
    auto* sprite = entity->findComponent<game::SpriteComponentCustom>();
    if (!sprite) return;
    // An empty name is how a timeline hides the slot.
    if (attachmentName.empty()) {
        sprite->setSprite(nullptr);
        return;
    }
    // A name too short to hold a slot, or an entity outside any cut-scene,
    // has no attachment.
    const std::string& name = entity->getName();
    auto* id = entity->findComponent<game::AnimationIDComponent>();
    // Going through the entity's own tag keeps cut-scenes with equal slot names apart.
    AnimationSkins* skins = id ? getSkins(id->getTag()) : nullptr;
    const AnimationSkins::Attachment* a =
        skins && name.size() >= kSlotPrefixLength ? skins->lookup(name.substr(kSlotPrefixLength), attachmentName)
                                                  : nullptr;
    if (!a) {
        sprite->setSprite(nullptr);
        return;
    }
    sprite->setSprite(m_owner.resources ? m_owner.resources->getSprite(a->name) : nullptr);
    // Starts from the present transform so that the z entry written by applyZOrder survives; only
    // the x and y entries are replaced.
    game::Transform t = entity->getTransform();
    const float c = std::cos(a->rotation), s = std::sin(a->rotation);
    // Rotation times scale, column by column, with the angle in radians. A quarter turn with
    // scales 2 and 3 gives the columns (0, 2) and (-3, 0).
    t(0, 0) = c * a->scaleX;
    t(1, 0) = s * a->scaleX;
    t(0, 1) = -s * a->scaleY;
    t(1, 1) = c * a->scaleY;
    t(0, 3) = a->x;
    t(1, 3) = a->y;
    entity->setTransform(t);
}

void AnimationWrapper::applyZOrder(game::animation::ApplyEvent, Entity* entity, StateBase* state) {
    auto* s = dynamic_cast<game::animation::DiscreteInt::StateType*>(state);
    if (!s || !entity) return;
    game::Transform t = entity->getTransform();
    // The order is kept as the z translation. A float holds whole numbers exactly up to 16777216;
    // larger values may be rounded.
    t(2, 3) = static_cast<float>(s->value);
    entity->setTransform(t);
    game::updateAll(game::Host::getCameras());
}

// Splits "name:integer:number:text". "hit:3:0.5:left" gives hit, 3, 0.5 and left. "hit:7" gives 7
// for the integer and the number and "7" for the text, while "hit" alone gives 0, 0 and "hit". A
// fourth colon ends the text, and what follows it is dropped.
AnimationWrapper::SpineEvent AnimationWrapper::parseSpineEvent(const std::string& value) {
    // Each part runs to the next ':'; a part without one ends the text, and
    // the parts after it start where it started.
    std::string parts[4];
    size_t start = 0;
    for (std::string& part : parts) {
        const size_t colon = value.find(':', start);
        if (colon == std::string::npos) {
            part = value.substr(start);
        } else {
            part = value.substr(start, colon - start);
            start = colon + 1;
        }
    }
    SpineEvent e;
    e.name = parts[0];
    // As atoi reads it, but saturated instead of overflowing.
    const long long integer = std::strtoll(parts[1].c_str(), nullptr, 10);
    // "3000000000" becomes 2147483647, and a part that does not start with a number becomes 0.
    e.integer = static_cast<int32_t>(std::clamp<long long>(integer, INT32_MIN, INT32_MAX));
    e.number = std::strtof(parts[2].c_str(), nullptr);
    e.text = parts[3];
    return e;
}

void AnimationWrapper::applySpineEvent(game::animation::ApplyEvent, Entity* entity, StateBase* state) {
    auto* s = dynamic_cast<game::animation::DiscreteString::StateType*>(state);
    // An empty string is a key without an event.
    if (!s || !entity || s->value.empty()) return;
    auto* id = entity->findComponent<game::AnimationIDComponent>();
    if (!id) return;
    Entity* scene = findScene(id->getTag());
    // The component is added by setPlaybackEvent; before that call, events of the scene are
    // dropped.
    auto* callback = scene ? scene->findComponent<game::CallbackComponent>() : nullptr;
    if (!callback) return;
    const SpineEvent e = parseSpineEvent(s->value);
    // The script may close this cut-scene from within the call. The reference keeps the component
    // alive until the call returns.
    lang::Ptr<game::CallbackComponent> keep(callback);
    callback->call(id->getTag(), callback->getAction(), e.name, static_cast<float>(e.integer), e.number, e.text);
}

// Lookups.

game::Entity* AnimationWrapper::findTagEntity(const std::string& tag) const {
    Entity* root = game::Host::getRoot();
    if (!root) return nullptr;
    // Looks at direct children of the root only, so an entity deeper in a scene that shares a
    // tag's name is not taken for the tag.
    for (Entity* e = root->getFirstChild(); e; e = e->getNextSibling())
        if (e->getName() == tag) return e;
    return nullptr;
}

// Logs a missing scene itself, so callers may simply return on null. Code that merely asks, such
// as isLoaded, avoids it to keep the log quiet.
game::Entity* AnimationWrapper::findScene(const std::string& tag) const {
    Entity* tagEntity = findTagEntity(tag);
    Entity* scene = tagEntity ? tagEntity->findByName("scene") : nullptr;
    if (!scene)
        CUTSCENE_LOG("findScene", "AnimationWrapper::findScene( %s ) - Tag '%s' doesn't exist.", tag.c_str(),
                     tag.c_str());
    return scene;
}

// The caller's name goes into the message. Null can also mean that the tag exists but has no
// camera, which is not logged here.
game::CameraComponent* AnimationWrapper::findCamera(const std::string& tag, const std::string& caller) const {
    Entity* tagEntity = findTagEntity(tag);
    if (!tagEntity) {
        CUTSCENE_LOG("findCamera", "AnimationWrapper::%s( %s ) - Tag '%s' doesn't exist.", caller.c_str(), tag.c_str(),
                     tag.c_str());
        return nullptr;
    }
    return tagEntity->findComponent<game::CameraComponent>();
}

// The map keeps ownership. The pointer holds until the tag is closed or loaded again.
AnimationSkins* AnimationWrapper::getSkins(const std::string& tag) const {
    auto it = m_skins.find(tag);
    return it == m_skins.end() ? nullptr : it->second.get();
}

// Playback.

float AnimationWrapper::clipsDuration(const Control* control) {
    return control ? control->getClipsDuration() : 0.0f;
}

// Starts an action, shows its first values at once and makes it the tag's current control. The end
// delegate, chosen by mode, decides what happens when it runs out.
void AnimationWrapper::start(const std::string& tag, const std::string& action, const std::string& mode) {
    if (!game::Host::getRoot()) {
        CUTSCENE_LOG("start", "AnimationWrapper::play( %s, %s ) - No cutscenes loaded.", tag.c_str(), action.c_str());
        return;
    }
    Entity* scene = findScene(tag);
    auto* animation = scene ? scene->findComponent<game::Animation>() : nullptr;
    if (!animation) {
        CUTSCENE_LOG("start", "AnimationWrapper::play( %s, %s ) - Tag '%s' doesn't exist.", tag.c_str(),
                     action.c_str(), tag.c_str());
        return;
    }
    // Looked up before anything is started: getOrCreateControl below makes a control for an
    // unknown name too, after which the two cases could not be told apart.
    Control* known = animation->player.findControl(action);
    Control* control = animation->player.start(action, 1);
    if (!control) {
        animation->player.getOrCreateControl(action, nullptr);
        control = animation->player.start(action, 1);
    }
    if (!control) return;
    // update can reach script callbacks through the apply handlers, and those may drop the
    // control; the reference keeps it valid for the lines below.
    lang::Ptr<Control> keep(control);
    // A tiny step and a REFRESH apply the opening values within this call, so a draw before the
    // next update already shows them.
    animation->update(0.0001f);
    animation->player.notifyTargets(game::animation::REFRESH);
    // An unknown action gets no end delegate and no entry in m_playing, so pause and resume still
    // act on the action started before it.
    if (!known) {
        CUTSCENE_LOG("start", "AnimationWrapper::play( %s, %s ) - Action '%s' doesn't exist.", tag.c_str(),
                     action.c_str(), action.c_str());
        return;
    }
    // An empty mode means repeat. An unknown mode is logged, but the action plays on with whatever
    // end delegate it had.
    if (mode.empty() || mode == "repeat") {
        control->endDelegate = Control::EndDelegate(this, &AnimationWrapper::onRepeat);
    } else if (mode == "once") {
        control->endDelegate = Control::EndDelegate(this, &AnimationWrapper::onOnce);
    } else {
        CUTSCENE_LOG("start", "AnimationWrapper::play( %s, %s ) - Invalid playback mode '%s'.", tag.c_str(),
                     action.c_str(), mode.c_str());
    }
    // One control per tag: starting a second action replaces the entry, and pause, resume,
    // setSpeed and isPlaying then act on that one.
    m_playing[tag] = control;
}

void AnimationWrapper::onRepeat(int32_t, Control* control) {
    // Only the time is set back; the state is left alone so that playing goes on.
    if (control) control->setTime(0.0f);
}

void AnimationWrapper::onOnce(int32_t, Control* control) {
    // From here on isPlaying reports false, while the entry in m_playing stays.
    if (control) control->state = Control::FINISHED;
}

// Sends the end of an action to a script function. The control is only looked up, so an unknown
// action is ignored.
void AnimationWrapper::setPlaybackEvent(const std::string& tag, const std::string& action, const std::string& mode,
                                        const lua::LuaFunction& callback) {
    if (!game::Host::getRoot()) return;
    Entity* scene = findScene(tag);
    auto* animation = scene ? scene->findComponent<game::Animation>() : nullptr;
    Control* control = animation ? animation->player.findControl(action) : nullptr;
    if (!control) return;
    auto* component = scene->findComponent<game::CallbackComponent>();
    // The scene's one callback component is reused, so a second call points it at the new action
    // and function instead of adding another.
    if (component) {
        component->set(tag, action, mode, control, callback);
    } else {
        component = new game::CallbackComponent(tag, action, mode, control, callback);
        scene->addComponent(component);
    }
    // Takes the place of the repeat or once handler. start sets its own delegate again for a valid
    // mode, so this has to be called after start, not before.
    control->endDelegate = Control::EndDelegate(component, &game::CallbackComponent::onPlaybackEnd);
}

// Accepts a null scene, so callers can pass a lookup's result straight in. An empty action stops
// whatever is active.
void AnimationWrapper::stopScene(Entity* scene, const std::string& action) {
    auto* animation = scene ? scene->findComponent<game::Animation>() : nullptr;
    if (!animation) return;
    if (!action.empty()) {
        animation->player.stop(action);
        return;
    }
    // A copy with its own references, so the loop does not depend on the player's list while
    // controls are being stopped and rewound.
    const std::vector<lang::Ptr<Control>> active = animation->player.activeControls;
    for (const auto& c : active) {
        c->state = Control::STOPPED;
        c->setTime(0.0f);
    }
}

void AnimationWrapper::stop(const std::string& tag, const std::string& action) {
    if (!game::Host::getRoot()) return;
    stopScene(findScene(tag), action);
}

void AnimationWrapper::stopAll() {
    Entity* root = game::Host::getRoot();
    if (!root) return;
    // findByName instead of findScene, so a child without a scene is passed over without a log
    // entry.
    for (Entity* e = root->getFirstChild(); e; e = e->getNextSibling()) stopScene(e->findByName("scene"), std::string());
}

void AnimationWrapper::pause(const std::string& tag) {
    auto it = m_playing.find(tag);
    // The time is not touched, unlike in stopScene, so resume can go on from the same place.
    if (it != m_playing.end() && it->second) it->second->state = Control::STOPPED;
}

void AnimationWrapper::resume(const std::string& tag) {
    auto it = m_playing.find(tag);
    if (it == m_playing.end() || !it->second) return;
    // The end is set to the full length of the clips before the state changes, so the rest of the
    // action plays from the paused time.
    it->second->endTime = clipsDuration(it->second.get());
    it->second->state = Control::PLAYING_TO_END;
}

void AnimationWrapper::setSpeed(const std::string& tag, float speed) {
    auto it = m_playing.find(tag);
    // Acts on a control that has been started; a speed given before the first start of a tag is
    // ignored, not remembered.
    if (it != m_playing.end() && it->second) it->second->speed = speed;
}

bool AnimationWrapper::isLoaded(const std::string& tag) const {
    Entity* tagEntity = findTagEntity(tag);
    return tagEntity && tagEntity->findByName("scene");
}

bool AnimationWrapper::isPlaying(const std::string& tag) {
    auto it = m_playing.find(tag);
    if (it == m_playing.end() || !it->second) return false;
    // Both states count, because resume continues in PLAYING_TO_END.
    return it->second->state == Control::PLAYING || it->second->state == Control::PLAYING_TO_END;
}

void AnimationWrapper::seek(const std::string& tag, float seconds) {
    if (!game::Host::getRoot()) return;
    Entity* scene = findScene(tag);
    auto* animation = scene ? scene->findComponent<game::Animation>() : nullptr;
    if (!animation) return;
    // Works on the scene's Animation and not on the control in m_playing. The REFRESH makes the
    // targets take the new values within this call.
    animation->update(seconds);
    animation->player.notifyTargets(game::animation::REFRESH);
}

// Placement.

void AnimationWrapper::setTranslation(const std::string& tag, float x, float y) {
    Entity* scene = game::Host::getRoot() ? findScene(tag) : nullptr;
    // The transformer is the tag entity's first child, as loadScene builds it. A scene that was
    // found proves the tag entity exists, so the second lookup needs no check of its own.
    Entity* transformer = scene ? findTagEntity(tag)->getFirstChild() : nullptr;
    if (!transformer) {
        CUTSCENE_LOG("setTranslation", "AnimationWrapper::setTranslation( %s, %f, %f ) - Scene for tag '%s' doesn't exist.",
                     tag.c_str(), static_cast<double>(x), static_cast<double>(y), tag.c_str());
        return;
    }
    game::Transform t = transformer->getTransform();
    // Sets the position rather than adding to it; rotation and scale stay.
    t(0, 3) = x;
    t(1, 3) = y;
    transformer->setTransform(t);
}

void AnimationWrapper::setRotation(const std::string& tag, float angle) {
    Entity* scene = game::Host::getRoot() ? findScene(tag) : nullptr;
    Entity* transformer = scene ? findTagEntity(tag)->getFirstChild() : nullptr;
    if (!transformer) {
        CUTSCENE_LOG("setRotation", "AnimationWrapper::setRotation( %s, %f ) - Scene for tag '%s' doesn't exist.",
                     tag.c_str(), static_cast<double>(angle), tag.c_str());
        return;
    }
    game::Transform t = transformer->getTransform();
    const float c = std::cos(angle), s = std::sin(angle);
    // Writes a pure rotation, angle in radians, over the whole 2x2 block, which replaces the size
    // set by an earlier setScale. To have both, rotate first and scale afterwards.
    t(0, 0) = c;
    t(0, 1) = -s;
    t(1, 0) = s;
    t(1, 1) = c;
    transformer->setTransform(t);
}

void AnimationWrapper::setScale(const std::string& tag, float sx, float sy) {
    Entity* scene = game::Host::getRoot() ? findScene(tag) : nullptr;
    Entity* transformer = scene ? findTagEntity(tag)->getFirstChild() : nullptr;
    if (!transformer) {
        CUTSCENE_LOG("setScale", "AnimationWrapper::setScale( %s, %f, %f ) - Scene for tag '%s' doesn't exist.",
                     tag.c_str(), static_cast<double>(sx), static_cast<double>(sy), tag.c_str());
        return;
    }
    game::Transform t = transformer->getTransform();
    // The sizes go to the transformer and the signs to the scene: a scale of -2 becomes a factor
    // of 2 here and a -1 in the mirror below.
    const float factor[2] = {std::fabs(sx), std::fabs(sy)};
    for (int column = 0; column < 2; ++column) {
        // Dividing by the present length makes the scale absolute and keeps the rotation: a column
        // (0, 2) with factor 3 becomes (0, 3). A column of length 0 has no direction left and
        // stays zero until setRotation writes a new one.
        const float length = columnLength(t, column);
        for (int row = 0; row < 2; ++row)
            t(row, column) = length == 0.0f ? 0.0f : t(row, column) / length * factor[column];
    }
    transformer->setTransform(t);
    // Kept on the scene entity, because a column's length cannot carry a sign. As the child's
    // transform applies first, the flip follows the scene's own axes and not the rotated ones. It
    // replaces the scene's former transform.
    game::Transform mirror;
    mirror(0, 0) = sx < 0 ? -1.0f : 1.0f;
    mirror(1, 1) = sy < 0 ? -1.0f : 1.0f;
    scene->setTransform(mirror);
}

// The world.

void AnimationWrapper::update(float dt) {
    // Pending events run first, so the systems work on the tree with the edits posted since the
    // last frame.
    lang::event::process(0);
    // Copied: a handler may add or drop systems.
    const std::map<std::string, lang::Ptr<game::SystemComponent>> systems = game::Host::getSystems();
    for (const auto& [name, system] : systems)
        if (system) system->sendMessage<float>(game::SystemComponent::UPDATE_MESSAGE, dt);
}

void AnimationWrapper::draw(const std::string& tag) {
    // Rendering moves no time; without update the same frame is drawn again. For an unknown tag
    // findCamera has already logged, and the message below follows it.
    game::CameraComponent* camera = findCamera(tag, "draw");
    if (!camera) {
        CUTSCENE_LOG("draw", "AnimationWrapper::draw( %s ) - Cutscene '%s' doesn't have camera.", tag.c_str(),
                     tag.c_str());
        return;
    }
    camera->render(m_owner.context);
}

void AnimationWrapper::close(const std::string& tag) {
    Entity* tagEntity = findTagEntity(tag);
    if (!tagEntity) {
        CUTSCENE_LOG("close", "AnimationWrapper::close( %s ) - Tag '%s' doesn't exist.", tag.c_str(), tag.c_str());
        return;
    }
    auto it = m_playing.find(tag);
    if (it != m_playing.end()) {
        // Others may still hold the control, so its delegate is emptied before the map lets go of
        // it; otherwise it could call a component that leaves with the scene.
        if (it->second) it->second->endDelegate = Control::EndDelegate();
        m_playing.erase(it);
    }
    m_skins.erase(tag);
    tagEntity->removeFromParent();
    // Lets the events of the removal run before the root is examined.
    lang::event::process(0);
    Entity* root = game::Host::getRoot();
    // With the last cut-scene gone the root goes too; the next loadScene makes a new one. The pass
    // after it handles what that posts.
    if (root && !root->getFirstChild()) game::Host::setRoot(nullptr);
    lang::event::process(0);
}

void AnimationWrapper::closeAll() {
    // Needs the root, so it comes before the root is dropped.
    stopAll();
    lang::event::process(0);
    if (game::Host::getRoot()) game::Host::setRoot(nullptr);
    lang::event::process(0);
    // The map has kept these controls alive beyond their scenes, so their delegates are emptied
    // before the references are released.
    for (auto& [tag, control] : m_playing)
        if (control) control->endDelegate = Control::EndDelegate();
    m_playing.clear();
    m_skins.clear();
}

void AnimationWrapper::setSkin(const std::string& tag, const std::string& skin) {
    // Changes only what later lookups find. A sprite already shown stays until its timeline is
    // applied again. A tag without skins is ignored.
    if (AnimationSkins* skins = getSkins(tag)) skins->setSkin(skin);
}

// Entity queries.

game::Entity* AnimationWrapper::findEntity(lua::LuaState* s, game::Transform& local, game::Transform& relative) {
    // The script passes the tag first and the entity's name second.
    const std::string tag = s->toString(1);
    const std::string name = s->toString(2);
    if (!game::Host::getRoot()) return nullptr;
    Entity* scene = findScene(tag);
    Entity* entity = scene ? scene->findByName(name) : nullptr;
    if (!entity) return nullptr;
    local = entity->getTransform();
    game::Transform sceneInverse;
    // A scene scaled to zero has no inverse; the entity then counts as not found, even for the
    // queries that want only its local transform.
    if (!inverse(scene->getWorldTransform(), sceneInverse)) return nullptr;
    // Cancels the placement by setTranslation, setRotation and setScale. With the scene moved to x
    // = 100, an entity at 130 in the world gives 30.
    relative = sceneInverse * entity->getWorldTransform();
    return entity;
}

// Serves the four queries below. When nothing is found the script still gets two usable numbers,
// position (0, 0) or scale (1, 1). The returned 2 tells Lua how many values were pushed.
int AnimationWrapper::pushEntityQuery(lua::LuaState* s, bool relativeToScene, bool scale) {
    game::Transform local, relative;
    const bool found = findEntity(s, local, relative) != nullptr;
    const game::Transform& t = relativeToScene ? relative : local;
    if (scale) {
        // Lengths, so a mirrored entity reports a positive scale.
        s->pushNumber(found ? columnLength(t, 0) : 1.0f);
        s->pushNumber(found ? columnLength(t, 1) : 1.0f);
    } else {
        s->pushNumber(found ? t(0, 3) : 0.0f);
        s->pushNumber(found ? t(1, 3) : 0.0f);
    }
    return 2;
}

int AnimationWrapper::getEntityPosition(lua::LuaState* s) {
    return pushEntityQuery(s, false, false);
}

int AnimationWrapper::getEntityWorldPosition(lua::LuaState* s) {
    // "World" here means relative to the scene, not to the root.
    return pushEntityQuery(s, true, false);
}

int AnimationWrapper::getEntityScale(lua::LuaState* s) {
    return pushEntityQuery(s, false, true);
}

int AnimationWrapper::getEntityWorldScale(lua::LuaState* s) {
    return pushEntityQuery(s, true, true);
}
