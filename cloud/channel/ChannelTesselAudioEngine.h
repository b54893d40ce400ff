#pragma once

#include "cloud/channel/HalvernChannelAudioEngine.h"
#include "engine/lang/Object.h"

namespace game {
class Resources;
}

namespace channel {

// The channel's sounds as clips of the game's resource manager, streamed
// from their files while they play. Failures of the resource manager (a file
// that cannot be read, no audio output) reach the caller. Main thread only.
class ChannelTesselAudioEngine : public HalvernChannelAudioEngine, public lang::Object {
public:
    // resources: not owned; the game keeps it beyond the channel.
    explicit ChannelTesselAudioEngine(game::Resources* resources);

    void loadSound(const std::string& path, const std::string& name) override;
    void unloadSound(const std::string& name) override;
    int32_t playSound(const std::string& name) override;

private:
    game::Resources* m_resources;
};

}  // namespace channel
