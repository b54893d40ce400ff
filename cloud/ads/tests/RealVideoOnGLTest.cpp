// A video ad decoded for real (FFmpeg, a clip made by our own tool) and
// drawn in the key window on llvmpipe: the picture read back through our
// renderer equals the one the ffmpeg command extracts at the same time,
// within a per-channel tolerance; the ad plays to its end; the picture
// leaves the window with the player.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cloud/ads/HVTVideoPlayerController.h"
#include "cloud/loginui/KeyWindow.h"
#include "cloud/loginui/MovieView.h"
#include "cloud/loginui/Window.h"
#include "cloud/loginui/tests/ToolkitPictures.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/pf/video/FFmpegMovie.h"
#include "testing/TempDir.h"
#include "testing/VideoClip.h"

namespace {

using qcs::ads::HVTVideoPlayerController;

constexpr int W = 320, H = 180;

struct Events : qcs::ads::HVTVideoPlayerControllerDelegate {
    void onVideoEnded(bool error, float percent) override {
        ended = true;
        failed = error;
        this->percent = percent;
    }
    void onCustomControlClicked(const std::string&, float) override {}
    void onVideoTrackEvent(const std::string& event) override { tracked.push_back(event); }
    void onEndCardReady(bool) override {}
    void onEndCardClick(const std::string&) override {}
    void onEndCardTrackEvent(const std::string&, const std::string&) override {}
    bool ended = false, failed = false;
    float percent = 0;
    std::vector<std::string> tracked;
};

std::vector<uint8_t> ffmpegFrame(const std::string& clip, double at) {
    std::string out;
    char time[32];
    std::snprintf(time, sizeof time, "%.3f", at);
    EXPECT_EQ(testing_support::runProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-i", clip, "-ss", time,
                                           "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgba", "pipe:1"},
                                          "", &out),
              0);
    return std::vector<uint8_t>(out.begin(), out.end());
}

class RealVideoOnGL : public ::testing::Test {
protected:
    void SetUp() override {
        // The movie's clock (the loop's) moves only with the test's turns: a
        // slow machine plays it slower, never past a point the test waits for.
        loop.useManualClock(1000);
        screen = std::make_unique<toolkit_test::HeadlessScreen>(W, H);
        if (!screen->available()) GTEST_SKIP() << "no GL context: " << screen->error();
        testing_support::VideoClipOptions o;
        o.width = W;
        o.height = H;
        o.seconds = 2;
        clip = dir.file("ad.mp4");
        std::string error;
        ASSERT_TRUE(testing_support::makeVideoClip(clip, o, error)) << error;
        pf::FFmpegMovie::install();
        window = std::make_shared<qcs::ui::Window>(qcs::ui::Rect{0, 0, W, H});
        qcs::ui::KeyWindow::set(window);
        player = std::make_unique<HVTVideoPlayerController>(&events);
    }
    void TearDown() override {
        player.reset();
        qcs::ui::KeyWindow::set(nullptr);
        pf::FFmpegMovie::uninstall();
        screen.reset();
    }
    template <class F>
    bool turnUntil(F done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            loop.turn(false);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    testing_support::TempDir dir;
    std::string clip;
    std::unique_ptr<toolkit_test::HeadlessScreen> screen;
    framework::MainLoop loop;
    std::shared_ptr<qcs::ui::Window> window;
    Events events;
    std::unique_ptr<HVTVideoPlayerController> player;
};

TEST_F(RealVideoOnGL, TheDecodedPictureIsDrawnAsFfmpegDecodesIt) {
    ASSERT_TRUE(player->load(clip));
    ASSERT_TRUE(turnUntil([&] { return player->loadState() == HVTVideoPlayerController::LOAD_READY; }));
    player->present();
    // The movie goes with the player's end: every wait asks whether it is
    // still there.
    ASSERT_TRUE(turnUntil([&] {
        return player->isPlaying() && player->movie() && player->movie()->getCurrentPlaybackTime() > 0.3;
    }));
    ASSERT_NE(player->movieView(), nullptr);
    EXPECT_EQ(player->movieView()->superview(), window.get());
    // Held at a picture between key frames: the same at every run.
    ASSERT_NE(player->movie(), nullptr) << "the clip ended before it was paused";
    player->movie()->pause();
    player->movie()->setCurrentPlaybackTime(1.3);
    pf::MovieBackend::Picture picture;
    ASSERT_TRUE(turnUntil([&] {
        return player->movie() && player->movie()->currentPicture(picture) && std::abs(picture.time - 1.3) < 0.02;
    })) << (player->movie() ? "no picture at 1.3 s" : "the movie went");
    const testing_support::Picture shot = screen->draw(*window, 0xFF204060u);
    ASSERT_EQ(shot.width, W);
    const std::vector<uint8_t> theirs = ffmpegFrame(clip, picture.time);
    ASSERT_EQ(theirs.size(), size_t(W) * H * 4);
    int largest = 0;
    double sum = 0;
    for (size_t i = 0; i < theirs.size(); ++i) {
        if (i % 4 == 3) continue;  // alpha: the screen has none to compare
        const int d = std::abs(int(shot.rgba[i]) - int(theirs[i]));
        largest = std::max(largest, d);
        sum += d;
    }
    // The scaler's rounding and the texture's filtering differ a little.
    EXPECT_LE(largest, 40);
    EXPECT_LT(sum / (double(W) * H * 3), 2.0);
    EXPECT_TRUE(testing_support::matchesGolden(
        shot, testing_support::sourcePath("cloud/ads/tests/golden/real-video-picture.png"), 24,
        testing_support::keptFolderFor(dir.path())));

    // Played on, it ends completed, and its picture leaves the window.
    player->movie()->play();
    ASSERT_TRUE(turnUntil([&] { return events.ended; }));
    EXPECT_FALSE(events.failed);
    EXPECT_GE(events.percent, 96.0f);
    player->dismiss();
    ASSERT_TRUE(turnUntil([&] { return player->movieView()->superview() == nullptr; }));
}

TEST_F(RealVideoOnGL, AFileOfAnotherKindFailsTheLoad) {
    testing_support::writeFile(dir.file("not-a-video.mp4"), std::string(4096, 'x'));
    ASSERT_TRUE(player->load(dir.file("not-a-video.mp4")));
    ASSERT_TRUE(turnUntil([&] { return player->loadState() == HVTVideoPlayerController::LOAD_FAILED; }));
}

}  // namespace
