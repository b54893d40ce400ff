// A playing video ad's overlay drawn for real over the game's frame: the
// player lays it into the key window, which is drawn on llvmpipe over the
// cleared frame and read back; the picture matches its golden, a touch on
// the skip button skips, and the overlay leaves the window with the player.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cloud/ads/HVTVideoPlayerController.h"
#include "cloud/loginui/KeyWindow.h"
#include "cloud/loginui/Window.h"
#include "cloud/loginui/tests/ToolkitPictures.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/io/AppFolders.h"
#include "engine/pf/video/SimulatedMovie.h"
#include "testing/TempDir.h"

namespace {

using qcs::ads::HVTVideoPlayerController;
using toolkit_test::rgb;

constexpr int W = 240, H = 160;
constexpr uint32_t GAME = 0xFF204060u;  // the game's frame (ARGB)
const std::string VIDEO = "https://v.test/overlay.mp4";

struct Events : qcs::ads::HVTVideoPlayerControllerDelegate {
    void onVideoEnded(bool, float) override { all.push_back("ended"); }
    void onCustomControlClicked(const std::string& control, float) override { all.push_back(control); }
    void onVideoTrackEvent(const std::string& event) override { all.push_back(event); }
    void onEndCardReady(bool) override {}
    void onEndCardClick(const std::string&) override {}
    void onEndCardTrackEvent(const std::string&, const std::string&) override {}
    std::vector<std::string> all;
};

// Near white: text pixels, antialiased edges aside.
bool light(uint32_t abgr) { return (abgr & 0xFF) > 200 && ((abgr >> 8) & 0xFF) > 200 && ((abgr >> 16) & 0xFF) > 200; }

int lightIn(const testing_support::Picture& p, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += light(p.at(x, y));
    return n;
}

class VideoOverlayOnGL : public ::testing::Test {
protected:
    void SetUp() override {
        screen = std::make_unique<toolkit_test::HeadlessScreen>(W, H);
        if (!screen->available()) GTEST_SKIP() << "no GL context: " << screen->error();
        // A bundle without the ads' images: the buttons' own fallback is drawn.
        savedBundle = io::getBundleRoot();
        io::setBundleRoot(dir.path() + "/bundle/");
        pf::SimulatedMovie::reset();
        pf::SimulatedMovie::Script s;
        s.loadSeconds = 0.5;
        s.duration = 8;
        pf::SimulatedMovie::setScript(VIDEO, s);
        loop.useManualClock(10000);
        t0 = loop.nowMicros();
        window = std::make_shared<qcs::ui::Window>(qcs::ui::Rect{0, 0, W, H});
        qcs::ui::KeyWindow::set(window);
    }
    void TearDown() override {
        player.reset();
        qcs::ui::KeyWindow::set(nullptr);
        pf::SimulatedMovie::reset();
        io::setBundleRoot(savedBundle);
        screen.reset();
    }
    void runTo(double s) {
        const uint64_t target = t0 + static_cast<uint64_t>(s * 1e6 + 0.5);
        while (loop.nowMicros() < target) loop.turn(false);
    }
    testing_support::Picture frame() { return screen->draw(*window, GAME); }

