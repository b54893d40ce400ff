#pragma once

#include <string>
#include <vector>

#include "engine/game/Sprite.h"
#include "engine/game/animation/Timeline.h"
#include "engine/lang/Ptr.h"

namespace game::animation {

// A key of a discrete timeline.
template <class V>
struct DiscreteKeyframe {
    float position;
    V value;
};

// A sprite key holds its sprite counted (a sprite outlives its sheet while a
// timeline still shows it) and keeps the name it was read under, so a key
// whose sprite was not found saves back under the same name.
template <>
struct DiscreteKeyframe<lang::Ptr<game::Sprite>> {
    float position;
    lang::Ptr<game::Sprite> value;
    std::string name;
};

template <class V>
struct DiscreteNames;
template <>
struct DiscreteNames<int> {
    static constexpr const char* type = "DiscreteInt";
};
template <>
struct DiscreteNames<std::string> {
    static constexpr const char* type = "DiscreteString";
};
template <>
struct DiscreteNames<lang::Ptr<game::Sprite>> {
    static constexpr const char* type = "DiscreteSprite";
};

// A timeline whose value is that of the key in force: int
// ("DiscreteInt"), std::string ("DiscreteString") or a sprite
// ("DiscreteSprite").
template <class V>
class TimelineDiscrete : public Timeline<V, TimelineDiscrete<V>, DiscreteKeyframe<V>> {
public:
    using Base = Timeline<V, TimelineDiscrete<V>, DiscreteKeyframe<V>>;
    using Keyframe = DiscreteKeyframe<V>;
    using StateType = typename Base::StateType;

    static TimelineDiscrete* create() { return new TimelineDiscrete(); }

    const char* getTypeName() const override { return DiscreteNames<V>::type; }

    V getValue(float t) const override;
    void initState(float t, StateType& s) const override;
    // True exactly when the key in force changed.
    bool setStateTime(float t, StateType& s) const override;
    bool advanceState(float dt, StateType& s) const override;

private:
    TimelineDiscrete() = default;
};

using DiscreteInt = TimelineDiscrete<int>;
using DiscreteString = TimelineDiscrete<std::string>;
using DiscreteSprite = TimelineDiscrete<lang::Ptr<game::Sprite>>;

extern template class TimelineDiscrete<int>;
extern template class TimelineDiscrete<std::string>;
extern template class TimelineDiscrete<lang::Ptr<game::Sprite>>;

}  // namespace game::animation
