/*
 * Evaluates keyed curves of float and float2 values and registers both types by name during static
 * initialisation. The base's getState turns a time into a key index, evaluate turns that into a
 * fraction of the key's segment, and the function behind the interpolation pointer blends the two
 * keys around it. The state methods pass the last key index back in as the search hint. Each
 * public entry point that takes a time checks for an empty key list first, because evaluate and
 * wrap need at least one key.
 */
#include "engine/game/animation/TimelineCurve.h"

#include <algorithm>

namespace game::animation {

namespace {
TimelineBase* createCurveFloat() {
    return CurveFloat::create();
}
TimelineBase* createCurveFloat2() {
    return CurveFloat2::create();
}
const bool registered = (TimelineBase::registerType("CurveFloat", TimelineBase::Creator(&createCurveFloat)),
                         TimelineBase::registerType("CurveFloat2", TimelineBase::Creator(&createCurveFloat2)), true);
}  // namespace

template <class V>
void TimelineCurve<V>::generateTangents() {
    for (size_t i = 0; i < this->m_keys.size(); ++i) this->m_keys[i].tangent = calculateTangent(static_cast<int>(i));
}

template <class V>
size_t TimelineCurve<V>::wrap(long long i) const {
    const long long n = static_cast<long long>(this->m_keys.size());
    long long r = i % n;
    // In C++ the remainder takes the sign of i, so -1 with 3 keys gives -1 and needs n added to
    // become 2, the last key.
    if (r < 0) r += n;
    return static_cast<size_t>(r);
}

template <class V>
V TimelineCurve<V>::getValueHermite(int index, float x) const {
    const Keyframe& a = this->m_keys[wrap(index)];
    const Keyframe& b = this->m_keys[wrap(static_cast<long long>(index) + 1)];
    const float x2 = x * x;
    const float x3 = x2 * x;
    // Tangents count as change per whole segment, not per unit of time. At x = 0.5 the weights are
    // 0.5, 0.125, 0.5 and -0.125, so values 0 and 120 with zero tangents give 60.
    const float h00 = 2.0f * x3 - 3.0f * x2 + 1.0f;
    const float h10 = x3 - 2.0f * x2 + x;
    const float h01 = 3.0f * x2 - 2.0f * x3;
    const float h11 = x3 - x2;
    return a.value * h00 + a.tangent * h10 + b.value * h01 + b.tangent * h11;
}

template <class V>
V TimelineCurve<V>::getValueLinear(int index, float x) const {
    const Keyframe& a = this->m_keys[wrap(index)];
    const Keyframe& b = this->m_keys[wrap(static_cast<long long>(index) + 1)];
    return a.value + (b.value - a.value) * x;
}

template <class V>
V TimelineCurve<V>::calculateTangent(int index) const {
    if (this->m_keys.size() < 2) return V{};
    const V& next = this->m_keys[wrap(static_cast<long long>(index) + 1)].value;
    const V& previous = this->m_keys[wrap(static_cast<long long>(index) - 1)].value;
    return (next - previous) * 0.5f;
}

template <class V>
V TimelineCurve<V>::evaluate(float t, uint32_t hint, uint32_t* index) const {
    const KeyLookup k = this->getState(t, hint);
    const size_t n = this->m_keys.size();
    const size_t i = k.keyIndex;
    const float p0 = this->m_keys[i].position;
    const size_t next = i + 1 < n ? i + 1 : 0;
    // The segment after the last key ends where the keys would start again.
    const float p1 = next != 0 ? this->m_keys[next].position
                               : this->m_keys[0].position + (this->m_keys[n - 1].position - this->m_keys[0].position);
    const float segment = p1 - p0;
    // Keys at the same position would divide by zero; a segment this short gives its first key's
    // value instead.
    const float fraction = segment > 1e-4f ? (k.time - p0) / segment : 0.0f;
    *index = k.keyIndex;
    return (this->*interpolation)(static_cast<int>(i), fraction);
}

template <class V>
V TimelineCurve<V>::getValue(float t) const {
    if (this->m_keys.empty()) return V{};
    uint32_t index;
    return evaluate(t, 0, &index);
}

template <class V>
void TimelineCurve<V>::initState(float t, StateType& s) const {
    if (this->m_keys.empty()) return;
    s.time = t;
    s.value = evaluate(t, s.keyIndex, &s.keyIndex);
    s.delta = s.value;
}

template <class V>
bool TimelineCurve<V>::setStateTime(float t, StateType& s) const {
    if (this->m_keys.empty()) return false;
    s.time = t;
    const V value = evaluate(t, s.keyIndex, &s.keyIndex);
    // Must be taken before s.value is overwritten, as it is the change since the previous call.
    s.delta = value - s.value;
    s.value = value;
    return true;
}

template <class V>
bool TimelineCurve<V>::advanceState(float dt, StateType& s) const {
    if (this->m_keys.empty()) return false;
    return setStateTime(s.time + dt, s);
}

template class TimelineCurve<float>;
template class TimelineCurve<math::float2>;

}  // namespace game::animation
