#include <gtest/gtest.h>

#include <AL/al.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "AudioFixtures.h"
#include "testing/LogCapture.h"
#include "engine/audio/AudioInput.h"
#include "engine/audio/AudioOutput.h"
#include "engine/audio/AudioSession.h"
#include "engine/audio/LoopbackDeviceFactory.h"
#include "engine/io/ByteArrayInputStream.h"
#include "engine/lang/Exception.h"
#include "testing/Cli.h"
#include "testing/TempDir.h"
#include "testing/WavWriter.h"

using namespace audio_fixtures;
using audio::AudioConfiguration;
using audio::AudioOutput;

namespace {

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

lang::Ptr<audio::AudioClip> toneClip(int channels, int rate, double frequency, double seconds, double amplitude) {
    const std::string pcm = testing_support::sinePcm16(channels, rate, frequency, seconds, amplitude);
    return lang::Ptr<audio::AudioClip>(
        new audio::AudioClip(pcm.data(), int(pcm.size()), AudioConfiguration(channels, 16, rate)));
}

// A raw PCM stream whose reads can be held, as a slow disk would hold them: once held, the next
// read says that it started and waits until it is let go.
class StallingStream : public io::ByteArrayInputStream {
public:
    StallingStream(const std::string& bytes) : io::ByteArrayInputStream(bytes.data(), int(bytes.size())) {}
    int read(void* buffer, int length) override {
        {
            std::unique_lock<std::mutex> lock(m_lock);
            if (m_held) {
                m_waiting = true;
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return !m_held; });
            }
        }
        return io::ByteArrayInputStream::read(buffer, length);
    }
    void hold() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_held = true;
    }
    // False when no read came within a minute.
    bool waitForAHeldRead() {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::minutes(1), [this] { return m_waiting; });
    }
    void letGo() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_held = false;
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_waiting = false;
};

// Paces a loopback device by the output's refills instead of the clock: frames are rendered only
// once the output has queued them and a buffer more, so a busy machine makes the test slower,
// never the queue run dry. False when the output stopped refilling for a minute.
class PacedDevice {
public:
    PacedDevice(AudioOutput& output, ALCdevice* device)
        : m_output(output),
          m_device(device),
          m_bufferFrames(output.getImpl()->getBufferBytes() / output.getConfiguration().getBlockAlign()) {}

    bool render(int16_t* block, int frames) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (queuedFrames() - m_rendered < frames + m_bufferFrames) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            sleepMs(1);
        }
        audio::LoopbackDeviceFactory::render(m_device, block, frames);
        m_rendered += frames;
        return true;
    }
    // Renders without waiting: the queue may run dry.
    void renderNow(int16_t* block, int frames) {
        audio::LoopbackDeviceFactory::render(m_device, block, frames);
        m_rendered += frames;
    }

private:
    int64_t queuedFrames() const {
        return (audio::AudioOutputImpl::BUFFER_COUNT + m_output.getStatistics().refills) * m_bufferFrames;
    }

    AudioOutput& m_output;
    ALCdevice* m_device;
    int64_t m_bufferFrames;
    int64_t m_rendered = 0;
};

// Polls until done() holds, for a minute at most.
bool eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        sleepMs(5);
    }
    return true;
}

class NoDevice : public audio::AudioDeviceFactory {
public:
    ALCdevice* openDevice(const AudioConfiguration&) override { return nullptr; }
};

}  // namespace

TEST(AudioOutput, ConfigurationsAreChecked) {
    const struct {
        AudioConfiguration configuration;
        const char* problem;
    } cases[] = {
        {{3, 16, 44100}, "Unsupported count of channels"}, {{0, 8, 8000}, "Unsupported count of channels"},
        {{2, 24, 44100}, "Unsupported bits per sample"},   {{3, 24, 44000}, "Unsupported count of channels"},
        {{2, 16, 44000}, "Unsupported samples per second"}, {{1, 8, 11025}, nullptr},
        {{2, 16, 96000}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem ? c.problem : "accepted");
        for (const char* owner : {"AudioOutput", "AudioInput"}) {
            try {
                if (std::string(owner) == "AudioOutput")
                    AudioOutput output(c.configuration);
                else
                    audio::AudioInput input(c.configuration);
                EXPECT_EQ(c.problem, nullptr) << owner;
            } catch (const lang::Exception& e) {
                ASSERT_NE(c.problem, nullptr) << e.what();
                EXPECT_EQ(std::string(e.what()), std::string(c.problem) + " while creating " + owner);
            }
        }
    }
    EXPECT_TRUE(audio::AudioInput(AudioConfiguration()).startInput());
}

