/*
 * Drives a ChannelVideoPlayer over a simulated movie and checks what it passes on to its listener
 * and to the platform player beneath it. A typical test scripts an address with a load time and a
 * length, sets the video and its cue points, plays, and turns the main loop by hand while the
 * Recorder gathers the reports in order. Time is a manual clock, so playback takes no real time.
 * The movie scripts are static and are therefore reset before and after each test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cloud/channel/ChannelVideoPlayer.h"
#include "cloud/channel/ChannelVideoPlayerListener.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/lang/Ptr.h"
#include "engine/pf/VideoPlayer.h"
#include "engine/pf/VideoPlayerImpl.h"
#include "engine/pf/video/SimulatedMovie.h"
#include "engine/pf/video/TSVideoPlayerDelegate.h"

namespace {

using pf::SimulatedMovie;

struct Recorder : channel::ChannelVideoPlayerListener {
    void onVideoLoaded() override { add("loaded"); }
    void onCloseButtonPressed() override { add("close"); }
    void onVideoEnded(int reason, float position, float duration) override {
        char line[64];
        // Two fixed decimals make the floats comparable as text, as in "ended 0 2.00 2.00".
        std::snprintf(line, sizeof line, "ended %d %.2f %.2f", reason, position, duration);
        add(line);
    }
    void onPlayListEnded() override { add("list ended"); }
    void onShareButtonPressed() override { add("share"); }
    void onCuePointReached(const pf::VideoPlayerListener::CuePoint& cue) override {
        add("cue " + cue.name + " " + cue.value);
        // Called after the line is recorded and still inside the player's report, so a test can
        // act on the player in the middle of it.
        if (onCue) onCue();
    }
    void add(const std::string& line) { record.push_back(line); }
    std::vector<std::string> record;
    std::function<void()> onCue;
};

// Members are destroyed in reverse order: the player goes first, then the listener it was given by
// address, then the loop.
struct ChannelVideoPlayerTest : ::testing::Test {
    framework::MainLoop loop;
    Recorder listener;
    lang::Ptr<channel::ChannelVideoPlayer> player{new channel::ChannelVideoPlayer("images", &listener, true)};

    void SetUp() override {
        SimulatedMovie::reset();
        loop.useManualClock(10000);  // 10 ms a turn
    }
    void TearDown() override { SimulatedMovie::reset(); }
    void runFor(double seconds) {
        // Adding 0.5 rounds to the nearest microsecond. With 10 ms a turn, runFor(1.0) makes 100
        // turns.
        const uint64_t target = loop.nowMicros() + static_cast<uint64_t>(seconds * 1e6 + 0.5);
        while (loop.nowMicros() < target) loop.turn(false);
    }
    static void script(const std::string& url, double load, double duration) {
        SimulatedMovie::Script s;
        s.loadSeconds = load;
        s.duration = duration;
        SimulatedMovie::setScript(url, s);
    }
    // A raw pointer into the player, so it must not be used after the fixture's player has been
    // dropped.
    pf::VideoPlayer::VideoPlayerImpl* impl() { return player->getPlayer()->getImpl(); }
};

TEST_F(ChannelVideoPlayerTest, ImagesComeFromTheChannelsFolder) {
    EXPECT_EQ(impl()->getCloseButtonImage(), "images/close.png");
    EXPECT_EQ(impl()->getCloseButtonPressedImage(), "images/close_press.png");
    lang::Ptr<channel::ChannelVideoPlayer> bare = new channel::ChannelVideoPlayer("", nullptr, false);
    // Folder and file name are joined as plain text, with no separator added or checked: an empty
    // folder gives "/close.png", and "glued.png" below becomes "imagesglued.png". Callers put the
    // slash in front of the name.
    EXPECT_EQ(bare->getPlayer()->getImpl()->getCloseButtonImage(), "/close.png");
    EXPECT_EQ(bare->getPlayer()->getImpl()->getCloseButtonPressedImage(), "/close_press.png");

    player->addExtraLayer("/age_rate_16.png", 5.0f, 3);
    player->addExtraLayer("glued.png", 1.5f, 8);
    const auto& layers = impl()->getExtraLayers();
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0].image, "images/age_rate_16.png");
    EXPECT_EQ(layers[0].seconds, 5.0f);
    EXPECT_EQ(layers[0].position, 3);
    EXPECT_EQ(layers[0].text, "");
    EXPECT_EQ(layers[0].auxText, "");
    EXPECT_EQ(layers[0].auxValue, 0.0f);
    EXPECT_EQ(layers[1].image, "imagesglued.png");

    EXPECT_TRUE(player->addExtraButton("share", "/share.png", 0));
    // The id is already taken, so another image and position do not help, and the first button
    // keeps its own.
    EXPECT_FALSE(player->addExtraButton("share", "/other.png", 2));  // refused by the platform player
    EXPECT_EQ(impl()->getExtraButtons()[0].image, "/share.png");      // passed on unchanged
}

TEST_F(ChannelVideoPlayerTest, ReportsNarrowToTheChannelsAndEveryCuePointPasses) {
    script("http://v.test/a", 0.1, 2.0);
    player->setVideo("http://v.test/a", 0);
    // Q25 and Q50 lie 1 ms apart, less than one 10 ms turn, so this also checks that two points
    // passed in the same turn are both reported, in order.
    player->setCuePoints({{"Q25", "quartile", 0.5f}, {"Q50", "quartile", 0.501f}, {"ad1", "ad", 1.5f}});
    EXPECT_EQ(impl()->getCuePoints().size(), 3u);
    EXPECT_EQ(impl()->getCuePoints()[2].value, "ad");
    EXPECT_TRUE(player->play());
    player->show();
    // Leaves room for the 0.1 s load and the 2 s movie, so the end of the list is reached too.
    runFor(3.0);
    EXPECT_EQ(listener.record, (std::vector<std::string>{"loaded", "cue Q25 quartile", "cue Q50 quartile",
                                                         "cue ad1 ad", "ended 0 2.00 2.00", "list ended"}));
}

TEST_F(ChannelVideoPlayerTest, PauseResumeAndTheCloseButton) {
    script("http://v.test/b", 0.0, 30.0);
    player->setVideo("http://v.test/b", 0);
    player->play();
    // The script has no load time, so one turn gets the video going before it is paused.
    loop.turn(false);
    player->pause();
    EXPECT_TRUE(player->isPaused());
    player->resume();
    EXPECT_FALSE(player->isPaused());
    player->getPlayer()->getDelegate()->closeButtonClicked();
    EXPECT_EQ(listener.record.back(), "close");
}

TEST_F(ChannelVideoPlayerTest, OnlyTheButtonShareExactlyIsASharePress) {
    script("http://v.test/c", 0.0, 30.0);
    // Ids are compared exactly, so these three count as different buttons and each is accepted.
    ASSERT_TRUE(player->addExtraButton("share", "/share.png", 0));
    ASSERT_TRUE(player->addExtraButton("Share", "/share.png", 1));
    ASSERT_TRUE(player->addExtraButton("share ", "/share.png", 2));
    player->setVideo("http://v.test/c", 0);
    player->play();
    loop.turn(false);
    // Drops the reports of the start, so that the checks below see button presses alone.
    listener.record.clear();
    pf::TSVideoPlayerDelegate* delegate = player->getPlayer()->getDelegate();
    delegate->onButtonPressed("Share");
    delegate->onButtonPressed("share ");
    EXPECT_TRUE(listener.record.empty());
    delegate->onButtonPressed("share");
    EXPECT_EQ(listener.record, (std::vector<std::string>{"share"}));
}

TEST_F(ChannelVideoPlayerTest, AListenerMayCloseThePlayerWhileCuePointsAreReported) {
    script("http://v.test/d", 0.0, 10.0);
    player->setVideo("http://v.test/d", 0);
    // The points are 5 ms apart, so the listener can drop the player while the second is still due
    // in the same turn.
    player->setCuePoints({{"ad1", "ad", 0.5f}, {"Q25", "quartile", 0.505f}});
    listener.onCue = [&] {
        listener.onCue = nullptr;
        player->close();
        player = nullptr;  // the view lets go of its player at an ad break
    };
    // A reference of its own keeps the platform player alive after the listener has let go of the
    // channel player.
    lang::Ptr<pf::VideoPlayer> platform = player->getPlayer();
    player->play();
    runFor(1.0);
    EXPECT_EQ(player, nullptr);
    ASSERT_GE(listener.record.size(), 2u);
    EXPECT_EQ(listener.record[1], "cue ad1 ad");
}

TEST_F(ChannelVideoPlayerTest, WithoutAListenerItPlaysAndReportsNothing) {
    lang::Ptr<channel::ChannelVideoPlayer> silent = new channel::ChannelVideoPlayer("images", nullptr, true);
    script("http://v.test/e", 0.0, 0.5);
    silent->setVideo("http://v.test/e", 0);
    silent->setCuePoints({{"Q25", "quartile", 0.1f}});
    EXPECT_TRUE(silent->play());
    runFor(1.0);
    // Shows that the movie really ran to its end, so the silence is not due to a video that never
    // played.
    EXPECT_TRUE(silent->getPlayer()->getImpl()->isPlayListFinished());
    EXPECT_TRUE(listener.record.empty());
}

TEST_F(ChannelVideoPlayerTest, APlayerThatOutlivesItsChannelLayerReportsToNoOne) {
    script("http://v.test/f", 0.0, 0.5);
    // Taken before the channel player is dropped below; from then on this reference keeps the
    // platform player going to the end of its list.
    lang::Ptr<pf::VideoPlayer> platform = player->getPlayer();
    player->setVideo("http://v.test/f", 0);
    player->play();
    player = nullptr;
    runFor(1.0);
    EXPECT_TRUE(listener.record.empty());
    EXPECT_TRUE(platform->getImpl()->isPlayListFinished());
}

}  // namespace
