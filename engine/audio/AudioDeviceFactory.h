#pragma once

#include <AL/alc.h>
#include <vector>

#include "engine/audio/AudioConfiguration.h"
#include "engine/lang/Object.h"

namespace audio {

// Opens the OpenAL device of an output. The default opens the system's default playback device;
// a loopback factory lets tests render an output's mix themselves (ALC_SOFT_loopback).
class AudioDeviceFactory : public lang::Object {
public:
    // The device for an output of the configuration, or null when none can be opened.
    virtual ALCdevice* openDevice(const AudioConfiguration& configuration);
    // Attributes for alcCreateContext (zero-terminated), or empty for none.
    virtual std::vector<ALCint> getContextAttributes(const AudioConfiguration& configuration);
};

}  // namespace audio