    testing_support::TempDir dir;
    std::string savedBundle;
    std::unique_ptr<toolkit_test::HeadlessScreen> screen;
    framework::MainLoop loop;
    uint64_t t0 = 0;
    std::shared_ptr<qcs::ui::Window> window;
    Events events;
    std::unique_ptr<HVTVideoPlayerController> player = std::make_unique<HVTVideoPlayerController>(&events);
};

TEST_F(VideoOverlayOnGL, TheOverlayIsDrawnOverTheGameWhileTheAdPlays) {
    const uint32_t game = rgb(0x20, 0x40, 0x60);
    player->setMode(HVTVideoPlayerController::MODE_OVERLAY, R"({"minViewTimeSeconds": 5, "showAdsLabel": true})");
    ASSERT_TRUE(player->load(VIDEO));
    runTo(1);
    EXPECT_EQ(frame().at(W - 10, H - 10), game) << "nothing over the game before the showing";
    player->present();
    ASSERT_EQ(player->overlay()->superview(), window.get());
    // Two seconds in: 3 s of the countdown left, 6 s of the video.
    runTo(3.5);
    player->handleTap();
    // The strip slides in from below the bottom edge over half a second.
    EXPECT_EQ(player->overlay()->progressView().frame().y, H);
    window->advance(0.25f);
    EXPECT_GT(player->overlay()->progressView().frame().y, H - 41);
    EXPECT_LT(player->overlay()->progressView().frame().y, H);
    window->advance(0.25f);
    const testing_support::Picture shot = frame();
    ASSERT_EQ(shot.width, W);

    EXPECT_EQ(shot.at(W - 3, 3), game) << "the skip button waits for the countdown";
    EXPECT_GT(lightIn(shot, W - 35, 15, W - 15, 35), 3) << "the countdown number";
    EXPECT_EQ(player->overlay()->skipLabel().text(), "3");
    EXPECT_EQ(player->overlay()->progressView().label().text(), "0:06");
    // The ads label and the link box dim the game behind them.
    EXPECT_LT(int(shot.at(3, H - 3) & 0xFF), 0x20) << "the label's band";
    EXPECT_LT(int((shot.at(W - 8, H - 45) >> 16) & 0xFF), 0x60) << "the link box";
    EXPECT_GT(lightIn(shot, 0, H - 18, W - 70, H), 10) << "ADVERTISEMENT";
    // The strip sits on the bottom edge: its bar a quarter played.
    const qcs::ui::Rect strip = player->overlay()->progressView().frame();
    const qcs::ui::Rect bar = player->overlay()->progressView().barFrame();
    EXPECT_EQ(strip.y, H - 41);
    const int barY = int(strip.y + bar.y + bar.height / 2);
    const int barX = int(strip.x + bar.x);
    EXPECT_EQ(shot.at(barX + 2, barY), rgb(0x40, 0x40, 0x40)) << "played";
    EXPECT_EQ(shot.at(barX + int(bar.width) - 3, barY), rgb(0xBF, 0xBF, 0xBF)) << "still to play";
    EXPECT_TRUE(testing_support::matchesGolden(shot,
                                               testing_support::sourcePath("cloud/ads/tests/golden/video-overlay.png"),
                                               24, testing_support::keptFolderFor(dir.path())));

    // The countdown over, a touch on the skip button skips; the overlay
    // leaves the window with the player.
    runTo(6.5);
    const testing_support::Picture open = frame();
    EXPECT_NE(open.at(W - 3, 3), game) << "the skip button is drawn";
    window->touchDown(1, W - 10, 10);
    window->touchUp(1, W - 10, 10);
    EXPECT_EQ(events.all.back(), "skip");
    runTo(7.5);
    EXPECT_EQ(events.all.back(), "ended");
    EXPECT_EQ(player->overlay()->superview(), nullptr);
    EXPECT_EQ(frame().at(W - 10, H - 10), game);
}

// While the video loads, a large white spinner turns in the middle of the
// screen, its box on whole pixels, under the overlay; it goes when the video
// plays, and it is not drawn once the player has left.
TEST_F(VideoOverlayOnGL, TheSpinnerTurnsWhileTheVideoLoadsAndGoesWhenItPlays) {
    pf::SimulatedMovie::Script s;
    s.loadSeconds = 2;
    s.duration = 3;
    pf::SimulatedMovie::setScript(VIDEO, s);
    player->setMode(HVTVideoPlayerController::MODE_OVERLAY, "");
    ASSERT_TRUE(player->load(VIDEO));
    player->present();
    ASSERT_NE(player->spinner(), nullptr);
    const qcs::ui::Rect box = player->spinner()->frame();
    // (240 - 37) / 2 and (160 - 37) / 2, cut to whole pixels.
    EXPECT_EQ(box.x, 101);
    EXPECT_EQ(box.y, 61);
    EXPECT_EQ(box.width, qcs::ads::ActivitySpinner::LARGE_SIZE);
    const auto& sub = window->subviews();
    const auto at = [&](const qcs::ui::View* v) { return std::find_if(sub.begin(), sub.end(), [&](const auto& p) { return p.get() == v; }) - sub.begin(); };
    EXPECT_LT(at(player->movieView()), at(player->spinner()));
    EXPECT_LT(at(player->spinner()), at(player->overlay()));

    runTo(1);
    const testing_support::Picture loading = frame();
    const int x0 = int(box.x), y0 = int(box.y), x1 = x0 + int(box.width), y1 = y0 + int(box.height);
    EXPECT_GT(lightIn(loading, x0, y0, x1, y1), 20) << "the spinner's bars";
    EXPECT_EQ(lightIn(loading, x0 + 14, y0 + 14, x1 - 14, y1 - 14), 0) << "its hollow centre";
    // Around it (clear of the overlay's buttons in the corners) nothing is white.
    EXPECT_EQ(lightIn(loading, x0 - 30, y0 - 20, x1 + 30, y1 + 20) - lightIn(loading, x0, y0, x1, y1), 0);

    runTo(2.5);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(lightIn(frame(), x0, y0, x1, y1), 0) << "gone while the video plays";
    runTo(7);
    EXPECT_FALSE(player->isPresented());
    EXPECT_EQ(player->spinner()->superview(), nullptr);
    EXPECT_EQ(lightIn(frame(), 0, 0, W, H), 0);
}

}  // namespace
