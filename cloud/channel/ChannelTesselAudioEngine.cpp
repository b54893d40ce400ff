/*
 * Forwards the channel's sound calls to the game's resource manager; the name given to loadSound
 * is the key for playSound and unloadSound, and the path matters only on loading.
 */
#include "cloud/channel/ChannelTesselAudioEngine.h"

#include "engine/game/Resources.h"

namespace channel {

ChannelTesselAudioEngine::ChannelTesselAudioEngine(game::Resources* resources) : m_resources(resources) {}

void ChannelTesselAudioEngine::loadSound(const std::string& path, const std::string& name) {
    m_resources->createAudio(path, name, true);
}

void ChannelTesselAudioEngine::unloadSound(const std::string& name) {
    m_resources->releaseAudio(name);
}

int32_t ChannelTesselAudioEngine::playSound(const std::string& name) {
    return m_resources->playAudio(name, 1.0f, false, 0);
}

}  // namespace channel
