// Mixing eight voices for 10 s of 44.1 kHz stereo 16-bit sound, in the output's 8192-byte blocks:
// our mixer (fixed-point gains, one 32-bit accumulator, one saturation per sample, each voice
// read from its clip) against SDL_MixAudioFormat adding the same PCM buffers into the block one
// voice at a time (saturating at every add). Same buffers, same volume (0.8, 102/128 for SDL).
//
// Resampling: eight voices of the game's own kind (22,050 Hz mono) for 10 s of the game's output
// (44.1 kHz stereo), our mixer resampling each voice with libsamplerate and mixing it, against
// libsamplerate alone converting the same eight voices in the same blocks (its own conversions
// from and to 16 bits included, nothing mixed).
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"

namespace {

constexpr int kVoices = 8;
constexpr int kRate = 44100;
constexpr int kSeconds = 10;
constexpr int kBlock = 8192;
constexpr int kBytes = kRate * kSeconds * 4;

const std::vector<std::vector<int16_t>>& voices() {
    static std::vector<std::vector<int16_t>> v = [] {
        std::vector<std::vector<int16_t>> all(kVoices);
        for (int k = 0; k < kVoices; ++k) {
            all[k].resize(size_t(kBytes / 2));
            const double f = 110.0 * (k + 1);
            for (size_t i = 0; i < all[k].size() / 2; ++i) {
                const int16_t s = int16_t(std::lround(12000.0 * std::sin(2 * M_PI * f * double(i) / kRate)));
                all[k][2 * i] = s;
                all[k][2 * i + 1] = int16_t(-s);
            }
        }
        return all;
    }();
    return v;
}

// Each iteration plays every clip once, one a track at volume 0.8, and mixes 10 s of the 44.1 kHz
// stereo output in its 8192-byte blocks.
void mixTenSeconds(benchmark::State& state, const std::vector<lang::Ptr<audio::AudioClip>>& clips) {
    audio::AudioMixer mixer;
    mixer.enable();
    const audio::AudioConfiguration out(2, 16, kRate);
    std::vector<int16_t> block(kBlock / 2);
    for (auto _ : state) {
        for (size_t k = 0; k < clips.size(); ++k) mixer.play(clips[k], 0.8f, false, int(k));
        for (int done = 0; done < kBytes; done += kBlock) {
            mixer.mix16(out, block.data(), kBlock);
            benchmark::DoNotOptimize(block.data());
        }
        mixer.stopAll();
        mixer.mix16(out, block.data(), kBlock);
    }
}

void BM_AudioMixer(benchmark::State& state) {
    std::vector<lang::Ptr<audio::AudioClip>> clips;
    for (const auto& v : voices())
        clips.emplace_back(new audio::AudioClip(v.data(), kBytes, audio::AudioConfiguration(2, 16, kRate)));
    mixTenSeconds(state, clips);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes * kVoices);
}
BENCHMARK(BM_AudioMixer)->Unit(benchmark::kMillisecond);

void BM_SDL_MixAudioFormat(benchmark::State& state) {
    const auto& v = voices();
    std::vector<Uint8> block(kBlock);
    for (auto _ : state) {
        for (int done = 0; done < kBytes; done += kBlock) {
            const Uint32 len = Uint32(std::min(kBlock, kBytes - done));
            std::fill(block.begin(), block.end(), 0);
            for (int k = 0; k < kVoices; ++k)
                SDL_MixAudioFormat(block.data(), reinterpret_cast<const Uint8*>(v[size_t(k)].data()) + done, AUDIO_S16SYS,
                                   len, 102);
            benchmark::DoNotOptimize(block.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes * kVoices);
}
BENCHMARK(BM_SDL_MixAudioFormat)->Unit(benchmark::kMillisecond);

constexpr int kGameRate = 22050;
constexpr int kBlockFrames = kBlock / 4;
constexpr int kOutFrames = kRate * kSeconds;

const std::vector<std::vector<int16_t>>& gameVoices() {
    static std::vector<std::vector<int16_t>> v = [] {
        std::vector<std::vector<int16_t>> all(kVoices);
        for (int k = 0; k < kVoices; ++k) {
            all[k].resize(size_t(kGameRate * kSeconds));
            const double f = 110.0 * (k + 1);
            for (size_t i = 0; i < all[k].size(); ++i)
                all[k][i] = int16_t(std::lround(12000.0 * std::sin(2 * M_PI * f * double(i) / kGameRate)));
        }
        return all;
    }();
    return v;
}

void BM_AudioMixerResampling(benchmark::State& state) {
    std::vector<lang::Ptr<audio::AudioClip>> clips;
    for (const auto& v : gameVoices())
        clips.emplace_back(new audio::AudioClip(v.data(), int(v.size() * 2), audio::AudioConfiguration(1, 16, kGameRate)));
    mixTenSeconds(state, clips);
    state.SetItemsProcessed(int64_t(state.iterations()) * kOutFrames * kVoices);
}
BENCHMARK(BM_AudioMixerResampling)->Unit(benchmark::kMillisecond);

void BM_libsamplerate(benchmark::State& state) {
    const auto& v = gameVoices();
    // Each converter keeps the input it has not taken yet.
    std::vector<std::vector<float>> in(kVoices, std::vector<float>(static_cast<size_t>(kBlockFrames)));
    std::vector<float> converted(static_cast<size_t>(kBlockFrames));
    std::vector<int16_t> block(static_cast<size_t>(kBlockFrames));
    for (auto _ : state) {
        std::vector<SRC_STATE*> converters;
        for (int k = 0; k < kVoices; ++k) {
            int error = 0;
            converters.push_back(src_new(SRC_SINC_FASTEST, 1, &error));
        }
        std::vector<long> read(kVoices, 0), pending(kVoices, 0), offset(kVoices, 0);
        for (int done = 0; done < kOutFrames; done += kBlockFrames) {
            for (int k = 0; k < kVoices; ++k) {
                long produced = 0;
                while (produced < kBlockFrames) {
                    if (pending[size_t(k)] == 0 && read[size_t(k)] < long(v[size_t(k)].size())) {
                        const long n = std::min<long>(kBlockFrames / 2 + 8, long(v[size_t(k)].size()) - read[size_t(k)]);
                        src_short_to_float_array(v[size_t(k)].data() + read[size_t(k)], in[size_t(k)].data(), int(n));
                        read[size_t(k)] += n;
                        pending[size_t(k)] = n;
                        offset[size_t(k)] = 0;
                    }
                    SRC_DATA d{};
                    d.data_in = in[size_t(k)].data() + offset[size_t(k)];
                    d.input_frames = pending[size_t(k)];
                    d.data_out = converted.data() + produced;
                    d.output_frames = kBlockFrames - produced;
                    d.end_of_input = read[size_t(k)] == long(v[size_t(k)].size());
                    d.src_ratio = double(kRate) / kGameRate;
                    src_process(converters[size_t(k)], &d);
                    offset[size_t(k)] += d.input_frames_used;
                    pending[size_t(k)] -= d.input_frames_used;
                    produced += d.output_frames_gen;
                    if (d.input_frames_used == 0 && d.output_frames_gen == 0) break;
                }
                src_float_to_short_array(converted.data(), block.data(), int(produced));
                benchmark::DoNotOptimize(block.data());
            }
        }
        for (SRC_STATE* c : converters) src_delete(c);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kOutFrames * kVoices);
}
BENCHMARK(BM_libsamplerate)->Unit(benchmark::kMillisecond);

}  // namespace