TEST(AudioOutput, BuffersHoldAFortiethOfASecondRoundedToAPowerOfTwo) {
    const struct {
        AudioConfiguration configuration;
        int bytes;
        ALenum format;
    } cases[] = {
        {{2, 16, 44100}, 8192, AL_FORMAT_STEREO16}, {{1, 16, 16000}, 1024, AL_FORMAT_MONO16},
        {{1, 8, 8000}, 256, AL_FORMAT_MONO8},      {{2, 8, 96000}, 8192, AL_FORMAT_STEREO8},
    };
    for (const auto& c : cases) {
        AudioOutput output(c.configuration);
        EXPECT_EQ(output.getImpl()->getBufferBytes(), c.bytes);
        EXPECT_EQ(output.getImpl()->getFormat(), c.format);
    }
}

TEST(AudioOutput, StartsAndStopsOnce) {
    AudioOutput output(AudioConfiguration(2, 16, 44100));
    lang::Ptr<audio::AudioClip> clip = toneClip(2, 44100, 440, 0.5, 0.3);
    EXPECT_EQ(output.getMasterVolume(), -1.0f);
    EXPECT_EQ(output.play(clip, 1.0f, false, 0), -1);
    output.stopOutput();
    EXPECT_TRUE(output.startOutput());
    EXPECT_TRUE(output.startOutput());
    EXPECT_TRUE(output.isStarted());
    EXPECT_EQ(audio::AudioOutputImpl::getStartedCount(), 1);
    EXPECT_EQ(output.getMasterVolume(), 1.0f);
    const int id = output.play(clip, 1.0f, true, 0);
    EXPECT_GE(id, 0);
    sleepMs(50);
    output.stopOutput();
    output.stopOutput();
    EXPECT_FALSE(output.isStarted());
    EXPECT_EQ(audio::AudioOutputImpl::getStartedCount(), 0);
    // Stopped instances wait for the next start; new ones are refused meanwhile.
    EXPECT_TRUE(output.isPlaying(id));
    EXPECT_EQ(output.play(clip, 1.0f, false, 0), -1);
    output.setMasterVolume(0.25f);
    EXPECT_TRUE(output.startOutput());
    EXPECT_EQ(output.getMasterVolume(), 0.25f);
    EXPECT_TRUE(output.isPlaying(id));
    EXPECT_EQ(output.play(clip, 1.0f, false, 0), id + 1);
}

TEST(AudioOutput, TheSessionIsActiveWhileAnyOutputRuns) {
    AudioOutput a(AudioConfiguration(2, 16, 44100)), b(AudioConfiguration(1, 8, 22050));
    EXPECT_TRUE(audio::AudioSession::isInitialized());
    a.startOutput();
    b.startOutput();
    EXPECT_TRUE(audio::AudioSession::isActive());
    EXPECT_EQ(audio::AudioSession::getCategory(), "ambient");
    a.stopOutput();
    EXPECT_TRUE(audio::AudioSession::isActive());
    b.stopOutput();
    EXPECT_FALSE(audio::AudioSession::isActive());
}

