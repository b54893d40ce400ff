#pragma once

#include <cstdint>
#include <string>

namespace channel {

// The channel's few interface sounds, through whatever plays them for the
// game. Main thread only.
class HalvernChannelAudioEngine {
public:
    virtual ~HalvernChannelAudioEngine() {}

    // path: relative to the game's resources; name: how it is played later.
    virtual void loadSound(const std::string& path, const std::string& name) = 0;
    virtual void unloadSound(const std::string& name) = 0;
    // The playing instance, or -1 when no sound has that name.
    virtual int32_t playSound(const std::string& name) = 0;
};

}  // namespace channel
