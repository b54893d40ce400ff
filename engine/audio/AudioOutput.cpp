/*
 * Both constructors build the AudioOutputImpl behind the output, passing a null factory when the
 * caller gives none.
 */
#include "engine/audio/AudioOutput.h"

namespace audio {

AudioOutput::AudioOutput(const AudioConfiguration& configuration)
    : m_impl(new AudioOutputImpl(configuration, nullptr)) {}

AudioOutput::AudioOutput(const AudioConfiguration& configuration, const lang::Ptr<AudioDeviceFactory>& factory)
    : m_impl(new AudioOutputImpl(configuration, factory)) {}

}  // namespace audio
