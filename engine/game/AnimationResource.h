#pragma once

#include <map>
#include <string>

#include "engine/game/animation/PlaybackBehaviorNames.h"
#include "engine/game/animation/TimelineCurve.h"
#include "engine/game/animation/TimelineDiscrete.h"
#include "engine/lang/FastDelegate1.h"
#include "engine/lang/FastDelegate2.h"
#include "engine/util/JSON.h"

namespace game {
class AnimationInterface;
class ResourceScope;
class Sprite;
class SpriteProvider;
namespace animation {
class Clip;
class TimelineBase;
}  // namespace animation
}  // namespace game

namespace mockup {

// Reads animation documents (version "0.8") into the controls of an
// animation player and writes them back: a registry of keyframe readers and
// writers by timeline type name and usage, and the sprite resolver that
// turns sprite names into sprites while reading. One instance for the
// process. Main thread only.
//
// A document: {"version": "0.8", "actions": {action: {"clips": {clip:
// {"targets": {entity name: {usage: timeline}}}}}}}, a timeline {"type",
// "before", "after", "keyframes", "generateTangents"}.
class AnimationResource {
public:
    // Reads one keyframe into the timeline.
    using Reader = lang::FastDelegate2<const util::JSON&, game::animation::TimelineBase*>;
    // Writes every keyframe of the timeline into the "keyframes" value.
    using Writer = lang::FastDelegate2<util::JSON&, const game::animation::TimelineBase*>;
    using SpriteResolver = lang::FastDelegate1<const std::string&, game::Sprite*>;

    // The delegates of one type: by usage, and the type's default.
    template <class D>
    struct Handlers {
        std::map<std::string, D> byUsage;
        D byDefault;
    };
    using Loader = Handlers<Reader>;
    using Saver = Handlers<Writer>;

    // Binds a resource scope's sprites for the loads made while it lives,
    // then puts the resolver back as it was; with a null scope the installed
    // resolver stays. A scope thus never outlives its binding.
    class ResolverScope {
    public:
        explicit ResolverScope(game::ResourceScope* scope);
        ~ResolverScope();
        ResolverScope(const ResolverScope&) = delete;
        ResolverScope& operator=(const ResolverScope&) = delete;

    private:
        SpriteResolver m_previous;
        bool m_bound;
    };

    static AnimationResource& instance();

    // Usage "default" sets the type's default reader. Refused (logged) when
    // a bound reader would already be found for the pair.
    void setLoadHandler(const std::string& usage, const std::string& typeName, const Reader& reader);
    void setSaveHandler(const std::string& usage, const std::string& typeName, const Writer& writer);
    // The reader under the usage, else the type's default; empty when the
    // type has neither.
    Reader getLoadHandler(const std::string& usage, const std::string& typeName) const;
    Writer getSaveHandler(const std::string& usage, const std::string& typeName) const;

    // Sprites resolved through a scope, or a provider; null clears the
    // resolver. The caller keeps the object alive while it is installed.
    static void setResourceScope(game::ResourceScope* scope);
    static void setSpriteProvider(game::SpriteProvider* provider);
    static bool hasSpriteResolver();
    // The sprite of that name through the resolver; null without one.
    static game::Sprite* resolveSprite(const std::string& name);

    // The keyframe readers and writers of the built-in types.
    static void handleLoadCurveFloat(const util::JSON& key, game::animation::TimelineBase* timeline);
    static void handleLoadCurveFloat2(const util::JSON& key, game::animation::TimelineBase* timeline);
    static void handleLoadDiscreteInt(const util::JSON& key, game::animation::TimelineBase* timeline);
    static void handleLoadDiscreteString(const util::JSON& key, game::animation::TimelineBase* timeline);
    static void handleLoadDiscreteSprite(const util::JSON& key, game::animation::TimelineBase* timeline);
    static void handleSaveCurveFloat(util::JSON& keys, const game::animation::TimelineBase* timeline);
    static void handleSaveCurveFloat2(util::JSON& keys, const game::animation::TimelineBase* timeline);
    static void handleSaveDiscreteInt(util::JSON& keys, const game::animation::TimelineBase* timeline);
    static void handleSaveDiscreteString(util::JSON& keys, const game::animation::TimelineBase* timeline);
    static void handleSaveDiscreteSprite(util::JSON& keys, const game::animation::TimelineBase* timeline);

    // "type", "before", "after" and "keyframes" of a timeline.
    static void saveTimeline(util::JSON& out, const game::animation::TimelineBase* timeline);

private:
    AnimationResource();

    std::map<std::string, Loader> m_loaders;
    std::map<std::string, Saver> m_savers;
    SpriteResolver m_spriteResolver;
};

// Reading. Each returns false after logging a reported failure; the
// util::JSON exceptions of missing members and members of the wrong kind
// pass through. What was read before a failure stays in place.
bool loadAnimationJSON(game::AnimationInterface& player, const util::JSON& document);
bool loadClipJSON(const util::JSON& clipDocument, game::animation::Clip* clip);
bool loadTimelineJSON(const std::string& usage, const util::JSON& timelineDocument, game::animation::Clip* clip,
                      const std::string& targetName);
bool loadKeyframesJSON(const util::JSON& keys, game::animation::TimelineBase* timeline);
// One curve key in the array or the object form; false for an array-form
// key with an invalid value or tangent (read as 0).
bool loadCurveKeyframe(const util::JSON& key, game::animation::CurveFloat::Keyframe& keyframe);
bool loadCurveKeyframe(const util::JSON& key, game::animation::CurveFloat2::Keyframe& keyframe);

// Writing: the player's controls as a document, every key in the compact
// array form.
void saveAnimationJSON(util::JSON& document, const game::AnimationInterface& player);
void storeCurveKeyframes(util::JSON& keys, const game::animation::CurveFloat& timeline, bool compact);
void storeCurveKeyframes(util::JSON& keys, const game::animation::CurveFloat2& timeline, bool compact);
void storeDiscreteKeyframes(util::JSON& keys, const game::animation::DiscreteInt& timeline, bool compact);
void storeDiscreteKeyframes(util::JSON& keys, const game::animation::DiscreteString& timeline, bool compact);
void storeDiscreteKeyframes(util::JSON& keys, const game::animation::DiscreteSprite& timeline, bool compact);
void write(util::JSON& value, int number);

}  // namespace mockup