TEST(AudioOutput, AnInterruptionStopsEveryOutputAndItsEndStartsThemAll) {
    AudioOutput a(AudioConfiguration(2, 16, 44100)), b(AudioConfiguration(2, 16, 48000)),
        c(AudioConfiguration(1, 16, 16000));
    a.startOutput();
    b.startOutput();
    const int id = a.play(toneClip(2, 44100, 440, 0.2, 0.3), 1.0f, true, 0);
    audio::AudioSession::simulateInterruption(audio::AudioSession::BEGIN_INTERRUPTION);
    EXPECT_FALSE(a.isStarted());
    EXPECT_FALSE(b.isStarted());
    EXPECT_FALSE(audio::AudioSession::isActive());
    audio::AudioSession::simulateInterruption(7);
    EXPECT_FALSE(a.isStarted());
    audio::AudioSession::simulateInterruption(audio::AudioSession::END_INTERRUPTION);
    EXPECT_TRUE(a.isStarted());
    EXPECT_TRUE(b.isStarted());
    EXPECT_TRUE(c.isStarted());  // also the one the game had not started
    EXPECT_TRUE(a.isPlaying(id));
}

TEST(AudioOutput, WithoutADeviceNothingStarts) {
    testing_support::LogCapture log;
    AudioOutput output(AudioConfiguration(), lang::Ptr<audio::AudioDeviceFactory>(new NoDevice()));
    EXPECT_TRUE(log.contains("Audio", lang::log::LEVEL_ERROR, "AudioOutput: no OpenAL device could be opened"));
    EXPECT_FALSE(output.startOutput());
    EXPECT_FALSE(output.isStarted());
    // Nothing piles up in a mixer that nobody drains.
    EXPECT_EQ(output.play(toneClip(2, 44100, 440, 0.1, 0.3), 1.0f, false, 0), -1);
}

// The refill thread held up until the queue ran dry restarts the source at its next refill.
TEST(AudioOutput, ALateRefillRestartsTheSource) {
    lang::Ptr<audio::LoopbackDeviceFactory> devices(new audio::LoopbackDeviceFactory());
    AudioOutput output(AudioConfiguration(2, 16, 44100), devices);
    ASSERT_TRUE(output.startOutput());
    PacedDevice device(output, devices->getDevices()[0]);
    lang::Ptr<StallingStream> stream(new StallingStream(testing_support::sinePcm16(2, 44100, 440, 1.0, 0.3)));
    lang::Ptr<audio::AudioClip> clip(new audio::AudioClip(lang::Ptr<io::InputStream>(stream), AudioConfiguration(2, 16, 44100)));
    output.play(clip, 1.0f, true, 0);
    std::vector<int16_t> block(2 * 2048);
    ASSERT_TRUE(device.render(block.data(), 2048));
    stream->hold();
    // Two buffers played: the refill thread reads the held stream and waits there.
    device.renderNow(block.data(), 2048);
    ASSERT_TRUE(stream->waitForAHeldRead());
    // Meanwhile the device plays everything queued and more: the source stops.
    for (int i = 0; i < audio::AudioOutputImpl::BUFFER_COUNT; ++i) device.renderNow(block.data(), 2048);
    EXPECT_EQ(output.getStatistics().restarts, 0);
    stream->letGo();
    EXPECT_TRUE(eventually([&] { return output.getStatistics().restarts >= 1; }));
    EXPECT_TRUE(output.isStarted());
}

// A decoding error on the output thread ends that instance; the output and the process go on.
TEST(AudioOutput, ADecoderErrorOnTheOutputThreadEndsOnlyItsInstance) {
    testing_support::LogCapture log;
    // The second link's format is not the first one's: reading ends with an error there.
    const std::string chained = makeOgg(2, 44100, 0.2, 440, 0.3, 1) + makeOgg(1, 22050, 0.2, 440, 0.3, 2);
    AudioOutput output(AudioConfiguration(2, 16, 44100));
    ASSERT_TRUE(output.startOutput());
    const int bad = output.play(clipOf(chained, 17), 1.0f, true, 0);
    const int good = output.play(toneClip(2, 44100, 440, 0.1, 0.3), 1.0f, true, 1);
    EXPECT_TRUE(eventually([&] { return !output.isPlaying(bad); }));
    EXPECT_TRUE(output.isPlaying(good));
    EXPECT_TRUE(output.isStarted());
    EXPECT_TRUE(log.contains("a chained link of 1 channels at 22050 Hz follows 2 channels at 44100 Hz"));
}

