/*
 * Keeps a recording configuration, throwing from the constructor if it is unsupported.
 */
#include "engine/audio/AudioInputImpl.h"

namespace audio {

AudioInputImpl::AudioInputImpl(const AudioConfiguration& configuration) : m_configuration(configuration) {
    checkConfiguration(configuration, "AudioInput");
}

}  // namespace audio
