// The game draws the cloud's key window over its own frame on the real GL
// context (offscreen, llvmpipe, read back): the rewarded hint video our
// scripts show, from the local cloud, lies over the game while it plays and
// takes the touches on it (its skip button skips it, the game hears
// nothing); once it is gone the game has its touches again. An empty key
// window draws nothing and takes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "cloud/ads/AdsVideoOverlay.h"
#include "cloud/ads/HVTVideoPlayerController.h"
#include "cloud/loginui/Button.h"
#include "cloud/loginui/KeyWindow.h"
#include "cloud/loginui/Window.h"
#include "cloud/loginui/MovieView.h"
#include "engine/pf/video/FFmpegMovie.h"
#include "engine/pf/video/SimulatedMovie.h"
#include "engine/pf/webview/WpePageBackend.h"
#include "pemberlock/core/tests/OnlineGLGameTest.h"
#include "testing/TempDir.h"
#include "testing/VideoClip.h"
#include "testing/cloud/PlaySetup.h"

namespace {

constexpr int W = 480, H = 320;

// The first view of the tree that is a T, depth first.
template <class T>
T* findIn(qcs::ui::View& view) {
    if (auto* v = dynamic_cast<T*>(&view)) return v;
    for (const auto& sub : view.subviews())
        if (T* found = findIn<T>(*sub)) return found;
    return nullptr;
}

framework::TouchEvent touch(uint32_t id, float x, float y) {
    framework::TouchEvent t;
    t.id = id;
    t.x = x;
    t.y = y;
    return t;
}

// How many pixels of the two pictures differ.
int differing(const testing_support::Picture& a, const testing_support::Picture& b) {
    int n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) n += a.at(x, y) != b.at(x, y);
    return n;
}

class KeyWindowOnGL : public OnlineGLGameTest {
protected:
    void SetUp() override {
        OnlineGLGameTest::SetUp();
        pf::SimulatedMovie::reset();
        // Long enough to look at while it plays.
        pf::SimulatedMovie::Script movie;
        movie.loadSeconds = 0.1;
        movie.duration = 8;
        pf::SimulatedMovie::setDefaultScript(movie);
    }
    void TearDown() override {
        endGLGame();
        pf::SimulatedMovie::reset();
        OnlineGLGameTest::TearDown();
    }

    // The hint's rewarded video on the cloud, as tessel-cloud starts with it.
    void putHintVideo() { localcloud::setUpForPlay(cloud, ""); }
    void startGLGame(bool online) {
        if (online)
            setenv("TESSEL_CLOUD_URL", cloud.address().c_str(), 1);
        else
            unsetenv("TESSEL_CLOUD_URL");
        gl = std::make_unique<gametest::GLGame>(W, H);
    }
    qcs::ui::Window& window() { return *gl->app().getKeyWindow(); }
    void hintVideoUnderItsOverlay(bool withLivePage);
};

TEST_F(KeyWindowOnGL, TheHintVideoLiesOverTheGameAndItsSkipButtonTakesTheTouch) {
    folders.addBuiltBundle();
    putHintVideo();
    startGLGame(true);
    ASSERT_TRUE(framesUntil([&] { return eval("online.hintReady") == "true"; })) << "the hint video did not load";
    // From here the game's frame is a plain colour, so that the picture is
    // the same at every run; the online part of the scripts still ticks.
    run("setBGColor(32, 64, 96) function update(dt) online.tick() end");
    // And the clock steps a frame a turn: the video plays the same each run.
    loop.useManualClock(16667);
    frame();
    const testing_support::Picture plain = screen();
    ASSERT_EQ(plain.width, W);
    ASSERT_EQ(plain.height, H);
    EXPECT_EQ(plain.at(W / 2, H / 2), plain.at(3, 3));
    EXPECT_TRUE(window().subviews().empty());

    run("online.showHintVideo()");
    ASSERT_TRUE(framesUntil([&] { return findIn<qcs::ads::AdsVideoOverlay>(window()) != nullptr; }));
    qcs::ads::AdsVideoOverlay* overlay = findIn<qcs::ads::AdsVideoOverlay>(window());
    EXPECT_EQ(overlay->frame().width, W) << "as large as the screen";
    for (int i = 0; i < 60; ++i) frame();
    const testing_support::Picture shown = screen();
    EXPECT_GT(differing(plain, shown), 500) << "the overlay is drawn over the game's frame";
    EXPECT_EQ(shown.at(W / 2, H / 2), plain.at(W / 2, H / 2)) << "the video itself is not drawn";
    testing_support::TempDir kept;
    EXPECT_TRUE(testing_support::matchesGolden(
        shown, testing_support::sourcePath("pemberlock/core/tests/golden/hint-video-over-game.png"), 24,
        testing_support::keptFolderFor(kept.path())));

    // A touch in the middle is the overlay's (it covers the game): the
    // scripts see no touch.
    gl->app().touchBegan(touch(1, W / 2, H / 2));
    EXPECT_TRUE(gl->app().getTouches().empty());
    frame();
    EXPECT_EQ(eval("touchcount"), "0");
    gl->app().touchEnded(touch(1, W / 2, H / 2));

    // The countdown over, the skip button takes its touch and skips; the overlay leaves.
    EXPECT_FALSE(overlay->skipLabel().isHidden()) << "the countdown runs";
    ASSERT_TRUE(framesUntil([&] { return !overlay->skipButton().isHidden(); }));
    const qcs::ui::Rect skip = overlay->skipButton().frame();
    const float sx = skip.x + skip.width / 2, sy = skip.y + skip.height / 2;
    gl->app().touchBegan(touch(2, sx, sy));
    EXPECT_TRUE(gl->app().getTouches().empty()) << "the game does not have the skip button's touch";
    gl->app().touchEnded(touch(2, sx, sy));
    ASSERT_TRUE(framesUntil([&] { return window().subviews().empty(); })) << "the skipped video stays";
    frame();
    const testing_support::Picture after = screen();
    EXPECT_EQ(differing(plain, after), 0) << "nothing of the overlay is left";

    // The window empty again, the game has its touches.
    gl->app().touchBegan(touch(3, W / 2, H / 2));
    EXPECT_EQ(gl->app().getTouches().size(), 1u);
    frame();
    EXPECT_EQ(eval("touchcount"), "1");
    gl->app().touchEnded(touch(3, W / 2, H / 2));
}

