#pragma once

#include <cstdint>
#include <vector>

struct SRC_STATE_tag;

namespace audio {

struct AudioClipInstance;

// Converts one playing instance's PCM from its clip's rate to its output's (libsamplerate's
// fastest band-limited converter), keeping what the converter holds from block to block. Made and
// used on the output thread only.
class Resampler {
public:
    // Whether the converter can bridge the two rates (at most 256 times apart).
    static bool canConvert(int fromRate, int toRate);

    // Throws lang::Exception "Cannot resample ..." when the library refuses.
    Resampler(int channels, int fromRate, int toRate);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Fills out with up to frames frames of 16-bit samples of the clip's channels at the output's
    // rate, reading the instance's clip (bits per sample clipBits) as the converter needs it.
    // Fewer frames than asked only once the clip has ended and the converter is drained. A read
    // that throws propagates.
    int process(AudioClipInstance& instance, int clipBits, int16_t* out, int frames);

    int getFromRate() const { return m_fromRate; }
    int getToRate() const { return m_toRate; }

private:
    // Reads and converts to float the clip PCM for about frames output frames; false at the end.
    bool refill(AudioClipInstance& instance, int clipBits, int frames);

    SRC_STATE_tag* m_state = nullptr;
    int m_channels;
    int m_fromRate;
    int m_toRate;
    double m_ratio;
    std::vector<uint8_t> m_raw;
    std::vector<float> m_in;
    std::vector<float> m_out;
    int m_inFrames = 0;
    int m_inOffset = 0;
    bool m_ended = false;
};

}  // namespace audio
