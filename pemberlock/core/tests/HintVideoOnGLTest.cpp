// The hint's rewarded video as the build makes it (a 5 s clip with a 440 Hz
// tone) and the local cloud serves it, played in the game on the real GL
// context with FFmpeg, its sound on the game's own output through OpenAL
// Soft's wave back end: the recording holds the clip's tone at its pitch
// for its length, and the video pays its reward.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "cloud/loginui/KeyWindow.h"
#include "cloud/loginui/MovieView.h"
#include "cloud/loginui/Window.h"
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

// The left channel of a 16-bit stereo WAV file's data.
std::vector<int16_t> hintLeftChannel(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t data = wav.find("data");
    if (data == std::string::npos || wav.size() < data + 8) return {};
    std::vector<int16_t> all((wav.size() - data - 8) / 2);
    std::memcpy(all.data(), wav.data() + data + 8, all.size() * 2);
    std::vector<int16_t> left;
    for (size_t i = 0; i < all.size(); i += 2) left.push_back(all[i]);
    return left;
}

// The stretch of 10 ms blocks that carry a steady tone (each of its 1 ms
// parts reaches near the peak): its length in seconds, the pitch from the
// sign changes inside the tone blocks, how many blocks were tone; and the
// time that sounds at all, counted in 1 ms parts.
struct HintTone {
    double seconds = 0;
    double hz = 0;
    long blocks = 0;
    double sounding = 0;  // seconds of 1 ms parts that reach near the peak, anywhere
};
HintTone hintToneIn(const std::vector<int16_t>& s, int rate) {
    const long block = rate / 100, part = rate / 1000;
    HintTone tone;
    long first = -1, last = -1, crossings = 0;
    long loudParts = 0;
    for (long b = 0; b + block <= long(s.size()); b += block) {
        bool loud = true;
        for (long p = b; p < b + block; p += part) {
            int peak = 0;
            for (long i = p; i < std::min(p + part, b + block); ++i) peak = std::max(peak, std::abs(int(s[size_t(i)])));
            loud = loud && peak > 2000;
            loudParts += peak > 2000;
        }
        if (!loud) continue;
        if (first < 0) first = b;
        last = b + block;
        ++tone.blocks;
        for (long i = b + 1; i < b + block; ++i) crossings += (s[size_t(i - 1)] < 0) != (s[size_t(i)] < 0);
    }
    tone.sounding = double(loudParts) * double(part) / rate;
    if (first < 0) return tone;
    tone.seconds = double(last - first) / rate;
    tone.hz = double(crossings) / 2 / (double(tone.blocks) * double(block) / rate);
    return tone;
}

class HintVideoOnGL : public OnlineGLGameTest {
protected:
    void SetUp() override {
        // Before the game opens its output: OpenAL reads its settings once.
        conf = dir.file("alsoft.conf");
        recording = dir.file("out.wav");
        std::ofstream(conf) << "[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n"
                               "[wave]\nfile = "
                            << recording << "\n";
        setenv("ALSOFT_DRIVERS", "wave", 1);
        setenv("ALSOFT_CONF", conf.c_str(), 1);
        OnlineGLGameTest::SetUp();
        pf::FFmpegMovie::install();
    }
    void TearDown() override {
        endGLGame();
        pf::FFmpegMovie::setAudioOutputSource(nullptr);
        pf::FFmpegMovie::uninstall();
        OnlineGLGameTest::TearDown();
        setenv("ALSOFT_DRIVERS", "null", 1);
        unsetenv("ALSOFT_CONF");
    }

    testing_support::TempDir dir;
    std::string conf, recording;
};

TEST_F(HintVideoOnGL, TheBuildsHintVideoSoundsItsToneForItsLengthAndPaysItsReward) {
    folders.addBuiltBundle();
    // The clip the build makes, served by the cloud as tessel-cloud serves it.
    const std::vector<std::string> problems = localcloud::setUpForPlay(cloud, gametest::binFolder() + "/cloud-files");
    ASSERT_TRUE(problems.empty()) << problems.front();
    setenv("TESSEL_CLOUD_URL", cloud.address().c_str(), 1);
    gl = std::make_unique<gametest::GLGame>(kHintWidth, kHintHeight);
    // As the host and the game's program do: focus starts the output, movies play on it.
    gl->app().focus(true);
    GameApp* game = &gl->app();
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
    auto* movie = dynamic_cast<pf::FFmpegMovie*>(movieView->movie());
    ASSERT_NE(movie, nullptr) << "the game's movie is not the real one";
    EXPECT_TRUE(movie->playsSound()) << "the clip's sound is not on the game's output";
    EXPECT_NEAR(movie->getDuration(), 5.0, 0.1);
    // Frames at about the host's pace while the clip plays through.
    ASSERT_TRUE(framesUntil([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(8));
        return log.contains("reward hint_video COMPLETED");
    })) << "the played video paid no reward";
    EXPECT_TRUE(framesUntil([&] { return eval("online.hintShowing") == "false"; }));
    // The game gone, its output is closed and the recording complete.
    endGLGame();

    const HintTone tone = hintToneIn(hintLeftChannel(recording), 44100);
    ASSERT_GT(tone.blocks, 100) << "no tone in the recording";
    // The tone sounds for about the clip's 5 s (4.99 s on an idle machine).
    // A machine too busy to feed the device (it writes on the wall clock)
    // leaves gaps and stretches it, and moves the sounding time by up to
    // half a second either way; a clip cut short or played twice is seconds off.
    const double sounding = tone.sounding;
    EXPECT_NEAR(sounding, 5.0, 0.75);
    EXPECT_GT(tone.seconds, 4.85);
    EXPECT_LT(tone.seconds, 8.0);
    // A wrong rate moves the pitch by 8 % or more.
    EXPECT_NEAR(tone.hz, 440.0, 13.0);
    RecordProperty("tone", std::to_string(sounding) + " s sounding in " + std::to_string(tone.seconds) + " s at " + std::to_string(tone.hz) + " Hz");
}

}  // namespace