// Eight instances, streamed and in memory, decoded while they play: 10 s of the device's playing
// find every refill in time (no restart) and all eight instances in the mix.
TEST(AudioOutput, EightInstancesPlayTenSecondsWithoutARestart) {
    testing_support::TempDir dir;
    lang::Ptr<audio::LoopbackDeviceFactory> devices(new audio::LoopbackDeviceFactory());
    AudioOutput output(AudioConfiguration(2, 16, 44100), devices);
    ASSERT_TRUE(output.startOutput());
    PacedDevice device(output, devices->getDevices()[0]);
    std::vector<lang::Ptr<audio::AudioClip>> clips;
    const std::string ogg = makeOgg(2, 44100, 3.0, 440, 0.1);
    clips.push_back(clipOf(ogg, 17));
    clips.push_back(clipOf(ogg, 17));
    clips.push_back(clipOf(makeOgg(1, 22050, 2.0, 660, 0.1), 17));
    const std::string wav = testing_support::makeWav(2, 44100, 16, testing_support::sinePcm16(2, 44100, 330, 1.7, 0.1));
    clips.push_back(clipOf(wav, 12));
    testing_support::writeFile(dir.file("a.wav"), wav);
    if (lameEncode(dir.file("a.wav"), dir.file("a.mp3")))
        clips.push_back(clipOf(testing_support::readFile(dir.file("a.mp3")), 13));
    while (clips.size() < 8) clips.push_back(toneClip(1, 44100, 220.0 * double(clips.size()), 0.9, 0.1));
    for (size_t i = 0; i < clips.size(); ++i) ASSERT_GE(output.play(clips[i], 0.5f, true, int(i)), 0);
    // The buffers queued at the start were mixed before the instances began: past them, every
    // block holds the mix.
    std::vector<int16_t> block(2 * 1024);
    long silent = 0;
    for (int i = 0; i < 10 * 44100 / 1024; ++i) {
        ASSERT_TRUE(device.render(block.data(), 1024)) << "no refill at block " << i;
        if (i < 16) continue;
        double energy = 0;
        for (int16_t v : block) energy += double(v) * v;
        if (std::sqrt(energy / double(block.size())) < 500) ++silent;
    }
    EXPECT_EQ(silent, 0);
    EXPECT_EQ(output.getStatistics().restarts, 0);
    for (size_t i = 0; i < clips.size(); ++i) EXPECT_TRUE(output.isPlaying(clips[i].get())) << i;
}

// Two outputs running at once each deliver their own mix, at their own master volume: each
// refill thread drives only its own context's source.
TEST(AudioOutput, TwoOutputsDeliverTheirOwnMix) {
    lang::Ptr<audio::LoopbackDeviceFactory> devices(new audio::LoopbackDeviceFactory());
    AudioOutput a(AudioConfiguration(2, 16, 44100), devices), b(AudioConfiguration(2, 16, 44100), devices);
    ASSERT_EQ(devices->getDevices().size(), 2u);
    a.setMasterVolume(0.5f);
    ASSERT_TRUE(a.startOutput());
    ASSERT_TRUE(b.startOutput());
    PacedDevice deviceA(a, devices->getDevices()[0]), deviceB(b, devices->getDevices()[1]);
    a.play(toneClip(2, 44100, 441, 1.0, 0.5), 1.0f, true, 0);
    b.play(toneClip(2, 44100, 1102.5, 1.0, 0.5), 1.0f, true, 0);
    // The first buffers were mixed before the instances started: render past them.
    std::vector<int16_t> outA, outB, block(2 * 1024);
    for (int i = 0; i < 130; ++i) {
        ASSERT_TRUE(deviceA.render(block.data(), 1024));
        if (i >= 30) outA.insert(outA.end(), block.begin(), block.end());
        ASSERT_TRUE(deviceB.render(block.data(), 1024));
        if (i >= 30) outB.insert(outB.end(), block.begin(), block.end());
    }
    const Tone toneA = findTone(outA, 2, 0, 44100, 200), toneB = findTone(outB, 2, 1, 44100, 200);
    EXPECT_NEAR(toneA.frequency, 441, 10);
    EXPECT_NEAR(toneB.frequency, 1102.5, 20);
    EXPECT_GT(toneA.frames, 90000);
    EXPECT_GT(toneB.frames, 90000);
    EXPECT_NEAR(toneA.rms / toneB.rms, 0.5, 0.08);
    EXPECT_EQ(a.getStatistics().restarts, 0);
    EXPECT_EQ(b.getStatistics().restarts, 0);
}

