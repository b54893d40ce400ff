#pragma once

#include <cstdint>
#include <string>

// What the rating prompt is configured with; the defaults are the rater's own.
struct AppRaterConfig {
    std::string appId;
    double daysUntilPrompt = 3.0;
    double daysBeforeReminding = 7.0;
    int32_t usesUntilPrompt = 5;
    int32_t usesBeforeReminding = 10;
    bool debug = false;
};

// The game's values: the store identifier of the build, two days and six
// uses before the first prompt, two days and one use before a reminder.
void getAppRaterConfig(AppRaterConfig& out);