// The hint's video as the player meets it: the local cloud serves a clip
// made by our own tool, FFmpeg decodes it, and its pictures fill the screen
// under the overlay (countdown, label; a tap shows the strip), hiding the
// paused level with its buttons and texts; its countdown over, the close
// button shows over the picture. With a page of the real web engine alive
// (the game keeps one from its start) the same picture shows: the movie and
// the overlay lie in the key window's order, whatever pages there are.
void KeyWindowOnGL::hintVideoUnderItsOverlay(bool withLivePage) {
    lang::Ptr<pf::WpePageBackend> livePage;
    if (withLivePage) {
        std::string why;
        ASSERT_TRUE(pf::WpePageBackend::isAvailable(why)) << "the web engine does not start here: " << why;
        livePage = new pf::WpePageBackend();
        livePage->loadHTMLString("<html></html>", "");
        ASSERT_GT(pf::WpePageBackend::getLiveCount(), 0);
    }
    folders.addBuiltBundle();
    testing_support::TempDir files;
    testing_support::VideoClipOptions clip;
    clip.width = 480;
    clip.height = 320;
    clip.seconds = 20;  // plays on the sound's clock: it must not end while a loaded machine catches up
    std::string error;
    ASSERT_TRUE(testing_support::makeVideoClip(files.file("hint_video.mp4"), clip, error)) << error;
    localcloud::setUpForPlay(cloud, files.path());
    pf::FFmpegMovie::install();
    struct Uninstall {
        ~Uninstall() { pf::FFmpegMovie::uninstall(); }
    } uninstall;
    startGLGame(true);
    ASSERT_TRUE(framesUntil([&] { return eval("online.hintReady") == "true"; })) << "the hint video did not load";
    run("online.showHintVideo()");
    qcs::ui::MovieView* movieView = nullptr;
    // Held as soon as it plays: a loaded machine's slow frames must not let it run to its end.
    ASSERT_TRUE(framesUntil([&] {
        movieView = findIn<qcs::ui::MovieView>(window());
        return movieView && movieView->movie() &&
               movieView->movie()->getPlaybackState() == pf::MovieBackend::PLAYBACK_PLAYING;
    })) << "the video did not play";
    movieView->movie()->pause();
    // The player's view appears TRANSITION_SECONDS of frame time after it
    // starts the movie, and plays it again then: stepped past that on the
    // manual clock, so that the hold below comes after it at every run
    // (held during it, a slow machine's movie played on past the hold).
    loop.useManualClock(16667);
    for (int i = 0; i * 0.016667 < 2 * qcs::ads::HVTVideoPlayerController::TRANSITION_SECONDS; ++i) frame();
    movieView->movie()->pause();
    ASSERT_TRUE(framesUntil([&] {
        pf::MovieBackend::Picture p;
        return movieView->movie()->currentPicture(p);
    })) << "no picture";
    qcs::ads::AdsVideoOverlay* overlay = findIn<qcs::ads::AdsVideoOverlay>(window());
    ASSERT_NE(overlay, nullptr);
    // Held at 1.5 s: the countdown and the strip stand still.
    pf::MovieBackend* movie = movieView->movie();
    movie->pause();
    movie->setCurrentPlaybackTime(1.5);
    pf::MovieBackend::Picture p;
    ASSERT_TRUE(framesUntil([&] { return movie->currentPicture(p) && std::abs(p.time - 1.5) < 0.02; }))
        << "the picture shown is at " << p.time << " s, the movie at " << movie->getCurrentPlaybackTime() << " s, state "
        << movie->getPlaybackState();
    overlay->onUpdate(movie->getCurrentPlaybackTime(), movie->getDuration());
    // The clock steps a frame a turn: the strip stands where it does at every run.
    overlay->onTap(true);
    for (int i = 0; i < 40; ++i) frame();  // the strip slides in
    // Held there again (the tap may have let it play on), for the golden.
    movie->pause();
    movie->setCurrentPlaybackTime(1.5);
    ASSERT_TRUE(framesUntil([&] { return movie->currentPicture(p) && std::abs(p.time - 1.5) < 0.02; }));
    overlay->onUpdate(movie->getCurrentPlaybackTime(), movie->getDuration());
    frame();
    const testing_support::Picture shown = screen();
    ASSERT_EQ(shown.width, W);
    EXPECT_FALSE(overlay->adsLabel().isHidden());
    EXPECT_FALSE(overlay->progressView().isHidden());
    EXPECT_EQ(overlay->progressView().frame().y, H - overlay->progressView().frame().height);
    // The video's picture fills the screen: the level and its buttons are gone under it.
    int striped = 0;
    for (int y = 100; y < 220; y += 10)
        for (int x = 20; x < 460; x += 10) striped += (shown.at(x, y) & 0xFF) < 0x60 && ((shown.at(x, y) >> 16) & 0xFF) > 0x90;
    EXPECT_GT(striped, 100) << "the clip's blue stripes";
    // The clip's picture at 1.5 s under the countdown, the label and the strip.
    // A few pixels on the edges of its stripes came out up to 33 levels
    // apart between a two-core and an eight-core machine.
    testing_support::TempDir kept;
    ASSERT_TRUE(movie->currentPicture(p));
    EXPECT_TRUE(testing_support::matchesGolden(
        shown, testing_support::sourcePath("pemberlock/core/tests/golden/hint-video-under-overlay.png"), 40,
        testing_support::keptFolderFor(kept.path())))
        << "the picture shown is at " << p.time << " s";

    // Past its minimum time the rewarded video's close button shows, over
    // the picture: the frame with it differs from the same frame without it
    // (the movie held still) where the button lies.
    movie->setCurrentPlaybackTime(std::min(movie->getDuration() - 1, 12.0));
    ASSERT_TRUE(framesUntil([&] {
        overlay->onUpdate(movie->getCurrentPlaybackTime(), movie->getDuration());
        return !overlay->skipButton().isHidden() && movie->currentPicture(p) && p.time > 10;
    })) << "the countdown never ended";
    frame();
    const testing_support::Picture withClose = screen();
    overlay->skipButton().setHidden(true);
    frame();
    const testing_support::Picture withoutClose = screen();
    overlay->skipButton().setHidden(false);
    const qcs::ui::Rect close = overlay->skipButton().frame();
    int drawn = 0;
    for (int y = int(close.y); y < int(close.y + close.height); ++y)
        for (int x = int(close.x); x < int(close.x + close.width); ++x)
            drawn += withClose.at(x, y) != withoutClose.at(x, y);
    EXPECT_GT(drawn, int(close.width * close.height) / 4) << "the close button is not drawn over the picture";
}

