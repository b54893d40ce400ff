#pragma once

#include <AL/alc.h>
#include <mutex>
#include <vector>

#include "engine/audio/AudioDeviceFactory.h"

namespace audio {

// Opens OpenAL Soft loopback devices: nothing plays on its own; render() mixes the next frames of
// a device into a buffer, as a sound card would consume them. The output format is the
// configuration's (16-bit, or 8-bit unsigned, mono or stereo, at its rate).
class LoopbackDeviceFactory : public AudioDeviceFactory {
public:
    ALCdevice* openDevice(const AudioConfiguration& configuration) override;
    std::vector<ALCint> getContextAttributes(const AudioConfiguration& configuration) override;

    // The devices opened so far, in opening order.
    std::vector<ALCdevice*> getDevices();
    // Renders frames sample frames of device into buffer (frames × channels × bytes per sample).
    static void render(ALCdevice* device, void* buffer, int frames);

private:
    std::mutex m_lock;
    std::vector<ALCdevice*> m_devices;
};

}  // namespace audio
