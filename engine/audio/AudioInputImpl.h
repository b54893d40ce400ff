#pragma once

#include "engine/audio/AudioConfiguration.h"
#include "engine/lang/Object.h"

namespace audio {

// The recording side: it only validates its configuration; nothing is recorded.
class AudioInputImpl : public lang::Object {
public:
    // Throws lang::Exception "Unsupported count of channels while creating AudioInput" (bits per
    // sample, samples per second).
    explicit AudioInputImpl(const AudioConfiguration& configuration);

    const AudioConfiguration& getConfiguration() const { return m_configuration; }

private:
    AudioConfiguration m_configuration;
};

}  // namespace audio