TEST_F(KeyWindowOnGL, TheHintVideoShowsItsPicturesUnderTheOverlay) {
    hintVideoUnderItsOverlay(false);
}

TEST_F(KeyWindowOnGL, TheHintVideoShowsItsOverlayOverThePictureWhileARealPageLives) {
    hintVideoUnderItsOverlay(true);
}

TEST_F(KeyWindowOnGL, AnEmptyWindowDrawsNothingAndAViewInItIsDrawnOverTheGame) {
    folders.addStartScripts("function createStartUpAssets() setBGColor(40, 60, 90) end");
    startGLGame(false);
    frame();
    const testing_support::Picture plain = screen();
    int other = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) other += plain.at(x, y) != 0xFF5A3C28u;
    EXPECT_EQ(other, 0) << "the empty window draws nothing over the game's background";

    // A half-transparent card in the middle.
    auto card = std::make_shared<qcs::ui::View>(qcs::ui::Rect{100, 80, 200, 100});
    card->setBackgroundColor(0x80FFFFFFu);
    window().addSubview(card);
    frame();
    const testing_support::Picture withCard = screen();
    EXPECT_EQ(withCard.at(10, 10), plain.at(10, 10)) << "beside the card: the game";
    const uint32_t mid = withCard.at(200, 130);
    EXPECT_NE(mid, plain.at(200, 130));
    EXPECT_NEAR(int(mid & 0xFF), (0x28 + 0xFF) / 2, 2) << "the card blends over the game's frame";

    // A touch beside it is the game's, on it the window's.
    gl->app().touchBegan(touch(1, 10, 10));
    gl->app().touchBegan(touch(2, 200, 130));
    EXPECT_EQ(gl->app().getTouches().size(), 1u);
    EXPECT_TRUE(window().holdsTouch(2));

    // Gone, nothing of it is drawn.
    card->removeFromSuperview();
    frame();
    EXPECT_EQ(differing(plain, screen()), 0);
}

}  // namespace
