/*
 * Files timelines under target names and answers queries by walking the targets in the order they
 * were added. A target's entry is made with its first timeline.
 */
#include "engine/game/animation/Clip.h"

#include <algorithm>

#include "engine/game/SceneLog.h"

namespace game::animation {

void Clip::addTimeline(const std::string& targetName, const lang::Ptr<TimelineBase>& timeline) {
    if (!timeline) return;
    auto entry = std::find_if(targets.begin(), targets.end(), [&](const Target& t) { return t.name == targetName; });
    if (entry == targets.end()) {
        targets.push_back(Target{targetName, {}});
        // push_back may move the vector's storage, so the iterator is taken anew.
        entry = targets.end() - 1;
    }
    for (const auto& existing : entry->timelines) {
        if (existing->usage == timeline->usage) {
            GAME_LOG("", lang::log::LEVEL_ERROR, "Clip::add() - Error: Only one instance of usage allowed for each target.");
            return;
        }
    }
    entry->timelines.push_back(timeline);
}

float Clip::getDuration() const {
    // Starts far below zero, so a clip whose only timeline ends at -2 reports -2 and not 0.
    float duration = -99999.0f;
    for (const Target& t : targets) {
        for (const auto& timeline : t.timelines) {
            const int n = timeline->getKeyframeCount();
            const float end = n > 0 ? timeline->getKeyframePosition(n - 1) : 0.0f;
            duration = std::max(duration, end);
        }
    }
    return duration;
}

const std::vector<lang::Ptr<TimelineBase>>* Clip::findTimelines(const std::string& targetName) const {
    // The returned pointer leads into targets and can go stale when a new target is added.
    for (const Target& t : targets)
        if (t.name == targetName) return &t.timelines;
    return nullptr;
}

}  // namespace game::animation
