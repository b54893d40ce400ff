#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/lang/FastDelegate0.h"
#include "engine/lang/Object.h"

namespace game::animation {

class StateBase;

// What a timeline does with times before its first key and after its last.
enum PlaybackBehavior : int32_t { CLAMP = 0, REPEAT = 1, REPEATMIRROR = 2 };

// A keyframed track of one value type, sampled by time through evaluation
// states (one per control that plays it). Every timeline carries the usage
// that routes its values to an entity ("translation", "sprite", ...) and a
// playback behaviour before its first and after its last key.
//
// Concrete types register themselves by type name from their own units, so
// documents can create them by name.
class TimelineBase : public lang::Object {
public:
    using Creator = lang::FastDelegate0<TimelineBase*>;
    // Maps a requested time onto the keys.
    using Handler = float (TimelineBase::*)(float) const;

    TimelineBase();
    TimelineBase(const TimelineBase&) = delete;
    TimelineBase& operator=(const TimelineBase&) = delete;
    ~TimelineBase() override;

    // "<timeline_usage_not_set>" until the loader names it.
    std::string usage;

    virtual const char* getTypeName() const;
    // The "type" a document names this timeline by; the type name unless
    // the timeline is a variant of its type (a linear curve).
    virtual const char* getDocumentTypeName() const { return getTypeName(); }
    // A new timeline of the same class with the same keys, usage and
    // behaviours.
    virtual TimelineBase* clone() const = 0;
    // A new evaluation state at time 0, holding this timeline; null for the
    // base.
    virtual StateBase* createState();
    virtual int getKeyframeCount() const = 0;
    virtual float getKeyframePosition(int index) const = 0;

    // Keys added between these two calls are put in place once at the end,
    // in the order adding them one by one would give (a reader of a long
    // unsorted list would otherwise move the keys once per key).
    virtual void beginKeyframes() {}
    virtual void endKeyframes() {}

    // Stores the behaviour and binds its handler; a value outside 0 to 2 is
    // stored and leaves the handler in force as it was.
    void setBeforeBehavior(PlaybackBehavior behavior);
    void setAfterBehavior(PlaybackBehavior behavior);
    PlaybackBehavior getBeforeBehavior() const { return m_before; }
    PlaybackBehavior getAfterBehavior() const { return m_after; }
    // The behaviours whose handlers are in force.
    PlaybackBehavior getBeforeHandlerBehavior() const;
    PlaybackBehavior getAfterHandlerBehavior() const;

    float mapBefore(float t) const { return (this->*m_beforeHandler)(t); }
    float mapAfter(float t) const { return (this->*m_afterHandler)(t); }

    float handleBeforeClamp(float t) const;
    float handleBeforeRepeat(float t) const;
    float handleBeforeRepeatMirror(float t) const;
    float handleAfterClamp(float t) const;
    float handleAfterRepeat(float t) const;
    float handleAfterRepeatMirror(float t) const;

    // A new timeline of a registered type name (count 0 until a lang::Ptr
    // takes it), or null for a name not registered.
    static TimelineBase* create(const std::string& typeName);
    // Enters a type; a name already registered keeps its creator (false).
    static bool registerType(const std::string& typeName, const Creator& creator);
    static bool isRegistered(const std::string& typeName);
    static std::vector<std::string> getTypeNames();

protected:
    // Position of the first and of the last key, 0 without keys.
    float firstPosition() const;
    float lastPosition() const;
    // Usage and behaviours (with their handlers) onto a clone.
    void copyBaseTo(TimelineBase& clone) const;

private:
    float repeat(float t) const;
    float repeatMirror(float t) const;

    PlaybackBehavior m_before = CLAMP;
    Handler m_beforeHandler;
    PlaybackBehavior m_after = CLAMP;
    Handler m_afterHandler;
};

}  // namespace game::animation
