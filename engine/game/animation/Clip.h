#pragma once

#include <string>
#include <vector>

#include "engine/game/animation/TimelineBase.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace game::animation {

// Timelines played together, per target name, at most one per usage.
class Clip : public lang::Object {
public:
    struct Target {
        std::string name;
        std::vector<lang::Ptr<TimelineBase>> timelines;
    };

    explicit Clip(const std::string& name = std::string()) : name(name) {}

    std::string name;
    std::vector<Target> targets;

    // Adds a timeline for a target; a second timeline of the same usage for
    // that target is refused with an error log line.
    void addTimeline(const std::string& targetName, const lang::Ptr<TimelineBase>& timeline);
    // The largest position of a last key (0 for a timeline without keys);
    // -99999 for a clip without timelines.
    float getDuration() const;
    // The timelines of a target, or null.
    const std::vector<lang::Ptr<TimelineBase>>* findTimelines(const std::string& targetName) const;
};

}  // namespace game::animation
