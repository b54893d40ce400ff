/*
 * Checks the sample arithmetic and the life of instances in AudioMixer by calling its mix
 * functions directly, with no device or output thread. Small clips built in memory go to play(),
 * which answers with an id or -1; blocks are then pulled with mix16 or mix8 and mostly compared
 * sample by sample. Playback advances only through those mix calls, so the tests can tell effects
 * that show at once, such as a stop, from those that need a block, such as a clip running out or
 * failing. A mixer refuses clips until it is enabled, so every mixer that has to play is enabled
 * first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "AudioFixtures.h"
#include "testing/LogCapture.h"
#include "testing/WavWriter.h"
#include "engine/audio/AudioMixer.h"
#include "engine/io/IOException.h"
#include "engine/lang/Exception.h"

namespace {

using Samples = std::vector<int>;

// Makes a 44100 Hz clip of interleaved samples. The clip takes its length in bytes, hence twice
// the sample count.
lang::Ptr<audio::AudioClip> clip16(const std::vector<int16_t>& samples, int channels) {
    return lang::Ptr<audio::AudioClip>(new audio::AudioClip(samples.data(), int(samples.size() * 2),
                                                            audio::AudioConfiguration(channels, 16, 44100)));
}

// The 8-bit counterpart of clip16: samples are unsigned with silence at 128, and bytes and samples
// count the same.
lang::Ptr<audio::AudioClip> clip8(const std::vector<uint8_t>& bytes, int channels) {
    return lang::Ptr<audio::AudioClip>(
        new audio::AudioClip(bytes.data(), int(bytes.size()), audio::AudioConfiguration(channels, 8, 44100)));
}

// Pulls one block of samples values, counted over all channels: 4 on a stereo output are two
// frames. The result is widened to int so that 16-bit and 8-bit blocks compare against the same
// Samples type.
Samples mix16(audio::AudioMixer& m, int channels, int samples) {
    // The block starts as 0x5555, not zero, so a mixer that left part of it unwritten would fail
    // the tests that expect silence there.
    std::vector<int16_t> out(size_t(samples), 0x5555);
    m.mix16(audio::AudioConfiguration(channels, 16, 44100), out.data(), samples * 2);
    return Samples(out.begin(), out.end());
}

Samples mix8(audio::AudioMixer& m, int channels, int samples) {
    // 0x55 is 85, which differs from the 8-bit silence of 128, so unwritten bytes show up here
    // too.
    std::vector<uint8_t> out(size_t(samples), 0x55);
    m.mix8(audio::AudioConfiguration(channels, 8, 44100), out.data(), samples);
    return Samples(out.begin(), out.end());
}

// Stands for a clip whose decoding fails: every read throws.
class ThrowingClip : public audio::AudioClip {
public:
    int read(void*, int, audio::AudioClipCursor&) override {
        throw io::IOException(lang::Format("OggDecoder::read_packet() ogg_page_serialno() stream not found 5"));
    }
    // The format equals that of the mono block the test mixes, so the instance gets as far as
    // read() and is not turned away for its format or rate.
    int getChannels() override { return 1; }
    int getBitsPerSample() override { return 16; }
    int getSamplesPerSecond() override { return 44100; }
};

struct AudioMixerTest : ::testing::Test {
    // A disabled mixer answers play() with -1, so the fixture's one is enabled up front. Tests
    // that make further mixers enable those themselves.
    AudioMixerTest() { mixer.enable(); }
    audio::AudioMixer mixer;
};

}  // namespace

// One instance on a 16-bit output: the gain is volume × 4096, truncated; products shift by 12.
TEST_F(AudioMixerTest, GoldenBlocks16) {
    struct Case {
        const char* name;
        std::vector<int16_t> clip;
        int clipChannels, outChannels;
        // Worked cases: 0.3 × 4096 = 1228.8 becomes 1228, and 1000 × 1228 >> 12 is 299, while
        // -1000 gives -300 because the shift rounds down. 0.0002 × 4096 = 0.8 becomes a gain of 0,
        // which is silence.
        float volume;
        // Its length sets how many samples are mixed. Where it exceeds what the clip yields, the
        // extra zeros check that the rest of the block is silent. In "stereo to mono" each channel
        // is halved before the sum: 1001 and 3 give 500 + 1 = 501, not 502, and -1 and -1 give -2.
        Samples expected;
    } cases[] = {
        {"unity", {1000, -1000, 32767, -32768}, 1, 1, 1.0f, {1000, -1000, 32767, -32768}},
        {"half", {1000, -1000, 32767, -32768}, 1, 1, 0.5f, {500, -500, 16383, -16384}},
        {"gain truncated to 1228", {1000, -1000}, 1, 1, 0.3f, {299, -300, 0, 0}},
        {"mono to stereo", {1000, -3}, 1, 2, 1.0f, {1000, 1000, -3, -3}},
        {"mono to stereo, arithmetic shift", {-3, 7}, 1, 2, 0.5f, {-2, -2, 3, 3}},
        {"stereo to mono", {1001, 3, -1, -1}, 2, 1, 1.0f, {501, -2, 0, 0}},
        {"silent below a gain of 1", {30000, -30000}, 1, 1, 0.0002f, {0, 0}},
        {"huge volumes are capped at 16", {1000, 10000, -10000}, 1, 1, 1e9f, {16000, 32767, -32768}},
        {"NaN volume is silent", {1000, 10000}, 1, 1, std::numeric_limits<float>::quiet_NaN(), {0, 0}},
        {"negative volume is silent", {1000}, 1, 1, -2.0f, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh mixer for each case keeps an instance that has not ended yet out of the next
        // case's block.
        audio::AudioMixer m;
        m.enable();
        ASSERT_GE(m.play(clip16(c.clip, c.clipChannels), c.volume, false, 0), 0);
        EXPECT_EQ(mix16(m, c.outChannels, int(c.expected.size())), c.expected);
    }
}

TEST_F(AudioMixerTest, GoldenBlocks8) {
    struct Case {
        const char* name;
        std::vector<uint8_t> clip;
        int clipChannels, outChannels;
        float volume;
        // The gain works on the distance from 128: at half volume 255 is 127 above it, which
        // becomes 63 and so 191, and 0 becomes -64 and so 64. The stereo frame 200, 100 is 72 and
        // -28 from the centre, halved to 36 - 14 = 22, so 150; the 128 after it is silence past
        // the clip's end.
        Samples expected;
    } cases[] = {
        {"centre stays centre", {128, 128, 128}, 1, 2, 1.0f, {128, 128, 128, 128, 128, 128}},
        {"mono to stereo", {128, 255, 0}, 1, 2, 1.0f, {128, 128, 255, 255, 0, 0}},
        {"half", {255, 0}, 1, 1, 0.5f, {191, 64}},
        {"stereo to mono", {200, 100}, 2, 1, 1.0f, {150, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        audio::AudioMixer m;
        m.enable();
        ASSERT_GE(m.play(clip8(c.clip, c.clipChannels), c.volume, false, 0), 0);
        EXPECT_EQ(mix8(m, c.outChannels, int(c.expected.size())), c.expected);
    }
}

// Clips of the other bit depth are converted instead of never playing.
TEST_F(AudioMixerTest, ConvertsBetweenEightAndSixteenBits) {
    // Widening takes off 128 and multiplies by 256: 255 becomes 127 × 256 = 32512, so full scale
    // upwards stops short of 32767, while 0 reaches -32768.
    mixer.play(clip8({255, 0, 128}, 1), 1.0f, false, 0);
    EXPECT_EQ(mix16(mixer, 1, 3), (Samples{32512, -32768, 0}));
    audio::AudioMixer eight;
    eight.enable();
    // Narrowing keeps the high byte and adds 128: 256 becomes 1 + 128 = 129.
    eight.play(clip16({32767, -32768, 256}, 1), 1.0f, false, 0);
    EXPECT_EQ(mix8(eight, 1, 3), (Samples{255, 0, 129}));
}

// What no output can take ends at the first block with a warning, and stops counting.
TEST_F(AudioMixerTest, UnplayableClipsEndWithAWarning) {
    // The warnings come while a block is mixed, so the capture has to exist before mix16 is
    // called.
    testing_support::LogCapture log;
    std::vector<uint8_t> bytes(30, 1);
    lang::Ptr<audio::AudioClip> wide(
        new audio::AudioClip(bytes.data(), 30, audio::AudioConfiguration(1, 24, 44100)));
    lang::Ptr<audio::AudioClip> surround(
        new audio::AudioClip(bytes.data(), 30, audio::AudioConfiguration(6, 16, 44100)));
    // With room for just two instances, the refused third play shows that unplayable clips are
    // accepted and hold their places until a block is mixed.
    mixer.setTrackLimit(0, 2);
    const int a = mixer.play(wide, 1.0f, true, 0);
    const int b = mixer.play(surround, 1.0f, true, 0);
    EXPECT_EQ(mixer.play(wide, 1.0f, true, 0), -1);
    EXPECT_EQ(mix16(mixer, 2, 4), (Samples{0, 0, 0, 0}));
    EXPECT_FALSE(mixer.isPlaying(a));
    EXPECT_FALSE(mixer.isPlaying(b));
    EXPECT_EQ(mixer.getPlayingCount(0), 0);
    EXPECT_TRUE(log.contains("Audio", lang::log::LEVEL_WARNING, "AudioMixer: a clip of 1 channels and 24 bits cannot play"));
    EXPECT_TRUE(log.contains("a clip of 6 channels and 16 bits"));
}

// The sum of all instances is clamped to the output's range instead of wrapping: 30000 + 30000 =
// 60000 gives 32767.
TEST_F(AudioMixerTest, SumsSaturate) {
    lang::Ptr<audio::AudioClip> loud = clip16({30000, -30000, 20000}, 1);
    mixer.play(loud, 1.0f, false, 0);
    mixer.play(loud, 1.0f, false, 1);
    EXPECT_EQ(mix16(mixer, 1, 3), (Samples{32767, -32768, 32767}));
    // Many instances at the capped gain never overflow the accumulator.
    audio::AudioMixer crowd;
    crowd.enable();
    lang::Ptr<audio::AudioClip> full = clip16({-32768, 32767}, 1);
    // At the cap of 16 the 5000 instances would add up to 5000 × 16 × 32768, about 2.6 billion,
    // which is more than a signed 32-bit sum can hold. A wrapped sum would come out with the wrong
    // sign.
    for (int i = 0; i < 5000; ++i) crowd.play(full, 1e9f, false, i % 8);
    EXPECT_EQ(mix16(crowd, 1, 2), (Samples{-32768, 32767}));
}

// Track volumes are kept within 0 to 1, and NaN reads back as 0.
TEST_F(AudioMixerTest, TrackVolumesAreClampedAndApplied) {
    mixer.setTrackVolume(1.5f, 2);
    EXPECT_EQ(mixer.getTrackVolume(2), 1.0f);
    mixer.setTrackVolume(-1.0f, 2);
    EXPECT_EQ(mixer.getTrackVolume(2), 0.0f);
    mixer.setTrackVolume(std::numeric_limits<float>::quiet_NaN(), 2);
    EXPECT_EQ(mixer.getTrackVolume(2), 0.0f);
    mixer.setTrackVolume(0.25f, 1);
    mixer.play(clip16({4000}, 1), 1.0f, false, 1);
    // Track 2 stands at 0 by now and adds nothing, so the block holds only track 1's 4000 × 0.25 =
    // 1000.
    mixer.play(clip16({4000}, 1), 1.0f, false, 2);
    EXPECT_EQ(mix16(mixer, 1, 1), (Samples{1000}));
}

TEST_F(AudioMixerTest, TracksAreChecked) {
    const struct {
        int track;
        const char* message;
    } cases[] = {{8, "Track 8 out of bounds! Range [0-7]"}, {-1, "Track -1 out of bounds! Range [0-7]"}};
    lang::Ptr<audio::AudioClip> c = clip16({1}, 1);
    for (const auto& k : cases) {
        // Each pass tries one of the five calls that take a track number; reaching ADD_FAILURE
        // means that the call did not throw.
        for (int op = 0; op < 5; ++op) {
            try {
                switch (op) {
                    case 0: mixer.play(c, 1.0f, false, k.track); break;
                    case 1: mixer.getPlayingCount(k.track); break;
                    case 2: mixer.setTrackVolume(0.5f, k.track); break;
                    case 3: mixer.setTrackLimit(k.track, 1); break;
                    case 4: mixer.getTrackVolume(k.track); break;
                }
                ADD_FAILURE() << "operation " << op << " took track " << k.track;
            } catch (const lang::Exception& e) {
                EXPECT_EQ(std::string(e.what()), k.message);
            }
        }
    }
    // The refused plays used up no id.
    EXPECT_EQ(mixer.getNextId(), 0);
}

// A limit caps the instances of one track that have not ended: 0 refuses every play and a negative
// limit allows any number.
TEST_F(AudioMixerTest, LimitsCountUnfinishedInstances) {
    lang::Ptr<audio::AudioClip> c = clip16(std::vector<int16_t>(100, 1), 1);
    mixer.setTrackLimit(3, 2);
    EXPECT_GE(mixer.play(c, 1.0f, false, 3), 0);
    const int second = mixer.play(c, 1.0f, false, 3);
    EXPECT_GE(second, 0);
    EXPECT_EQ(mixer.play(c, 1.0f, false, 3), -1);
    EXPECT_EQ(mixer.getPlayingCount(3), 2);
    // A stop frees its place at once: the next play succeeds though no block was mixed in between.
    mixer.stop(second);
    EXPECT_GE(mixer.play(c, 1.0f, false, 3), 0);
    mixer.setTrackLimit(4, 0);
    EXPECT_EQ(mixer.play(c, 1.0f, false, 4), -1);
    mixer.setTrackLimit(5, -1);
    for (int i = 0; i < 50; ++i) EXPECT_GE(mixer.play(c, 1.0f, false, 5), 0);
    EXPECT_EQ(mixer.getPlayingCount(5), 50);
}

TEST_F(AudioMixerTest, IdsCountAcrossTracksAndAreNeverReused) {
    audio::AudioMixer off;
    lang::Ptr<audio::AudioClip> c = clip16({1, 2}, 1);
    // A play refused by a disabled mixer returns -1 and leaves the next id at 0.
    EXPECT_EQ(off.play(c, 1.0f, false, 0), -1);
    EXPECT_EQ(off.getNextId(), 0);
    EXPECT_EQ(mixer.play(c, 1.0f, false, 0), 0);
    EXPECT_EQ(mixer.play(c, 1.0f, false, 5), 1);
    EXPECT_EQ(mixer.play(c, 1.0f, false, 7), 2);
    // Pending instances already play.
    EXPECT_TRUE(mixer.isPlaying(1));
    EXPECT_TRUE(mixer.isPlaying(c.get()));
    // Stopping an id that was never given out is harmless to the others.
    mixer.stop(42);
    EXPECT_TRUE(mixer.isPlaying(0));
    mixer.stopAll();
    EXPECT_FALSE(mixer.isPlaying(c.get()));
    mix16(mixer, 1, 4);
    mixer.disable();
    EXPECT_EQ(mixer.play(c, 1.0f, false, 0), -1);
    mixer.enable();
    // The count goes on at 3: neither stopAll nor switching the mixer off and on resets it, so an
    // old id cannot come to mean a new instance.
    EXPECT_EQ(mixer.play(c, 1.0f, false, 0), 3);
}

TEST_F(AudioMixerTest, InstancesEndWithTheirClip) {
    lang::Ptr<audio::AudioClip> c = clip16({100, 200, 300}, 1);
    // The volume gives a gain of 0, yet this instance must run out like the audible one; otherwise
    // it would hold its place on the track for good.
    const int quiet = mixer.play(c, 0.0002f, false, 0);
    const int once = mixer.play(c, 1.0f, false, 1);
    EXPECT_EQ(mix16(mixer, 1, 4), (Samples{100, 200, 300, 0}));
    // The clip ran out inside the first block, but the instance counts as playing until the next
    // block finds nothing left to read.
    EXPECT_TRUE(mixer.isPlaying(once));
    EXPECT_EQ(mix16(mixer, 1, 4), (Samples{0, 0, 0, 0}));
    EXPECT_FALSE(mixer.isPlaying(once));
    EXPECT_FALSE(mixer.isPlaying(quiet));
}

TEST_F(AudioMixerTest, LoopingInstancesWrapAndEmptyOnesEnd) {
    const int looping = mixer.play(clip16({1, 2, 3}, 1), 1.0f, true, 0);
    // The clip wraps within a block as often as needed, and the position carries over: 8 samples
    // are two rounds and two more, so the next block begins with 3.
    EXPECT_EQ(mix16(mixer, 1, 8), (Samples{1, 2, 3, 1, 2, 3, 1, 2}));
    EXPECT_EQ(mix16(mixer, 1, 4), (Samples{3, 1, 2, 3}));
    EXPECT_TRUE(mixer.isPlaying(looping));
    // A looping clip without samples could be rewound forever without filling the block; its
    // instance has to end instead.
    const int empty = mixer.play(clip16({}, 1), 1.0f, true, 0);
    mix16(mixer, 1, 4);
    EXPECT_FALSE(mixer.isPlaying(empty));
    // A null clip is accepted here and leaves the looping instance playing.
    mixer.setVolume(nullptr, 0.0f);
    EXPECT_TRUE(mixer.isPlaying(looping));
}

// A clip whose decoding fails ends its own instance; the others play on.
TEST_F(AudioMixerTest, ADecoderErrorEndsOnlyItsInstance) {
    testing_support::LogCapture log;
    const int bad = mixer.play(lang::Ptr<audio::AudioClip>(new ThrowingClip()), 1.0f, true, 0);
    // Four samples against a block of two, so this instance still has sound left when the failing
    // one has ended.
    const int good = mixer.play(clip16({7, 7, 7, 7}, 1), 1.0f, false, 1);
    EXPECT_EQ(mix16(mixer, 1, 2), (Samples{7, 7}));
    EXPECT_FALSE(mixer.isPlaying(bad));
    EXPECT_TRUE(mixer.isPlaying(good));
    EXPECT_TRUE(log.contains("Audio", lang::log::LEVEL_ERROR, "AudioMixer: instance 0 stopped: OggDecoder::read_packet()"));
}

// A clip plays at its own rate on an output of another: the tone keeps its pitch, its length
// and its loudness.
TEST_F(AudioMixerTest, ClipsOfAnotherRateAreResampled) {
    const struct {
        int clipRate, clipChannels, clipBits, outRate, outChannels;
    } cases[] = {
        {22050, 1, 16, 44100, 2}, {44100, 2, 16, 22050, 2}, {48000, 2, 16, 44100, 1},
        {8000, 1, 8, 48000, 2},   {96000, 1, 16, 8000, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.clipRate) + " Hz, " + std::to_string(c.clipBits) + " bits to " +
                     std::to_string(c.outRate) + " Hz");
        std::string pcm = testing_support::sinePcm16(c.clipChannels, c.clipRate, 440, 0.5, 0.5);
        if (c.clipBits == 8) {
            std::string narrow;
            // Takes the high byte and shifts it to the unsigned range centred on 128, so -256
            // becomes 127.
            for (int16_t s : audio_fixtures::samplesOf(pcm)) narrow += char(uint8_t((s >> 8) + 128));
            pcm = narrow;
        }
        audio::AudioMixer m;
        m.enable();
        const int id = m.play(lang::Ptr<audio::AudioClip>(new audio::AudioClip(
                                  pcm.data(), int(pcm.size()), audio::AudioConfiguration(c.clipChannels, c.clipBits, c.clipRate))),
                              1.0f, false, 0);
        const audio::AudioConfiguration out(c.outChannels, 16, c.outRate);
        std::vector<int16_t> all, block(size_t(1024 * c.outChannels));
        // Mixes blocks of 1024 frames until the instance ends; the bound of 1000 makes one that
        // never ends fail the check below instead of hanging the test.
        for (int i = 0; i < 1000 && (i < 2 || m.isPlaying(id)); ++i) {
            m.mix16(out, block.data(), int(block.size() * 2));
            all.insert(all.end(), block.begin(), block.end());
        }
        EXPECT_FALSE(m.isPlaying(id));
        for (int channel = 0; channel < c.outChannels; ++channel) {
            // Samples played without conversion would give themselves away: 22050 Hz material on a
            // 44100 Hz output would sound at 880 Hz for 0.25 s.
            const audio_fixtures::Tone tone = audio_fixtures::findTone(all, c.outChannels, channel, c.outRate);
            EXPECT_NEAR(tone.frequency, 440, 4);
            EXPECT_NEAR(double(tone.frames) / c.outRate, 0.5, 0.005);
            // A sine's RMS is its peak divided by √2: 16383.5 / 1.414 is about 11585, so 600
            // allows roughly 5%.
            EXPECT_NEAR(tone.rms, 0.5 * 32767 / std::sqrt(2.0), 600);
        }
    }
}

// Rates the converter cannot bridge (more than 256 times apart) end the instance with a warning.
TEST_F(AudioMixerTest, RatesTooFarApartEndWithAWarning) {
    testing_support::LogCapture log;
    std::vector<int16_t> samples(1000, 100);
    // 44100 / 100 = 441, beyond the limit of 256. The clip holds 1000 samples of 100 and loops, so
    // silence and an ended instance can only come from its refusal.
    const int id = mixer.play(lang::Ptr<audio::AudioClip>(new audio::AudioClip(
                                  samples.data(), 2000, audio::AudioConfiguration(1, 16, 100))),
                              1.0f, true, 0);
    EXPECT_EQ(mix16(mixer, 1, 4), (Samples{0, 0, 0, 0}));
    EXPECT_FALSE(mixer.isPlaying(id));
    EXPECT_TRUE(log.contains("Audio", lang::log::LEVEL_WARNING,
                             "AudioMixer: a clip of 100 Hz cannot play on an output of 44100 Hz"));
}
