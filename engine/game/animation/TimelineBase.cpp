/*
 * Maps times outside the keys back onto them and creates timelines by type name. Each side of the
 * key range has a stored behaviour and a member function bound from it; mapBefore and mapAfter
 * call the bound function, which clamps, wraps or mirrors the time. Creators sit in one map shared
 * by the static functions, and a type has to be registered before create can make it.
 */
#include "engine/game/animation/TimelineBase.h"

#include <cmath>
#include <map>

namespace game::animation {

namespace {

// Built on the first call, so types that register during static initialisation of other units find
// the map ready.
std::map<std::string, TimelineBase::Creator>& registry() {
    static std::map<std::string, TimelineBase::Creator> types;
    return types;
}

TimelineBase::Handler beforeHandlerOf(PlaybackBehavior b) {
    switch (b) {
        case CLAMP: return &TimelineBase::handleBeforeClamp;
        case REPEAT: return &TimelineBase::handleBeforeRepeat;
        case REPEATMIRROR: return &TimelineBase::handleBeforeRepeatMirror;
    }
    // Reached for values outside the enumerators; null tells the setter to keep the bound handler.
    return nullptr;
}

TimelineBase::Handler afterHandlerOf(PlaybackBehavior b) {
    switch (b) {
        case CLAMP: return &TimelineBase::handleAfterClamp;
        case REPEAT: return &TimelineBase::handleAfterRepeat;
        case REPEATMIRROR: return &TimelineBase::handleAfterRepeatMirror;
    }
    return nullptr;
}

}  // namespace

TimelineBase::TimelineBase()
    : usage("<timeline_usage_not_set>"),
      m_beforeHandler(&TimelineBase::handleBeforeClamp),
      m_afterHandler(&TimelineBase::handleAfterClamp) {}

TimelineBase::~TimelineBase() = default;

const char* TimelineBase::getTypeName() const {
    return "<timeline_type_not_set>";
}

StateBase* TimelineBase::createState() {
    return nullptr;
}

void TimelineBase::setBeforeBehavior(PlaybackBehavior behavior) {
    m_before = behavior;
    if (Handler h = beforeHandlerOf(behavior)) m_beforeHandler = h;
}

void TimelineBase::setAfterBehavior(PlaybackBehavior behavior) {
    m_after = behavior;
    if (Handler h = afterHandlerOf(behavior)) m_afterHandler = h;
}

// Reads the bound function, not the stored value: after REPEAT and then 7, getBeforeBehavior
// returns 7 and this still returns REPEAT.
PlaybackBehavior TimelineBase::getBeforeHandlerBehavior() const {
    if (m_beforeHandler == &TimelineBase::handleBeforeRepeat) return REPEAT;
    if (m_beforeHandler == &TimelineBase::handleBeforeRepeatMirror) return REPEATMIRROR;
    return CLAMP;
}

PlaybackBehavior TimelineBase::getAfterHandlerBehavior() const {
    if (m_afterHandler == &TimelineBase::handleAfterRepeat) return REPEAT;
    if (m_afterHandler == &TimelineBase::handleAfterRepeatMirror) return REPEATMIRROR;
    return CLAMP;
}

float TimelineBase::firstPosition() const {
    return getKeyframeCount() > 0 ? getKeyframePosition(0) : 0.0f;
}

float TimelineBase::lastPosition() const {
    const int n = getKeyframeCount();
    return n > 0 ? getKeyframePosition(n - 1) : 0.0f;
}

float TimelineBase::repeat(float t) const {
    const float first = firstPosition();
    const float len = lastPosition() - first;
    // One key, or keys all at one position, would otherwise divide by zero below.
    if (std::fabs(len) == 0.0f) return first;
    const float x = t - first;
    // floor rounds down for negative x too, so both sides wrap alike. With keys from 1 to 3, t =
    // 3.5 gives 1.5 and t = 0 gives 2.
    return first + (x - len * std::floor(x / len));
}

// Runs forward and back with a period of twice the length. With keys from 1 to 3, t = 4 gives u =
// 5, m = 1 and the result 2, one step back from the last key. With zero length m stays 0 and the
// result is the first position.
float TimelineBase::repeatMirror(float t) const {
    const float first = firstPosition();
    const float len = lastPosition() - first;
    const float p = 2.0f * len;
    float m = 0.0f;
    if (std::fabs(p) != 0.0f) {
        const float u = (t - first) + len;
        m = u - p * std::floor(u / p);
    }
    return first + std::fabs(m - len);
}

float TimelineBase::handleBeforeClamp(float) const {
    return firstPosition();
}
float TimelineBase::handleBeforeRepeat(float t) const {
    return repeat(t);
}
float TimelineBase::handleBeforeRepeatMirror(float t) const {
    return repeatMirror(t);
}
float TimelineBase::handleAfterClamp(float) const {
    return lastPosition();
}
float TimelineBase::handleAfterRepeat(float t) const {
    return repeat(t);
}
float TimelineBase::handleAfterRepeatMirror(float t) const {
    return repeatMirror(t);
}

// The handlers are copied too, since a stored value outside the enumerators could not be turned
// back into the handler in force.
void TimelineBase::copyBaseTo(TimelineBase& clone) const {
    clone.usage = usage;
    clone.m_before = m_before;
    clone.m_beforeHandler = m_beforeHandler;
    clone.m_after = m_after;
    clone.m_afterHandler = m_afterHandler;
}

TimelineBase* TimelineBase::create(const std::string& typeName) {
    auto it = registry().find(typeName);
    // A name registered with an empty creator gives null as well, although isRegistered reports
    // it.
    if (it == registry().end() || !it->second) return nullptr;
    return it->second();
}

bool TimelineBase::registerType(const std::string& typeName, const Creator& creator) {
    return registry().emplace(typeName, creator).second;
}

bool TimelineBase::isRegistered(const std::string& typeName) {
    return registry().count(typeName) != 0;
}

// The names come out sorted, as the map keeps them.
std::vector<std::string> TimelineBase::getTypeNames() {
    std::vector<std::string> names;
    for (const auto& entry : registry()) names.push_back(entry.first);
    return names;
}

}  // namespace game::animation
