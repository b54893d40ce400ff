#pragma once

#include <cstdint>
#include <string>

namespace channel {

// How the channel view was opened; one copy lives in the channel
// configuration and every part reads it from there.
struct ChannelViewOptions {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;   // also "sw" of the device query
    int32_t height = 0;  // also "sh" of the device query
    int32_t timeoutSeconds = 0;
    std::string locale;      // "" : the device's preferred language
    std::string imagesPath;  // the channel's own images
    std::string entryPoint;  // how the channel was entered (analytics)
    std::string opening;     // the view the front page opens first; "" : none
};

}  // namespace channel
