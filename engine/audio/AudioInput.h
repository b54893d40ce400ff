#pragma once

#include "engine/audio/AudioConfiguration.h"
#include "engine/audio/AudioInputImpl.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace audio {

// The facade for recording; it validates its configuration and otherwise does nothing.
class AudioInput : public lang::Object {
public:
    explicit AudioInput(const AudioConfiguration& configuration) : m_impl(new AudioInputImpl(configuration)) {}

    // Records nothing; true.
    bool startInput() { return true; }
    void stopInput() {}

private:
    lang::Ptr<AudioInputImpl> m_impl;
};

}  // namespace audio
