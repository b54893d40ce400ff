/*
 * Supplies the default device hooks: a null name selects the default device, and the empty list
 * requests no context attributes.
 */
#include "engine/audio/AudioDeviceFactory.h"

namespace audio {

ALCdevice* AudioDeviceFactory::openDevice(const AudioConfiguration&) {
    return alcOpenDevice(nullptr);
}

std::vector<ALCint> AudioDeviceFactory::getContextAttributes(const AudioConfiguration&) {
    return {};
}

}  // namespace audio
