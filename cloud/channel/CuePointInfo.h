#pragma once

#include <string>

namespace channel {

// A named point of a video: a quartile, an ad break.
struct CuePointInfo {
    std::string name;
    std::string type;
    float time = 0.0f;  // seconds into the video
};

}  // namespace channel
