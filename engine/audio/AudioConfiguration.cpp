/*
 * Validates PCM formats against fixed sets of values and reports the first mismatch by exception,
 * naming the owner passed in.
 */
#include "engine/audio/AudioConfiguration.h"

#include <string>

#include "engine/lang/Exception.h"

namespace audio {

bool isSupportedSampleRate(int32_t rate) {
    static const int32_t kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 64000, 88200, 96000};
    for (int32_t r : kRates)
        if (r == rate) return true;
    return false;
}

// The order of the checks decides the message: 3 channels at 7000 Hz is reported as a channel
// error, since the rate is never reached.
void checkConfiguration(const AudioConfiguration& c, const char* owner) {
    const std::string who(owner);
    if (c.channels != 1 && c.channels != 2)
        throw lang::Exception(lang::Format("Unsupported count of channels while creating " + who));
    if (c.bitsPerSample != 8 && c.bitsPerSample != 16)
        throw lang::Exception(lang::Format("Unsupported bits per sample while creating " + who));
    if (!isSupportedSampleRate(c.samplesPerSecond))
        throw lang::Exception(lang::Format("Unsupported samples per second while creating " + who));
}

}  // namespace audio
