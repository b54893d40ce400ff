// Mixing eight voices for 10 s of 44.1 kHz stereo 16-bit sound, in the output's 8192-byte blocks:
// our mixer (fixed-point gains, one 32-bit accumulator, one saturation per sample, each voice
// read from its clip) against SDL_MixAudioFormat adding the same PCM buffers into the block one
// voice at a time (saturating at every add). Same buffers, same volume (0.8, 102/128 for SDL).
#include <SDL.h>
#include <benchmark/benchmark.h>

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

void BM_AudioMixer(benchmark::State& state) {
    std::vector<lang::Ptr<audio::AudioClip>> clips;
    for (const auto& v : voices())
        clips.emplace_back(new audio::AudioClip(v.data(), kBytes, audio::AudioConfiguration(2, 16, kRate)));
    audio::AudioMixer mixer;
    mixer.enable();
    const audio::AudioConfiguration out(2, 16, kRate);
    std::vector<int16_t> block(kBlock / 2);
    for (auto _ : state) {
        for (int k = 0; k < kVoices; ++k) mixer.play(clips[size_t(k)], 0.8f, false, k);
        for (int done = 0; done < kBytes; done += kBlock) {
            mixer.mix16(out, block.data(), kBlock);
            benchmark::DoNotOptimize(block.data());
        }
        mixer.stopAll();
        mixer.mix16(out, block.data(), kBlock);
    }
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

}  // namespace
