/*
 * Reads animation documents into a player and writes them back. Loading goes down from actions to
 * clips, targets and timelines; each timeline then looks up a keyframe reader by usage and type,
 * which turns one key at a time into a keyframe. Saving walks the same tree and looks up writers
 * in a second table. Sprite names are resolved through one resolver shared by the whole program,
 * which must be bound before loading if the keys are to get sprites. Structural errors return
 * false, some values of the wrong kind throw, and bad parts of curve keys fall back to defaults.
 */
#include "engine/game/AnimationResource.h"

#include <cmath>

#include "engine/game/AnimationInterface.h"
#include "engine/game/ResourceScope.h"
#include "engine/game/SceneLog.h"
#include "engine/game/Sprite.h"
#include "engine/game/SpriteProvider.h"
#include "engine/game/animation/Clip.h"
#include "engine/game/animation/Control.h"

namespace mockup {

using game::animation::Clip;
using game::animation::CurveFloat;
using game::animation::CurveFloat2;
using game::animation::DiscreteInt;
using game::animation::DiscreteSprite;
using game::animation::DiscreteString;
using game::animation::PlaybackBehavior;
using game::animation::TimelineBase;
using util::JSON;

namespace {

// Built before the program's entry, like the registries it reads.
const bool built = (AnimationResource::instance(), true);

// Static, so element can return a reference to it, and built on first use, so it works during
// static initialisation too.
const JSON& nullValue() {
    static const JSON value;
    return value;
}

// Element i of a keyframe array, null past its end.
const JSON& element(const JSON& array, unsigned i) {
    // Reading past the end of an array throws, so the size is checked first and a short key counts
    // as having null parts.
    return i < array.getArray().size() ? array[i] : nullValue();
}

// A number as float; false for anything else and for numbers a float cannot
// hold, which would saved come back as null.
bool readFloat(const JSON& v, float* out) {
    if (!v.isNumber()) return false;
    // 1e39 is a fine double but overflows a float, becomes infinite and is refused; *out then
    // keeps its old value.
    const float f = static_cast<float>(v.getDouble());
    if (!std::isfinite(f)) return false;
    *out = f;
    return true;
}

bool readValue(const JSON& v, float* out) {
    return readFloat(v, out);
}

// An array whose elements 0 and 1 are numbers; a shorter array throws.
bool readValue(const JSON& v, math::float2* out) {
    if (!v.isArray()) return false;
    // Read into a local, so *out changes only when both numbers are good: [1, "x"] leaves it
    // alone.
    math::float2 r;
    if (!readFloat(v[0u], &r.x) || !readFloat(v[1u], &r.y)) return false;
    *out = r;
    return true;
}

// Position of the array form and of discrete object keys: a number, or an
// array whose first element is one (an empty array throws); else 0.
float readPosition(const JSON& v) {
    float p = 0.0f;
    if (v.isNumber()) {
        // The result can be ignored: on failure p stays 0.
        readFloat(v, &p);
    } else if (v.isArray()) {
        readFloat(v[0u], &p);
    }
    return p;
}

// For curve keys written as objects; unlike readPosition, it takes an array as no number and gives
// 0.
float readNumberOrZero(const JSON& v) {
    float p = 0.0f;
    readFloat(v, &p);
    return p;
}

// Reads a curve key given as [position, value, tangent] or as an object with those members. Only
// the array form reports bad data: [0.5, "x"] for a float gives position 0.5, value 0 and false,
// while the object form puts in defaults silently and returns true. The keyframe can be used after
// either result.
template <class K>
bool loadCurve(const JSON& key, K& keyframe) {
    using V = decltype(keyframe.value);
    if (key.isArray()) {
        keyframe.position = readPosition(element(key, 0));
        bool valid = readValue(element(key, 1), &keyframe.value);
        if (!valid) {
            // A bad value also ends the reading: a tangent after it is not looked at and keeps
            // what the caller put there.
            keyframe.value = V{};
        } else if (key.getArray().size() >= 3 && !readValue(key[2u], &keyframe.tangent)) {
            keyframe.tangent = V{};
            valid = false;
        }
        return valid;
    }
    keyframe.position = readNumberOrZero(key["position"]);
    if (!readValue(key["value"], &keyframe.value)) keyframe.value = V{};
    // Without a tangent member the caller's starting value stays.
    if (key.hasKey("tangent") && !readValue(key["tangent"], &keyframe.tangent)) keyframe.tangent = V{};
    return true;
}

template <class T>
T* typed(TimelineBase* timeline) {
    return dynamic_cast<T*>(timeline);
}

template <class T, class K>
void loadCurveInto(const JSON& key, TimelineBase* timeline, const char* typeName) {
    T* curve = typed<T>(timeline);
    // A reader handed a timeline of another type does nothing.
    if (!curve) return;
    K keyframe{0.0f, {}, {}};
    if (!loadCurveKeyframe(key, keyframe)) {
        // The count before this key is added serves as its number in the message.
        GAME_LOG("", lang::log::LEVEL_WARNING, "Warning: Loading usage '%s', type '%s' keyframe no.%d contains invalid data.",
                 curve->usage.c_str(), typeName, curve->getKeyframeCount());
    }
    // Added even after the warning, so a bad key keeps its place in the curve instead of
    // vanishing.
    curve->addKeyframe(keyframe);
}

// The position and value members of a discrete key.
void discreteMembers(const JSON& key, float* position, const JSON** value) {
    // The value handed back points into the key, or at the shared null, not at a copy, so it must
    // be used while the key exists.
    if (key.isArray()) {
        *position = readPosition(element(key, 0));
        *value = &element(key, 1);
        return;
    }
    *position = readPosition(key["position"]);
    *value = &key["value"];
}

// A discrete key from its position and value member; a value of the wrong
// kind throws, except for sprites (a name that is not a string, or that the
// resolver does not know, gives a null sprite).
DiscreteInt::Keyframe discreteKey(float position, const JSON& value, const DiscreteInt*) {
    return {position, value.getInt()};
}
DiscreteString::Keyframe discreteKey(float position, const JSON& value, const DiscreteString*) {
    return {position, value.getString()};
}
DiscreteSprite::Keyframe discreteKey(float position, const JSON& value, const DiscreteSprite*) {
    DiscreteSprite::Keyframe keyframe{position, nullptr, std::string()};
    if (value.isString()) {
        // The name is kept beside the pointer, so a sprite that could not be resolved is still
        // saved under the name that was read.
        keyframe.name = value.getString();
        keyframe.value = AnimationResource::resolveSprite(keyframe.name);
    }
    return keyframe;
}

template <class T>
void loadDiscreteInto(const JSON& key, TimelineBase* timeline) {
    T* t = typed<T>(timeline);
    if (!t) return;
    // Left unset, since discreteMembers fills both on either of its paths.
    float position;
    const JSON* value;
    discreteMembers(key, &position, &value);
    // t is passed for its type alone, which picks the discreteKey overload.
    t->addKeyframe(discreteKey(position, *value, t));
}

// Widened to double; -0 is written as 0, since the text "-0" reads back
// as 0 and a second save would differ.
void writeNumber(JSON& out, float v) {
    // The comparison is true for -0 as well, so both zeros take the first branch. Widening a float
    // is exact, so the cast in readFloat gets the same float back.
    out = v == 0.0f ? 0.0 : static_cast<double>(v);
}

void writePosition(JSON& out, float position) {
    writeNumber(out, position);
}

void writeValue(JSON& out, float v) {
    writeNumber(out, v);
}

void writeValue(JSON& out, const math::float2& v) {
    // Drops what out held before; writing to an index past the end then adds the element.
    out = JSON::ArrayType{};
    writeNumber(out[0u], v.x);
    writeNumber(out[1u], v.y);
}

// What a key holds after its position: its value (and tangent), as
// elements 1 (and 2) of the compact form or as members.
template <class V>
void writeMembers(JSON& out, const game::animation::CurveKeyframe<V>& k, bool compact) {
    // The tangent is written even when it is zero, so a compact float key has three elements, such
    // as [0.5, 2, 0].
    writeValue(compact ? out[1u] : out["value"], k.value);
    writeValue(compact ? out[2u] : out["tangent"], k.tangent);
}
void writeMembers(JSON& out, const DiscreteInt::Keyframe& k, bool compact) {
    write(compact ? out[1u] : out["value"], k.value);
}
void writeMembers(JSON& out, const DiscreteString::Keyframe& k, bool compact) {
    (compact ? out[1u] : out["value"]) = k.value;
}
// The name read, else the sprite's own; "" for a key with neither.
void writeMembers(JSON& out, const DiscreteSprite::Keyframe& k, bool compact) {
    (compact ? out[1u] : out["value"]) = !k.name.empty() ? k.name : k.value ? k.value->getName() : std::string();
}

template <class T>
void storeKeys(JSON& keys, const T& timeline, bool compact) {
    // A timeline without keys still gives an array, since loadTimelineJSON refuses "keyframes" of
    // any other kind.
    keys = JSON::ArrayType{};
    unsigned i = 0;
    for (const auto& k : timeline.keyframes()) {
        JSON& out = keys[i++];
        // The position goes first, so a compact key grows in order: element 0, then 1, then 2.
        writePosition(compact ? out[0u] : out["position"], k.position);
        writeMembers(out, k, compact);
    }
}

// "before" or "after": a behaviour name sets it; anything else is reported
// and CLAMP stays.
void readBehavior(const JSON& document, const char* member, const std::string& usage, const Clip* clip,
                  void (TimelineBase::*set)(PlaybackBehavior), TimelineBase* timeline) {
    // Leaving the member out is normal and stays silent; a member that is there but unusable gets
    // a warning.
    if (!document.hasKey(member)) return;
    const JSON& value = document[member];
    if (!value.isString()) {
        GAME_LOG("", lang::log::LEVEL_WARNING,
                 "loadTimelineJSON( local, [%p] ) - Warning: '%s' found for timeline '%s', but it's value is not a "
                 "string. (using default instead)\n",
                 static_cast<const void*>(clip), member, usage.c_str());
        return;
    }
    // Left unset, and read only when behaviorFromName returns true.
    PlaybackBehavior behavior;
    if (game::animation::behaviorFromName(value.getString(), &behavior)) {
        (timeline->*set)(behavior);
        return;
    }
    GAME_LOG("", lang::log::LEVEL_WARNING,
             "loadTimelineJSON( local, [%p] ) - Warning: '%s' found for timeline '%s', but it doesn't contain a valid "
             "value. ('%s') (using default instead)\n",
             static_cast<const void*>(clip), member, usage.c_str(), value.getString().c_str());
}

// Puts the keys read in place however reading ends.
struct KeyframeBatch {
    // Held without a count, so the timeline must outlive the batch.
    TimelineBase* timeline;
    explicit KeyframeBatch(TimelineBase* t) : timeline(t) { timeline->beginKeyframes(); }
    // Also runs when a reader throws on a discrete value of the wrong kind.
    ~KeyframeBatch() { timeline->endKeyframes(); }
};

}  // namespace

// The static is built on first use, so initialisers in other files can register handlers without
// depending on the order in which files are initialised.
AnimationResource& AnimationResource::instance() {
    static AnimationResource resource;
    return resource;
}

AnimationResource::AnimationResource() {
    // The setters work on the members and must not go through instance(), which would be entered
    // again while its static is still being built.
    setLoadHandler("default", "CurveFloat2", Reader(&handleLoadCurveFloat2));
    setLoadHandler("default", "CurveFloat", Reader(&handleLoadCurveFloat));
    setLoadHandler("default", "DiscreteInt", Reader(&handleLoadDiscreteInt));
    setLoadHandler("default", "DiscreteString", Reader(&handleLoadDiscreteString));
    // The linear types are curves with a flag set, so they share the curve readers.
    setLoadHandler("default", "LinearFloat", Reader(&handleLoadCurveFloat));
    setLoadHandler("default", "LinearFloat2", Reader(&handleLoadCurveFloat2));
    // This type gets no default here, so the look-up under another usage finds no handler.
    setLoadHandler("sprite", "DiscreteSprite", Reader(&handleLoadDiscreteSprite));
    setSaveHandler("default", "CurveFloat2", Writer(&handleSaveCurveFloat2));
    setSaveHandler("default", "CurveFloat", Writer(&handleSaveCurveFloat));
    setSaveHandler("default", "DiscreteInt", Writer(&handleSaveDiscreteInt));
    setSaveHandler("default", "DiscreteString", Writer(&handleSaveDiscreteString));
    setSaveHandler("sprite", "DiscreteSprite", Writer(&handleSaveDiscreteSprite));
}

namespace {

// The type is looked up first, then a handler for the exact usage, then the type's default. With
// the handlers set in the constructor, usage "alpha" of type "CurveFloat" has no entry of its own
// and gets the default. An empty result means there is none, and callers must test for it before
// calling.
template <class D>
D findHandler(const std::map<std::string, AnimationResource::Handlers<D>>& table, const std::string& usage,
              const std::string& typeName) {
    auto type = table.find(typeName);
    if (type == table.end()) return D();
    auto it = type->second.byUsage.find(usage);
    if (it != type->second.byUsage.end() && it->second) return it->second;
    return type->second.byDefault;
}

template <class D>
void setHandler(std::map<std::string, AnimationResource::Handlers<D>>& table, const std::string& usage,
                const std::string& typeName, const D& handler) {
    // The look-up includes the type's default, so a handler for a particular usage can be added
    // only while the type has no default. The handler registered first stays.
    if (findHandler(table, usage, typeName)) {
        GAME_LOG("", lang::log::LEVEL_ERROR,
                 "Animation::Resource::setLoader( %s, %s, ? ) - Error: Loader for this type and usage already exists.\n",
                 usage.c_str(), typeName.c_str());
        return;
    }
    AnimationResource::Handlers<D>& handlers = table[typeName];
    if (usage == "default") {
        handlers.byDefault = handler;
    } else {
        handlers.byUsage[usage] = handler;
    }
}

}  // namespace

void AnimationResource::setLoadHandler(const std::string& usage, const std::string& typeName, const Reader& reader) {
    setHandler(m_loaders, usage, typeName, reader);
}

void AnimationResource::setSaveHandler(const std::string& usage, const std::string& typeName, const Writer& writer) {
    setHandler(m_savers, usage, typeName, writer);
}

AnimationResource::Reader AnimationResource::getLoadHandler(const std::string& usage,
                                                            const std::string& typeName) const {
    return findHandler(m_loaders, usage, typeName);
}

AnimationResource::Writer AnimationResource::getSaveHandler(const std::string& usage,
                                                            const std::string& typeName) const {
    return findHandler(m_savers, usage, typeName);
}

void AnimationResource::setResourceScope(game::ResourceScope* scope) {
    // One resolver serves both kinds of source, so binding a scope replaces a provider and the
    // other way round, and null clears whichever is bound.
    SpriteResolver& resolver = instance().m_spriteResolver;
    if (scope) {
        resolver.bind(scope, &game::ResourceScope::findSprite);
    } else {
        resolver.clear();
    }
}

void AnimationResource::setSpriteProvider(game::SpriteProvider* provider) {
    SpriteResolver& resolver = instance().m_spriteResolver;
    if (provider) {
        resolver.bind(provider, &game::SpriteProvider::getSprite);
    } else {
        resolver.clear();
    }
}

// Animation::deserialize asks this to decide between reading a document at once and keeping it for
// onAttach.
bool AnimationResource::hasSpriteResolver() {
    return static_cast<bool>(instance().m_spriteResolver);
}

game::Sprite* AnimationResource::resolveSprite(const std::string& name) {
    const SpriteResolver& resolver = instance().m_spriteResolver;
    return resolver ? resolver(name) : nullptr;
}

// The old resolver is copied in the initialiser list, before the body replaces it, so nested
// scopes restore in reverse order. A null scope leaves the resolver in force, whereas
// setResourceScope(nullptr) would clear it.
AnimationResource::ResolverScope::ResolverScope(game::ResourceScope* scope)
    : m_previous(instance().m_spriteResolver), m_bound(scope != nullptr) {
    if (m_bound) setResourceScope(scope);
}

AnimationResource::ResolverScope::~ResolverScope() {
    // Without a binding nothing is put back, so a resolver installed in the meantime stays.
    if (m_bound) instance().m_spriteResolver = m_previous;
}

void AnimationResource::handleLoadCurveFloat(const JSON& key, TimelineBase* timeline) {
    // LinearFloat keys are read here too, so a warning about them names the type CurveFloat.
    loadCurveInto<CurveFloat, CurveFloat::Keyframe>(key, timeline, "CurveFloat");
}

void AnimationResource::handleLoadCurveFloat2(const JSON& key, TimelineBase* timeline) {
    loadCurveInto<CurveFloat2, CurveFloat2::Keyframe>(key, timeline, "CurveFloat2");
}

void AnimationResource::handleLoadDiscreteInt(const JSON& key, TimelineBase* timeline) {
    loadDiscreteInto<DiscreteInt>(key, timeline);
}

void AnimationResource::handleLoadDiscreteString(const JSON& key, TimelineBase* timeline) {
    loadDiscreteInto<DiscreteString>(key, timeline);
}

void AnimationResource::handleLoadDiscreteSprite(const JSON& key, TimelineBase* timeline) {
    loadDiscreteInto<DiscreteSprite>(key, timeline);
}

void AnimationResource::handleSaveCurveFloat(JSON& keys, const TimelineBase* timeline) {
    // The last argument asks for the compact form, so documents are saved with array keys; the
    // readers take arrays and objects alike.
    if (auto* t = dynamic_cast<const CurveFloat*>(timeline)) storeCurveKeyframes(keys, *t, true);
}
void AnimationResource::handleSaveCurveFloat2(JSON& keys, const TimelineBase* timeline) {
    if (auto* t = dynamic_cast<const CurveFloat2*>(timeline)) storeCurveKeyframes(keys, *t, true);
}
void AnimationResource::handleSaveDiscreteInt(JSON& keys, const TimelineBase* timeline) {
    if (auto* t = dynamic_cast<const DiscreteInt*>(timeline)) storeDiscreteKeyframes(keys, *t, true);
}
void AnimationResource::handleSaveDiscreteString(JSON& keys, const TimelineBase* timeline) {
    if (auto* t = dynamic_cast<const DiscreteString*>(timeline)) storeDiscreteKeyframes(keys, *t, true);
}
void AnimationResource::handleSaveDiscreteSprite(JSON& keys, const TimelineBase* timeline) {
    if (auto* t = dynamic_cast<const DiscreteSprite*>(timeline)) storeDiscreteKeyframes(keys, *t, true);
}

void AnimationResource::saveTimeline(JSON& out, const TimelineBase* timeline) {
    // loadTimelineJSON creates the timeline from this name, while the writer below is looked up by
    // getTypeName.
    out["type"] = timeline->getDocumentTypeName();
    // The behaviours in force: a stored value without a name plays as the
    // handler it left in place, and must load back as that.
    out["before"] = game::animation::behaviorName(timeline->getBeforeHandlerBehavior());
    out["after"] = game::animation::behaviorName(timeline->getAfterHandlerBehavior());
    const Writer writer = instance().getSaveHandler(timeline->usage, timeline->getTypeName());
    if (writer) {
        writer(out["keyframes"], timeline);
        // A writer given a timeline of another type writes nothing and leaves a null here, which
        // could not be loaded again.
        if (out["keyframes"].isNull()) out["keyframes"] = JSON::ArrayType{};
        return;
    }
    GAME_LOG("", lang::log::LEVEL_WARNING, "No keyframes to save.\n");
    // Readers refuse a timeline without "keyframes": an empty list keeps the
    // document readable.
    out["keyframes"] = JSON::ArrayType{};
}

// Fills the keyframe even when it returns false, so the caller may add it either way.
bool loadCurveKeyframe(const JSON& key, CurveFloat::Keyframe& keyframe) {
    return loadCurve(key, keyframe);
}

bool loadCurveKeyframe(const JSON& key, CurveFloat2::Keyframe& keyframe) {
    return loadCurve(key, keyframe);
}

// On failure the player may be half changed: controls made or emptied before the bad clip stay so.
// A caller that needs all or nothing reads into a scratch player first, as Animation::load does.
bool loadAnimationJSON(game::AnimationInterface& player, const JSON& document) {
    const void* controls = &player.controls;
    const JSON& actions = document["actions"];
    if (!actions.isObject()) {
        GAME_LOG("", lang::log::LEVEL_ERROR,
                 "loadAnimationJSON( [%p], ... ) - Error: Animation doesn't contain 'actions' array.\n", controls);
        return false;
    }
    for (const auto& action : actions.getObject()) {
        // Null empties a control the player already has under this name, so an action replaces its
        // clips instead of adding to them.
        game::animation::Control* control = player.getOrCreateControl(action.first, nullptr);
        const JSON& clips = action.second["clips"];
        if (!clips.isObject()) {
            GAME_LOG("", lang::log::LEVEL_WARNING,
                     "loadAnimationJSON( [%p], ... ) - Warning: Action doesn't contain any clips.\n", controls);
            // The control stays, without clips, and the load goes on.
            continue;
        }
        for (const auto& entry : clips.getObject()) {
            lang::Ptr<Clip> clip(new Clip(entry.first));
            if (!loadClipJSON(entry.second, clip.get())) {
                GAME_LOG("", lang::log::LEVEL_ERROR,
                         "loadAnimationJSON( [%p], ... ) - Error: Failed to load animation::Clip.\n", controls);
                return false;
            }
            // Added only once it is read whole, so the control gets no half-read clip.
            control->addClip(clip);
        }
    }
    return true;
}

bool loadClipJSON(const JSON& clipDocument, Clip* clip) {
    if (!clipDocument.isObject()) {
        GAME_LOG("", lang::log::LEVEL_ERROR,
                 "loadClipJSON( ., [%p] ) - Error: No valid source for loading animation::Clip found\n",
                 static_cast<const void*>(clip));
        return false;
    }
    // getObject requires an object here, which is why saveAnimationJSON writes an empty one for a
    // clip without targets.
    const JSON::ObjectType& targets = clipDocument["targets"].getObject();
    for (const auto& target : targets) {
        // The outer key names the target and the inner one the usage: {"arm": {"rotation": {...}}}
        // gives target "arm" a timeline of usage "rotation".
        for (const auto& timeline : target.second.getObject()) {
            if (!loadTimelineJSON(timeline.first, timeline.second, clip, target.first)) {
                GAME_LOG("", lang::log::LEVEL_ERROR,
                         "loadTimelineJSON( ., [%p] ) - Error: Failed to load animation::Timeline<>.\n",
                         static_cast<const void*>(clip));
                return false;
            }
        }
    }
    return true;
}

bool loadTimelineJSON(const std::string& usage, const JSON& document, Clip* clip, const std::string& targetName) {
    const void* at = clip;
    // A local copy; typeName below refers into it, so it has to live as long as that name is used.
    const JSON type = document["type"];
    if (!type.isString()) {
        GAME_LOG("", lang::log::LEVEL_ERROR,
                 "loadTimelineJSON( local, [%p] ) - Error: No valid 'type' found for timeline '%s'. (load failed)\n", at,
                 usage.c_str());
        return false;
    }
    const std::string& typeName = type.getString();
    lang::Ptr<TimelineBase> timeline;
    // A linear curve has no class of its own: the document's type name becomes a flag on an
    // ordinary curve.
    if (typeName == "LinearFloat2") {
        timeline = TimelineBase::create("CurveFloat2");
        if (auto* curve = dynamic_cast<CurveFloat2*>(timeline.get())) curve->setLinear(true);
    } else if (typeName == "LinearFloat") {
        timeline = TimelineBase::create("CurveFloat");
        if (auto* curve = dynamic_cast<CurveFloat*>(timeline.get())) curve->setLinear(true);
    } else {
        timeline = TimelineBase::create(typeName);
    }
    if (!timeline) {
        GAME_LOG("", lang::log::LEVEL_ERROR,
                 "loadTimelineJSON( local, [%p] ) - Error: Could not create timeline of type '%s'. (load failed)\n", at,
                 typeName.c_str());
        return false;
    }
    // Must be set before the keys are read, since loadKeyframesJSON finds the reader by it.
    timeline->usage = usage;
    // A behaviour that cannot be read costs only a warning, unlike a bad type or bad keyframes,
    // which fail the load.
    readBehavior(document, "before", usage, clip, &TimelineBase::setBeforeBehavior, timeline.get());
    readBehavior(document, "after", usage, clip, &TimelineBase::setAfterBehavior, timeline.get());
    const JSON& keys = document["keyframes"];
    if (!keys.isArray()) {
        GAME_LOG("", lang::log::LEVEL_ERROR,
                 "loadTimelineJSON( local, [%p] ) - Error: No valid keyframes array found for timeline '%s'. (load "
                 "failed)\n",
                 at, usage.c_str());
        return false;
    }
    loadKeyframesJSON(keys, timeline.get());
    // The clip takes the timeline only after its keys are in, so a key that throws leaves no
    // half-filled timeline in the clip.
    clip->addTimeline(targetName, timeline);
    // The presence of the member decides, not its value. This runs after loadKeyframesJSON, whose
    // batch has put the keys in place by then.
    if (document.hasKey("generateTangents")) {
        if (auto* curve = dynamic_cast<CurveFloat*>(timeline.get())) curve->generateTangents();
        if (auto* curve = dynamic_cast<CurveFloat2*>(timeline.get())) curve->generateTangents();
    }
    return true;
}

bool loadKeyframesJSON(const JSON& keys, TimelineBase* timeline) {
    // Looked up once for all keys, by the timeline's own type name rather than the one in the
    // document.
    const AnimationResource::Reader reader =
        AnimationResource::instance().getLoadHandler(timeline->usage, timeline->getTypeName());
    const JSON::ArrayType& elements = keys.getArray();
    if (!reader) {
        // No reader for the pair (a sprite timeline under another usage):
        // the timeline stays without keys.
        if (!elements.empty()) {
            GAME_LOG("", lang::log::LEVEL_WARNING,
                     "loadKeyframesJSON( ., [%p] ) - Warning: No keyframe reader for usage '%s' of type '%s'; %d "
                     "keyframes skipped.\n",
                     static_cast<const void*>(timeline), timeline->usage.c_str(), timeline->getTypeName(),
                     static_cast<int>(elements.size()));
        }
        // Not a failure, so the rest of the document still loads.
        return true;
    }
    KeyframeBatch batch(timeline);
    for (const JSON& key : elements) reader(key, timeline);
    return true;
}

void saveAnimationJSON(JSON& document, const game::AnimationInterface& player) {
    // Only written: loadAnimationJSON does not look at it.
    document["version"] = "0.8";
    // Always present: readers require it.
    JSON& actions = document["actions"];
    // Only a null is replaced, so actions already in the document stay.
    if (actions.isNull()) actions = JSON::ObjectType{};
    for (const auto& control : player.controls) {
        // For a control without clips this leaves a null, which loads back with a warning as a
        // control without clips, so the action itself is not lost.
        JSON& clips = actions[control->name]["clips"];
        for (const auto& clip : control->clips) {
            // An object even without targets: readers require one.
            JSON& targets = clips[clip->name]["targets"];
            if (targets.isNull()) targets = JSON::ObjectType{};
            // Nested by target and then usage, as loadClipJSON reads it back. A target has one
            // entry per usage, so a later timeline of the same usage would overwrite an earlier
            // one.
            for (const Clip::Target& target : clip->targets)
                for (const auto& timeline : target.timelines)
                    AnimationResource::saveTimeline(targets[target.name][timeline->usage], timeline.get());
        }
    }
}

// With compact false each key becomes an object with "position", "value" and "tangent" instead of
// an array.
void storeCurveKeyframes(JSON& keys, const CurveFloat& timeline, bool compact) {
    storeKeys(keys, timeline, compact);
}
void storeCurveKeyframes(JSON& keys, const CurveFloat2& timeline, bool compact) {
    storeKeys(keys, timeline, compact);
}
void storeDiscreteKeyframes(JSON& keys, const DiscreteInt& timeline, bool compact) {
    storeKeys(keys, timeline, compact);
}
void storeDiscreteKeyframes(JSON& keys, const DiscreteString& timeline, bool compact) {
    storeKeys(keys, timeline, compact);
}
// Sprites are written as names, so a compact key looks like [0, "hero"] and needs a resolver again
// when it is loaded.
void storeDiscreteKeyframes(JSON& keys, const DiscreteSprite& timeline, bool compact) {
    storeKeys(keys, timeline, compact);
}

// Assigned as it is: an int has no negative zero, so it needs none of the care writeNumber takes.
void write(JSON& value, int number) {
    value = number;
}

}  // namespace mockup
