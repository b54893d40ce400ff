/*
 * Opens loopback devices and records each under a lock, so that other code can fetch them and pull
 * their sound with render.
 */
#include "engine/audio/LoopbackDeviceFactory.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/alext.h>

namespace audio {

ALCdevice* LoopbackDeviceFactory::openDevice(const AudioConfiguration&) {
    ALCdevice* device = alcLoopbackOpenDeviceSOFT(nullptr);
    if (device) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_devices.push_back(device);
    }
    return device;
}

std::vector<ALCint> LoopbackDeviceFactory::getContextAttributes(const AudioConfiguration& c) {
    // Pairs of attribute and value, closed by the 0. Any channel count but 1 asks for stereo, any
    // depth but 8 for 16-bit.
    return {ALC_FORMAT_CHANNELS_SOFT,
            c.channels == 1 ? ALC_MONO_SOFT : ALC_STEREO_SOFT,
            ALC_FORMAT_TYPE_SOFT,
            c.bitsPerSample == 8 ? ALC_UNSIGNED_BYTE_SOFT : ALC_SHORT_SOFT,
            ALC_FREQUENCY,
            c.samplesPerSecond,
            0};
}

std::vector<ALCdevice*> LoopbackDeviceFactory::getDevices() {
    // The caller gets a copy, which it can walk while openDevice adds to the list.
    std::lock_guard<std::mutex> guard(m_lock);
    return m_devices;
}

void LoopbackDeviceFactory::render(ALCdevice* device, void* buffer, int frames) {
    alcRenderSamplesSOFT(device, buffer, frames);
}

}  // namespace audio
