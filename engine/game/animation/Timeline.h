#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/game/animation/State.h"
#include "engine/game/animation/TimelineBase.h"

namespace game::animation {

// Where a time falls: the index of the key in force and the time mapped onto
// the keys by the playback behaviours.
struct KeyLookup {
    uint32_t keyIndex;
    float time;
};

// The typed layer of the timelines: values V, concrete class T (which keeps
// its keys, each with a `position`, sorted, in T::keyframes()).
template <class V, class T>
class Timeline : public TimelineBase {
public:
    using ValueType = V;
    using StateType = State<V, T>;

    // The value at t; the type's default without keys.
    virtual V getValue(float t) const = 0;
    // Sets time, key index, value and delta at t; nothing without keys.
    virtual void initState(float t, StateType& s) const = 0;
    // Moves the state to t; whether the value changed (false without keys).
    virtual bool setStateTime(float t, StateType& s) const = 0;
    // Moves the state on by dt.
    virtual bool advanceState(float dt, StateType& s) const = 0;

    StateBase* createState() override {
        auto* s = new StateType(static_cast<T*>(this));
        initState(0.0f, *s);
        return s;
    }

    // The key lookup of t. Never called without keys. A time at or before
    // the first key gives key 0's index (the later of keys sharing the first
    // position); of keys of equal position the later wins everywhere.
    KeyLookup getState(float t) const { return getState(t, 0); }
    // The same, with the search started at hint (the key found last time):
    // a clock moving forward finds its key in a step or two.
    KeyLookup getState(float t, uint32_t hint) const {
        const auto& keys = static_cast<const T*>(this)->keyframes();
        const float first = keys.front().position;
        const float last = keys.back().position;
        float mapped = t;
        if (t < first) {
            mapped = mapBefore(t);
        } else if (t > last) {
            mapped = mapAfter(t);
        }
        return KeyLookup{findKey(mapped, hint), mapped};
    }

    // The largest index whose position is at most t, or 0 when there is
    // none (t before the first key, or not a number).
    uint32_t findKey(float t, uint32_t hint) const {
        const auto& keys = static_cast<const T*>(this)->keyframes();
        const size_t n = keys.size();
        if (!(keys[0].position <= t)) return 0;
        size_t from = 0;
        if (hint < n && keys[hint].position <= t) {
            // A few steps forward from the hint, then a binary search of the rest.
            size_t i = hint;
            for (int step = 0; step < 4; ++step) {
                if (i + 1 == n || keys[i + 1].position > t) return static_cast<uint32_t>(i);
                ++i;
            }
            from = i;
        }
        auto it = std::upper_bound(keys.begin() + static_cast<std::ptrdiff_t>(from), keys.end(), t,
                                   [](float value, const auto& key) { return value < key.position; });
        return static_cast<uint32_t>((it - keys.begin()) - 1);
    }
};

}  // namespace game::animation
