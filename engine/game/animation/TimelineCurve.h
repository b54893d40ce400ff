#pragma once

#include <vector>

#include "engine/game/animation/Timeline.h"
#include "engine/math/float2.h"

namespace game::animation {

// The names of the curve types, by value type.
template <class V>
struct CurveNames;
template <>
struct CurveNames<float> {
    static constexpr const char* type = "CurveFloat";
    static constexpr const char* linear = "LinearFloat";
};
template <>
struct CurveNames<math::float2> {
    static constexpr const char* type = "CurveFloat2";
    static constexpr const char* linear = "LinearFloat2";
};

template <class V>
struct CurveKeyframe {
    float position;
    V value;
    V tangent;
};

// A timeline that interpolates between its keys: cubic Hermite (the
// default) or linear. Values are float ("CurveFloat") or math::float2
// ("CurveFloat2"); a curve made linear keeps its type name.
template <class V>
class TimelineCurve : public Timeline<V, TimelineCurve<V>, CurveKeyframe<V>> {
public:
    using Base = Timeline<V, TimelineCurve<V>, CurveKeyframe<V>>;
    using Keyframe = CurveKeyframe<V>;
    using Interpolation = V (TimelineCurve::*)(int, float) const;
    using StateType = typename Base::StateType;

    // A new curve without keys, Hermite, CLAMP both ways.
    static TimelineCurve* create() { return new TimelineCurve(); }

    // The value on the segment that starts at a key, at a fraction of it.
    Interpolation interpolation = &TimelineCurve::getValueHermite;

    const char* getTypeName() const override { return CurveNames<V>::type; }
    // "LinearFloat" or "LinearFloat2" for a linear curve.
    const char* getDocumentTypeName() const override {
        return isLinear() ? CurveNames<V>::linear : CurveNames<V>::type;
    }
    // clone (the base's) makes a Hermite curve, whatever this one uses.
    void setTangent(int index, const V& tangent) { this->m_keys.at(static_cast<size_t>(index)).tangent = tangent; }
    // Replaces every key's tangent with calculateTangent, in key order.
    void generateTangents();

    void setLinear(bool linear) {
        interpolation = linear ? &TimelineCurve::getValueLinear : &TimelineCurve::getValueHermite;
    }
    bool isLinear() const { return interpolation == &TimelineCurve::getValueLinear; }

    V getValue(float t) const override;
    void initState(float t, StateType& s) const override;
    bool setStateTime(float t, StateType& s) const override;
    bool advanceState(float dt, StateType& s) const override;

    V getValueHermite(int index, float x) const;
    V getValueLinear(int index, float x) const;
    // Half of (next key's value - previous key's value), wrapping at both
    // ends; 0 for a lone key.
    V calculateTangent(int index) const;

private:
    TimelineCurve() = default;
    // Value and key index at t, the search started at hint.
    V evaluate(float t, uint32_t hint, uint32_t* index) const;
    size_t wrap(long long i) const;
};

using CurveFloat = TimelineCurve<float>;
using CurveFloat2 = TimelineCurve<math::float2>;

extern template class TimelineCurve<float>;
extern template class TimelineCurve<math::float2>;

}  // namespace game::animation
