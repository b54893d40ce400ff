/*
 * Builds animation clips from short key lists and turns the states that reach an apply handler
 * into text a test can compare. The timeline builders feed clipOf, which attaches all the
 * timelines it is given to one target. On the other side, the delegate of ApplyRecorder passes
 * each call through eventName and valueText and stores one line for it, until take hands the lines
 * over. The value types of the builders are the ones valueText can print.
 */
#pragma once

// Building clips in code and recording what the apply handlers see.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/game/Animation.h"
#include "engine/game/Entity.h"
#include "engine/game/animation/EntityTarget.h"
#include "engine/game/animation/TimelineCurve.h"
#include "engine/game/animation/TimelineDiscrete.h"
#include "engine/lang/Ptr.h"

namespace game::testing {

inline lang::Ptr<animation::TimelineBase> floatLine(const std::string& usage,
                                                    std::vector<std::pair<float, float>> keys, bool linear = true) {
    lang::Ptr<animation::CurveFloat> t(animation::CurveFloat::create());
    t->usage = usage;
    t->setLinear(linear);
    for (auto [p, v] : keys) t->addKeyframe({p, v, 0.0f});
    return t;
}

inline lang::Ptr<animation::TimelineBase> vectorLine(const std::string& usage,
                                                     std::vector<std::pair<float, math::float2>> keys,
                                                     bool linear = true) {
    lang::Ptr<animation::CurveFloat2> t(animation::CurveFloat2::create());
    t->usage = usage;
    t->setLinear(linear);
    for (auto [p, v] : keys) t->addKeyframe({p, v, math::float2(0, 0)});
    return t;
}

inline lang::Ptr<animation::TimelineBase> intLine(const std::string& usage, std::vector<std::pair<float, int>> keys) {
    lang::Ptr<animation::DiscreteInt> t(animation::DiscreteInt::create());
    t->usage = usage;
    for (auto [p, v] : keys) t->addKeyframe({p, v});
    return t;
}

inline lang::Ptr<animation::Clip> clipOf(const std::string& name, const std::string& target,
                                         std::vector<lang::Ptr<animation::TimelineBase>> timelines) {
    lang::Ptr<animation::Clip> clip(new animation::Clip(name));
    for (const auto& t : timelines) clip->addTimeline(target, t);
    return clip;
}

// The table is indexed by the number of the event, so its order has to follow the enumerators of
// ApplyEvent. Values outside 0 to 4 give "?" instead of reading past the table.
inline const char* eventName(animation::ApplyEvent e) {
    static const char* names[] = {"ADDED", "REMOVED", "TIME_SET", "UPDATE", "REFRESH"};
    return e >= 0 && e <= 4 ? names[e] : "?";
}

// The value of a state as text: numbers with %g, vectors as x,y.
inline std::string valueText(animation::StateBase* s) {
    // %g keeps six significant digits and drops trailing zeros, so 2.0f prints as "2" and the
    // vector (1.5, 2) as "1.5,2". Two such numbers and a comma fit easily in 64 characters.
    char buffer[64];
    if (auto* f = dynamic_cast<animation::CurveFloat::StateType*>(s)) {
        std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(f->value));
    } else if (auto* v = dynamic_cast<animation::CurveFloat2::StateType*>(s)) {
        std::snprintf(buffer, sizeof buffer, "%g,%g", static_cast<double>(v->value.x), static_cast<double>(v->value.y));
    } else if (auto* i = dynamic_cast<animation::DiscreteInt::StateType*>(s)) {
        std::snprintf(buffer, sizeof buffer, "%d", i->value);
    } else {
        // A null state also ends here, since each dynamic_cast of null gives null.
        return "?";
    }
    return buffer;
}

// An apply handler that writes "EVENT usage value" for each call.
struct ApplyRecorder {
    std::vector<std::string> lines;
    // The state must not be null here, because its usage is read before valueText could answer
    // "?".
    void record(animation::ApplyEvent e, Entity*, animation::StateBase* s) {
        lines.push_back(std::string(eventName(e)) + " " + s->getUsage() + " " + valueText(s));
    }
    // The delegate is bound to the address of this recorder, so the recorder has to outlive it and
    // must not be moved meanwhile.
    animation::EntityTarget::ApplyDelegate delegate() {
        return animation::EntityTarget::ApplyDelegate(this, &ApplyRecorder::record);
    }
    std::vector<std::string> take() {
        std::vector<std::string> r;
        // Swapping with an empty vector clears the recorder, so the next take returns just the
        // events that came after this one.
        r.swap(lines);
        return r;
    }
};

}  // namespace game::testing
