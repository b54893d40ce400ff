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

// The typed layer of the timelines: values V, concrete class T, keys K
// (each with a `position`), kept sorted by position.
template <class V, class T, class K>
class Timeline : public TimelineBase {
public:
    using ValueType = V;
    using StateType = State<V, T>;
    using Keyframe = K;

    int getKeyframeCount() const override { return static_cast<int>(m_keys.size()); }
    float getKeyframePosition(int index) const override { return m_keys.at(static_cast<size_t>(index)).position; }
    void beginKeyframes() override { m_bulk = true; }
    void endKeyframes() override {
        m_bulk = false;
        std::stable_sort(m_keys.begin(), m_keys.end(),
                         [](const K& a, const K& b) { return a.position < b.position; });
    }
    // Inserts after every key of equal or smaller position.
    void addKeyframe(const K& key) {
        if (m_bulk || m_keys.empty() || !(key.position < m_keys.back().position)) {
            m_keys.push_back(key);
            return;
        }
        auto at = std::upper_bound(m_keys.begin(), m_keys.end(), key.position,
                                   [](float p, const K& k) { return p < k.position; });
        m_keys.insert(at, key);
    }
    const std::vector<K>& keyframes() const { return m_keys; }

    // A new timeline as T::create makes it, with these keys, usage and
    // behaviours.
    TimelineBase* clone() const override {
        T* copy = T::create();
        for (const K& k : m_keys) copy->addKeyframe(k);
        copyBaseTo(*copy);
        return copy;
    }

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
        const auto& keys = m_keys;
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
        const auto& keys = m_keys;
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

protected:
    std::vector<K> m_keys;

private:
    bool m_bulk = false;
};

}  // namespace game::animation