// `tessel audio play` through OpenAL Soft's wave-file backend: the written file holds the tone
// for as long as the clip lasts.
TEST(AudioOutput, APlayedClipIsFoundInTheWaveBackendsFile) {
    if (access(testing_support::tesselCliPath().c_str(), X_OK) != 0) GTEST_SKIP() << "no tessel";
    testing_support::TempDir dir;
    testing_support::writeFile(dir.file("tone.wav"),
                               testing_support::makeWav(2, 44100, 16, testing_support::sinePcm16(2, 44100, 440, 2.0, 0.5)));
    int status = -1;
    const std::vector<int16_t> samples = playThroughWaveBackend({dir.file("tone.wav")}, dir.path(), status);
    ASSERT_EQ(status, 0);
    for (int channel : {0, 1}) {
        const Tone tone = findSoundingTone(samples, 2, channel, 44100);
        EXPECT_NEAR(tone.frequency, 440, 3);
        EXPECT_NEAR(double(tone.frames) / 44100, 2.0, 0.03);
    }
}

// The game's own launch sound (22050 Hz mono, from `tessel gen-art sounds`) on the game's 44100 Hz
// stereo output: it lasts as long as its file says, not half of it an octave up.
TEST(AudioOutput, TheLaunchSoundPlaysForItsLengthOnA44100HzOutput) {
    const std::string cli = testing_support::tesselCliPath();
    if (access(cli.c_str(), X_OK) != 0) GTEST_SKIP() << "no tessel";
    testing_support::TempDir dir;
    ASSERT_EQ(runProgram({cli, "gen-art", "sounds", dir.file("sounds")}), 0);
    const std::string launch = dir.file("sounds/launch.wav");
    lang::Ptr<audio::AudioClip> source = clipOf(testing_support::readFile(launch), 12);
    ASSERT_EQ(source->getSamplesPerSecond(), 22050);
    ASSERT_EQ(source->getChannels(), 1);
    const Tone original = findSoundingTone(samplesOf(readAll(*source)), 1, 0, 22050);
    ASSERT_NEAR(double(original.frames) / 22050, 0.45, 0.03);
    int status = -1;
    const std::vector<int16_t> samples = playThroughWaveBackend({"--rate", "44100", launch}, dir.path(), status);
    ASSERT_EQ(status, 0);
    for (int channel : {0, 1}) {
        const Tone played = findSoundingTone(samples, 2, channel, 44100);
        EXPECT_NEAR(double(played.frames) / 44100, double(original.frames) / 22050, 0.02) << channel;
    }
}

