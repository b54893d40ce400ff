/*
 * Works by demand: process asks the converter for output frames, and when the float input in m_in
 * is used up refill reads another stretch of the clip. Input the converter has not taken stays in
 * m_in, tracked by m_inOffset and m_inFrames, for the next pass or the next call. Once m_ended is
 * set it stays set, and the clip is not read again.
 */
#include "engine/audio/Resampler.h"

#include <algorithm>
#include <cmath>
#include <samplerate.h>

#include "engine/audio/AudioClipInstance.h"
#include "engine/lang/Exception.h"

namespace audio {

namespace {

// The most clip frames read at once, so that a large ratio never asks for large buffers.
constexpr int kMaxReadFrames = 8192;

}  // namespace

bool Resampler::canConvert(int fromRate, int toRate) {
    return fromRate > 0 && toRate > 0 && src_is_valid_ratio(double(toRate) / double(fromRate));
}

Resampler::Resampler(int channels, int fromRate, int toRate)
    : m_channels(channels), m_fromRate(fromRate), m_toRate(toRate), m_ratio(double(toRate) / double(fromRate)) {
    int error = 0;
    // When these checks fail src_new is not called, so error stays 0 and the message below falls
    // back to its own text.
    if (canConvert(fromRate, toRate) && channels > 0) m_state = src_new(SRC_SINC_FASTEST, channels, &error);
    if (!m_state)
        throw lang::Exception(lang::Format("Cannot resample {0} channels from {1} Hz to {2} Hz: {3}", channels, fromRate,
                                           toRate, error ? src_strerror(error) : "rates too far apart"));
}

Resampler::~Resampler() {
    src_delete(m_state);
}

bool Resampler::refill(AudioClipInstance& instance, int clipBits, int frames) {
    const int blockAlign = m_channels * (clipBits / 8);
    // 512 output frames at ratio 2 ask for 256 + 8 = 264 clip frames. The floor of 64 avoids tiny
    // reads near the end of a block.
    const int want = std::clamp(int(std::ceil(frames / m_ratio)) + 8, 64, kMaxReadFrames);
    m_raw.resize(size_t(want * blockAlign));
    const int got = instance.isFinished() ? 0 : instance.read(m_raw.data(), int(m_raw.size())) / blockAlign;
    if (got <= 0) return false;
    m_in.resize(size_t(got * m_channels));
    if (clipBits == 16) {
        src_short_to_float_array(reinterpret_cast<const short*>(m_raw.data()), m_in.data(), got * m_channels);
    } else {
        // Unsigned 8-bit samples are centred on 128: 0 becomes -1.0, 128 becomes 0 and 255 becomes
        // 127/128.
        for (int i = 0; i < got * m_channels; ++i) m_in[size_t(i)] = float(int(m_raw[size_t(i)]) - 128) / 128.0f;
    }
    m_inFrames = got;
    m_inOffset = 0;
    return true;
}

int Resampler::process(AudioClipInstance& instance, int clipBits, int16_t* out, int frames) {
    m_out.resize(size_t(frames * m_channels));
    int produced = 0;
    while (produced < frames) {
        // Reads more just when the last input is used up, as refill overwrites m_in from its
        // start.
        if (m_inFrames == 0 && !m_ended && !refill(instance, clipBits, frames - produced)) m_ended = true;
        SRC_DATA d{};
        d.data_in = m_in.data() + size_t(m_inOffset * m_channels);
        d.input_frames = m_inFrames;
        d.data_out = m_out.data() + size_t(produced * m_channels);
        d.output_frames = frames - produced;
        // Once the clip has ended what is left goes in as the last input, and the converter's
        // own delay line drains.
        d.end_of_input = m_ended ? 1 : 0;
        d.src_ratio = m_ratio;
        const int error = src_process(m_state, &d);
        if (error) throw lang::Exception(lang::Format("Resampling failed: {0}", src_strerror(error)));
        // The converter may take fewer frames than it was offered; the rest is offered again on
        // the next pass.
        m_inOffset += int(d.input_frames_used);
        m_inFrames -= int(d.input_frames_used);
        produced += int(d.output_frames_gen);
        // Nothing taken and nothing given: drained (or, should the library stall, never a spin).
        if (d.input_frames_used == 0 && d.output_frames_gen == 0) break;
    }
    src_float_to_short_array(m_out.data(), out, produced * m_channels);
    return produced;
}

}  // namespace audio
