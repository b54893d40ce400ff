#pragma once

#include <cstdint>

namespace audio {

// The PCM format of an output, an input or a raw clip.
struct AudioConfiguration {
    int32_t channels = 2;
    int32_t bitsPerSample = 16;
    int32_t samplesPerSecond = 44100;

    AudioConfiguration() = default;
    AudioConfiguration(int32_t channels_, int32_t bitsPerSample_, int32_t samplesPerSecond_)
        : channels(channels_), bitsPerSample(bitsPerSample_), samplesPerSecond(samplesPerSecond_) {}

    // Bytes of one sample frame (all channels).
    int32_t getBlockAlign() const { return channels * bitsPerSample / 8; }

    bool operator==(const AudioConfiguration& o) const {
        return channels == o.channels && bitsPerSample == o.bitsPerSample && samplesPerSecond == o.samplesPerSecond;
    }
};

// Throws lang::Exception "Unsupported count of channels while creating {owner}" (then bits per
// sample, then samples per second) unless the configuration is one an output or input takes:
// 1 or 2 channels, 8 or 16 bits, and one of the twelve standard rates from 8000 to 96000 Hz.
void checkConfiguration(const AudioConfiguration& configuration, const char* owner);

// Whether samplesPerSecond is one of the twelve rates checkConfiguration accepts.
bool isSupportedSampleRate(int32_t samplesPerSecond);

}  // namespace audio