namespace {

// A stream plays on a source of its own: paused, it is silent at once (past the millisecond the
// device fades a stopping source out over) and its position stands; resumed, it goes on from
// where it stopped; stopped, it is gone. The device renders only once every playing source has
// the frames queued and a buffer more.
TEST(AudioOutput, AStreamPausesAtOnceAndResumesWhereItStopped) {
    lang::Ptr<audio::LoopbackDeviceFactory> devices(new audio::LoopbackDeviceFactory());
    AudioOutput output(AudioConfiguration(2, 16, 44100), devices);
    // A stopped output takes no stream.
    const int rampFrames = 40000;
    std::vector<int16_t> ramp(size_t(rampFrames) * 2);
    for (int f = 0; f < rampFrames; ++f) ramp[size_t(f) * 2] = ramp[size_t(f) * 2 + 1] = int16_t(1000 + f / 2);
    lang::Ptr<audio::AudioClip> clip(new audio::AudioClip(ramp.data(), int(ramp.size() * 2), AudioConfiguration(2, 16, 44100)));
    EXPECT_EQ(output.playStream(clip, 1.0f, 0), -1);
    ASSERT_TRUE(output.startOutput());
    // Nor one of another format than the output's.
    EXPECT_EQ(output.playStream(toneClip(1, 44100, 440, 0.5, 0.3), 1.0f, 0), -1);
    EXPECT_EQ(output.playStream(toneClip(2, 22050, 440, 0.5, 0.3), 1.0f, 0), -1);
    ALCdevice* device = devices->getDevices()[0];
    const int64_t bufferFrames = output.getImpl()->getBufferBytes() / 4;
    const int64_t queue = audio::AudioOutputImpl::BUFFER_COUNT * bufferFrames;
    const int id = output.playStream(clip, 1.0f, 0);
    ASSERT_GE(id, 0);
    EXPECT_EQ(output.getStatistics().streams, 1);
    std::shared_ptr<const audio::AudioOutputImpl::StreamFrames> frames = output.getImpl()->getStreamFrames(id);
    ASSERT_TRUE(frames);
    int64_t rendered = 0, streamRendered = 0;
    bool paused = false;
    std::vector<int16_t> block(size_t(bufferFrames) * 2);
    auto render = [&] {
        ASSERT_TRUE(eventually([&] {
            const audio::AudioOutputStatistics s = output.getStatistics();
            return queue + s.refills * bufferFrames - rendered >= 2 * bufferFrames &&
                   (paused || queue + s.streamRefills * bufferFrames - streamRendered >= 2 * bufferFrames);
        })) << "a source runs dry";
        audio::LoopbackDeviceFactory::render(device, block.data(), int(bufferFrames));
        rendered += bufferFrames;
        if (!paused) streamRendered += bufferFrames;
        ASSERT_TRUE(eventually([&] { return output.getPlayedFrames() >= rendered; }));
    };
    // The ramp as it was made, frame for frame, after the device's own delay of a millisecond.
    int64_t onset = -1;
    for (int i = 0; i < 4; ++i) {
        render();
        ASSERT_FALSE(HasFatalFailure());
        for (int64_t f = 0; f < bufferFrames; ++f) {
            const int64_t at = i * bufferFrames + f;
            if (onset < 0 && block[size_t(f) * 2] >= 900) onset = at;
            if (onset < 0) continue;
            ASSERT_NEAR(block[size_t(f) * 2], 1000 + (at - onset) / 2, 2) << "frame " << at;
        }
        ASSERT_GE(onset, 0);
        ASSERT_LE(onset, 88);
    }
    const int last = block[block.size() - 2];
    output.pauseStream(id, true);
    paused = true;
    for (int i = 0; i < 10; ++i) {
        render();
        ASSERT_FALSE(HasFatalFailure());
        int peak = 0;
        for (size_t s = i == 0 ? 88 * 2 : 0; s < block.size(); s += 2) peak = std::max(peak, std::abs(int(block[s])));
        EXPECT_LE(peak, 2) << "block " << i << " after the pause";
    }
    const int64_t stood = frames->played.load();
    EXPECT_GE(stood, 4 * bufferFrames);
    EXPECT_LE(stood, 4 * bufferFrames + 88);
    output.pauseStream(id, false);
    paused = false;
    render();
    ASSERT_FALSE(HasFatalFailure());
    // Past the fade in, the ramp where it stopped (the fade out may have taken its millisecond).
    EXPECT_NEAR(block[100 * 2], last + 50, 48);
    EXPECT_NEAR(block[block.size() - 2], last + bufferFrames / 2, 48);
    output.stopStream(id);
    EXPECT_EQ(output.getStatistics().streams, 0);
    EXPECT_FALSE(output.getImpl()->isStreamPlaying(id));
    EXPECT_EQ(frames->played.load(), frames->read.load());
    paused = true;
    render();
    int peak = 0;
    for (size_t s = 88 * 2; s < block.size(); s += 2) peak = std::max(peak, std::abs(int(block[s])));
    EXPECT_LE(peak, 2);
    EXPECT_EQ(output.getStatistics().restarts, 0);
}

}  // namespace
