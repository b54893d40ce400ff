// The hint's rewarded video as the build makes it (a 5 s clip with a 440 Hz
// tone) and the local cloud serves it, played in the game on the real GL
// context with FFmpeg, its sound on the game's own output, on a loopback
// device the test renders: the mix holds the clip's tone at its pitch for
// its length, and the video pays its reward.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cloud/loginui/KeyWindow.h"
#include "cloud/loginui/MovieView.h"
#include "cloud/loginui/Window.h"
#include "engine/audio/LoopbackDeviceFactory.h"
#include "engine/game/Resources.h"
#include "engine/game/LuaResources.h"
#include "engine/pf/video/FFmpegMovie.h"
#include "pemberlock/core/tests/OnlineGLGameTest.h"
#include "pemberlock/core/tests/ProgramRun.h"
#include "testing/TempDir.h"
#include "testing/cloud/PlaySetup.h"

namespace {

constexpr int kHintWidth = 480, kHintHeight = 320;

template <class T>
T* findHintView(qcs::ui::View& view) {
    if (auto* v = dynamic_cast<T*>(&view)) return v;
    for (const auto& sub : view.subviews())
        if (T* found = findHintView<T>(*sub)) return found;
    return nullptr;
}

// The stretch of 10 ms blocks that carry a steady tone (each of its 1 ms
// parts reaches near the peak): its length in seconds, the pitch from the
// sign changes inside the tone blocks, how many blocks were tone; and the
// time that sounds at all, counted in 1 ms parts.
struct HintTone {
    double seconds = 0;
    double hz = 0;
    long blocks = 0;
    double sounding = 0;  // seconds in 1 ms parts that reach near the peak, anywhere
};
HintTone hintToneIn(const std::vector<int16_t>& s, int rate) {
    const long block = rate / 100, part = rate / 1000;
    HintTone tone;
    long first = -1, last = -1, crossings = 0;
    long loudSamples = 0;
    for (long b = 0; b + block <= long(s.size()); b += block) {
        bool loud = true;
        for (long p = b; p < b + block; p += part) {
            // A block is not a whole number of parts: its last part is short, and counts as long as it is.
            const long end = std::min(p + part, b + block);
            int peak = 0;
            for (long i = p; i < end; ++i) peak = std::max(peak, std::abs(int(s[size_t(i)])));
            loud = loud && peak > 2000;
            if (peak > 2000) loudSamples += end - p;
        }
        if (!loud) continue;
        if (first < 0) first = b;
        last = b + block;
        ++tone.blocks;
        for (long i = b + 1; i < b + block; ++i) crossings += (s[size_t(i - 1)] < 0) != (s[size_t(i)] < 0);
    }
    tone.sounding = double(loudSamples) / rate;
    if (first < 0) return tone;
    tone.seconds = double(last - first) / rate;
    tone.hz = double(crossings) / 2 / (double(tone.blocks) * double(block) / rate);
    return tone;
}

class HintVideoOnGL : public OnlineGLGameTest {
protected:
    void SetUp() override {
        OnlineGLGameTest::SetUp();
        pf::FFmpegMovie::install();
    }
    void TearDown() override {
        endGLGame();
        pf::FFmpegMovie::setAudioOutputSource(nullptr);
        pf::FFmpegMovie::uninstall();
        OnlineGLGameTest::TearDown();
    }
};

TEST_F(HintVideoOnGL, TheBuildsHintVideoSoundsItsToneForItsLengthAndPaysItsReward) {
    folders.addBuiltBundle();
    // The clip the build makes, served by the cloud as tessel-cloud serves it.
    const std::vector<std::string> problems = localcloud::setUpForPlay(cloud, gametest::binFolder() + "/cloud-files");
    ASSERT_TRUE(problems.empty()) << problems.front();
    setenv("TESSEL_CLOUD_URL", cloud.address().c_str(), 1);
    gl = std::make_unique<gametest::GLGame>(kHintWidth, kHintHeight);
    GameApp* game = &gl->app();
    // The game's output as it makes it, on a device that plays only what the test renders: the
    // sound moves with the test's steps, however slow the machine is.
    game::Resources& resources = game->getLuaResources()->getResources();
    lang::Ptr<audio::LoopbackDeviceFactory> devices(new audio::LoopbackDeviceFactory());
    audio::AudioOutput* output = resources.createAudioOutput(audio::AudioConfiguration(2, 16, 44100), devices);
    // As the host and the game's program do: focus starts the output, movies play on it.
    game->focus(true);
    ASSERT_TRUE(output->isStarted());
    ALCdevice* device = devices->getDevices().at(0);
    pf::FFmpegMovie::setAudioOutputSource([game]() -> audio::AudioOutput* {
        return game->getLuaResources() ? game->getLuaResources()->getResources().getAudioOutput() : nullptr;
    });
    gametest::LogRecorder log;
    ASSERT_TRUE(framesUntil([&] { return eval("online.hintReady") == "true"; })) << "the hint video did not load";
    run("online.showHintVideo()");
    qcs::ui::MovieView* movieView = nullptr;
    ASSERT_TRUE(framesUntil([&] {
        movieView = findHintView<qcs::ui::MovieView>(*gl->app().getKeyWindow());
        return movieView && movieView->movie() &&
               movieView->movie()->getPlaybackState() == pf::MovieBackend::PLAYBACK_PLAYING;
    })) << "the video did not play";
    // Held: the view and its movie go once the video closes, while the test still renders.
    lang::Ptr<pf::FFmpegMovie> movie(dynamic_cast<pf::FFmpegMovie*>(movieView->movie()));
    ASSERT_NE(movie, nullptr) << "the game's movie is not the real one";
    EXPECT_TRUE(movie->playsSound()) << "the clip's sound is not on the game's output";
    EXPECT_NEAR(movie->getDuration(), 5.0, 0.1);

    // The device plays a pair of buffers at a time, as a sound card takes them. The output refills
    // what played in pairs, mixing the movie's sound into the buffers as it refills them; a pair is
    // played only once the last one is refilled and the movie has a pair's worth of sound decoded
    // (or has decoded all of it), so no refill finds the movie's sound late, on a machine of any speed.
    const int64_t bufferFrames = output->getImpl()->getBufferBytes() / 4;
    const int64_t step = 2 * bufferFrames;
    std::vector<int16_t> block(size_t(step) * 2), left;
    int64_t rendered = 0;
    auto render = [&] {
        audio::LoopbackDeviceFactory::render(device, block.data(), int(step));
        for (size_t i = 0; i < block.size(); i += 2) left.push_back(block[i]);
        rendered += step;
    };
    auto soundStep = [&] {
        if (output->getStatistics().refills * bufferFrames < rendered) return;
        bool complete = false;
        const int64_t ahead = movie->soundFramesAhead(complete);
        // A movie that does not play takes no sound from the mix: nothing to wait for.
        if (ahead >= step || complete || movie->getPlaybackState() != pf::MovieBackend::PLAYBACK_PLAYING) render();
    };
    ASSERT_TRUE(framesUntil([&] {
        soundStep();
        return log.contains("reward hint_video COMPLETED");
    })) << "the played video paid no reward";
    EXPECT_TRUE(framesUntil([&] {
        soundStep();
        return eval("online.hintShowing") == "false";
    }));
    // What the output mixed before the movie ended, queued on the device, plays out.
    const int64_t queued = rendered + audio::AudioOutputImpl::BUFFER_COUNT * bufferFrames;
    ASSERT_TRUE(framesUntil([&] {
        soundStep();
        return rendered >= queued;
    }));
    EXPECT_EQ(output->getStatistics().restarts, 0) << "the device's queue ran dry";

    const HintTone tone = hintToneIn(left, 44100);
    ASSERT_GT(tone.blocks, 100) << "no tone in the recording";
    // The tone sounds for the clip's 5 s (the 1 ms parts at its ends count
    // whole); a clip cut short or played twice is seconds off.
    EXPECT_NEAR(tone.sounding, 5.0, 0.05);
    // Without a gap: the movie's sound is never late to the mix here, so a gap
    // is the game's (sound dropped or held back). The span counts whole 10 ms
    // blocks, so the tone's two ends may leave it up to 20 ms short of the
    // sounding time; a gap makes the span longer than that.
    EXPECT_NEAR(tone.seconds, tone.sounding, 0.03);
    // A wrong rate moves the pitch by 8 % or more.
    EXPECT_NEAR(tone.hz, 440.0, 13.0);
    RecordProperty("tone", std::to_string(tone.sounding) + " s sounding in " + std::to_string(tone.seconds) +
                               " s at " + std::to_string(tone.hz) + " Hz");
}

}  // namespace
