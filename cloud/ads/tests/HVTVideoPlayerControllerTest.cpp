// The full-screen ad player over the simulated movie on the main loop's
// manual clock: tracking order, quartiles, the completion threshold, skip,
// the load time-out, stalls, the end card and presentation states.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cloud/ads/HVTVideoPlayerController.h"
#include "cloud/ads/VideoEndCard.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/pf/video/SimulatedMovie.h"

namespace {

using qcs::ads::HVTVideoPlayerController;
using qcs::ads::VideoEndCard;
using pf::SimulatedMovie;
using Strings = std::vector<std::string>;

// The script is registered under this address, so a test has to load exactly this text to get the
// scripted movie.
const std::string VIDEO = "https://v.test/ad.mp4";

// Turns an end report into one comparable text: ended(true, 97) gives "ended error 97". Rounding
// to a whole percent absorbs the small drift between the clock's steps and the position asked for.
std::string ended(bool error, float percent) {
    char text[64];
    std::snprintf(text, sizeof text, "ended %s %.0f", error ? "error" : "ok", static_cast<double>(percent));
    return text;
}

// Writes the different delegate calls into one list, so a test can check their order across kinds,
// such as a card click after "complete". The percentage of a control click is kept apart in
// lastPercent, where a test can compare it with a tolerance.
struct Recorder : qcs::ads::HVTVideoPlayerControllerDelegate {
    void onVideoEnded(bool error, float percent) override {
        events.push_back(ended(error, percent));
        lastPercent = percent;
    }
    void onCustomControlClicked(const std::string& control, float percent) override {
        events.push_back("control " + control);
        lastPercent = percent;
    }
    void onVideoTrackEvent(const std::string& event) override { events.push_back(event); }
    void onEndCardReady(bool success) override { events.push_back(success ? "card ready" : "card failed"); }
    void onEndCardClick(const std::string& url) override { events.push_back("card click " + url); }
    void onEndCardTrackEvent(const std::string& type, const std::string& id) override {
        events.push_back("card track " + type + " " + id);
    }
    Strings events;
    // Below any real percentage, so it shows that no call with a percentage has come yet.
    float lastPercent = -1;
};

// An end card that loads as told and records what the player asks of it.
struct ScriptedEndCard : VideoEndCard {
    explicit ScriptedEndCard(Listener* l) : listener(l) {}
    void load(const std::string& content, const std::string& standard) override {
        // The bar keeps the two arguments apart: an address with an empty standard is recorded as
        // the address followed by a bare bar.
        loaded = content + "|" + standard;
    }
    void present() override { presented = true; }
    // After this the listener is null, so a test must not call through it once the player has let
    // the card go.
    void detach() override { listener = nullptr; }
    Listener* listener;
    std::string loaded;
    bool presented = false;
};

// Runs the player against a clock that moves as the loop turns, so seconds of video take no real
// waiting. Times in the tests are seconds since SetUp. The simulated movie's scripts and the card
// factory are static and outlive a test, which is why both are reset around it.
class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        SimulatedMovie::reset();
        loop.useManualClock(10000);
        t0 = loop.nowMicros();
        // The default for tests that set no script: ready after half a second, eight seconds long,
        // so the quartiles fall at 2, 4 and 6 seconds of play.
        script(0.5, 8.0);
    }
    void TearDown() override {
        VideoEndCard::setFactory(nullptr);
        SimulatedMovie::reset();
    }
    // Replaces the script for VIDEO and is called before the load it is meant for. A negative load
    // time means the movie does not become ready, and a negative failAt that it plays without
    // failing.
    void script(double load, double duration, double failAt = -1) {
        SimulatedMovie::Script s;
        s.loadSeconds = load;
        s.duration = duration;
        s.failAt = failAt;
        SimulatedMovie::setScript(VIDEO, s);
    }
    // Takes a point in time since SetUp, not a length; a point already passed turns nothing.
    // Adding 0.5 rounds to the nearest microsecond, so a sum such as 0.7 + 3.2 is not cut one
    // short.
    void runTo(double s) {
        const uint64_t target = t0 + static_cast<uint64_t>(s * 1e6 + 0.5);
        while (loop.nowMicros() < target) loop.turn(false);
    }
    double now() const { return static_cast<double>(loop.nowMicros() - t0) / 1e6; }
    // Turns until the delegate heard the end (at most a minute of clock).
    void runToEnd() {
        // The limit makes a showing that does not end fail in the test's comparison instead of
        // hanging the run.
        const double limit = now() + 60;
        // rfind from position 0 is a test for the prefix. Just the last event is looked at, so a
        // test with a second showing clears the list first; otherwise the old end would stop this
        // loop at once.
        while (now() < limit && (recorder.events.empty() || recorder.events.back().rfind("ended", 0) != 0))
            loop.turn(false);
    }
    // Loads now and presents at the given time since SetUp. With the default of 1.0 the default
    // movie has been ready for half a second; an earlier time presents a movie that is still
    // loading.
    void startShowing(double at = 1.0) {
        ASSERT_TRUE(player->load(VIDEO));
        runTo(at);
        player->present();
    }

    framework::MainLoop loop;
    uint64_t t0 = 0;
    Recorder recorder;
    // Holds a plain pointer to the recorder. Being declared last, the player is destroyed first,
    // while the recorder and the loop still exist.
    std::unique_ptr<HVTVideoPlayerController> player = std::make_unique<HVTVideoPlayerController>(&recorder);
};

TEST_F(PlayerTest, PlayedToTheEndSendsEveryEventInOrder) {
    player->setMode(HVTVideoPlayerController::MODE_OVERLAY, "");
    startShowing();
    EXPECT_TRUE(player->isPresented());
    runToEnd();
    EXPECT_EQ(recorder.events, (Strings{"Impression", "start", "firstQuartile", "midpoint", "thirdQuartile",
                                        "complete", ended(false, 100)}));
    // After the end the player is back in its first state, which is what lets the same object load
    // again in the next test's loop.
    EXPECT_FALSE(player->isPresented());
    EXPECT_FALSE(player->isViewOnScreen());
    EXPECT_EQ(player->loadState(), HVTVideoPlayerController::LOAD_NONE);
}

// Checks come once a second: a two-second video passes two bands in one
// check and the last at its end; none is lost.
TEST_F(PlayerTest, ShortVideosSendEveryQuartile) {
    // One player gives all three showings. In the one-second video the three bands are passed
    // within a single check interval, so they have to be caught up in order rather than sent one
    // per check.
    for (double duration : {1.0, 2.0, 3.0}) {
        recorder.events.clear();
        script(0.1, duration);
        ASSERT_TRUE(player->load(VIDEO)) << duration;
        // Counted from now(), since the clock has moved on in earlier rounds; 0.2 s covers the 0.1
        // s load.
        runTo(now() + 0.2);
        player->present();
        runToEnd();
        EXPECT_EQ(recorder.events, (Strings{"Impression", "start", "firstQuartile", "midpoint", "thirdQuartile",
                                            "complete", ended(false, 100)}))
            << duration;
    }
}

TEST_F(PlayerTest, SkipAtFortyPercentSendsSkipAndNoComplete) {
    VideoEndCard::setFactory([](VideoEndCard::Listener* l) { return std::make_unique<ScriptedEndCard>(l); });
    player->setMode(HVTVideoPlayerController::MODE_OVERLAY, "");
    player->loadEndCard("<p>card</p>", "mraid");
    startShowing(0.7);
    // The movie starts playing at 0.7 s (it was ready at 0.5 s).
    runTo(0.7 + 3.2);
    // 3.2 s of 8 s is 40 %: past the first quartile at 25 % and short of the midpoint at 50 %. A
    // skip ends the showing without the error flag.
    player->overlay()->skipTapped();
    runToEnd();
    EXPECT_EQ(recorder.events, (Strings{"Impression", "start", "firstQuartile", "skip", ended(false, 40)}));
    EXPECT_FALSE(player->isEndCardVisible());
}

TEST_F(PlayerTest, EndAtNinetySevenPercentCountsAsCompleted) {
    // The movie fails at 97 %: a playback error ends the showing with the error flag.
    script(0.1, 10.0, 9.7);
    startShowing(0.2);
    runToEnd();
    // 9.7 s of 10 s is 97 %. The same percentage gives "complete" after a skip below, but not
    // here, where the showing ended through an error.
    EXPECT_EQ(recorder.events.back(), ended(true, 97));
    EXPECT_NE(std::find(recorder.events.begin(), recorder.events.end(), "Error"), recorder.events.end());
    EXPECT_EQ(std::find(recorder.events.begin(), recorder.events.end(), "complete"), recorder.events.end());

    // The viewer skips at 97 %: completed.
    recorder.events.clear();
    script(0.1, 10.0);
    player->setMode(HVTVideoPlayerController::MODE_OVERLAY, "");
    // Kept in a variable because the clock moves on while startShowing runs, and the skip is timed
    // from the same point.
    const double start = now() + 0.2;
    startShowing(start);
    runTo(start + 9.7);
    player->overlay()->skipTapped();
    runToEnd();
    // "complete" follows "skip": the threshold is applied when the showing ends, and the reported
    // percentage stays 97 rather than being raised to 100.
    EXPECT_EQ(recorder.events, (Strings{"Impression", "start", "firstQuartile", "midpoint", "thirdQuartile", "skip",
                                        "complete", ended(false, 97)}));
}

TEST_F(PlayerTest, ItemNeverReadyEndsAfterTenSecondsWithError) {
    script(-1, 8.0);
    // Presenting is allowed while the movie is still loading; the spinner stands in for the
    // picture meanwhile.
    startShowing(0.5);
    EXPECT_TRUE(player->isSpinnerAnimating());
    // The time-out runs from the load.
    runTo(HVTVideoPlayerController::LOAD_TIMEOUT_SECONDS - 0.1);
    EXPECT_TRUE(recorder.events.empty());
    runToEnd();
    // Nothing was played, so neither Impression nor start may be sent, and the percentage is 0.
    EXPECT_EQ(recorder.events, (Strings{"Error", ended(true, 0)}));
    EXPECT_LT(now(), HVTVideoPlayerController::LOAD_TIMEOUT_SECONDS + 1);
}

TEST_F(PlayerTest, FailedLoadBeforePresentIsKeptAndShowIsRefused) {
    SimulatedMovie::Script s;
    s.failToLoad = true;
    SimulatedMovie::setScript(VIDEO, s);
    // True although the movie is going to fail: the result says that the load has begun, and the
    // failure shows up later in loadState.
    ASSERT_TRUE(player->load(VIDEO));
    runTo(1);
    EXPECT_EQ(player->loadState(), HVTVideoPlayerController::LOAD_FAILED);
    player->present();
    EXPECT_FALSE(player->isPresented());
    // The refused showing is silent, without even an Error event, so a caller has to look at
    // isPresented or loadState.
    EXPECT_TRUE(recorder.events.empty());
    // Failed is a state a new load may leave.
    script(0.1, 2);
    EXPECT_TRUE(player->load(VIDEO));
    EXPECT_EQ(player->loadState(), HVTVideoPlayerController::LOAD_LOADING);
}

TEST_F(PlayerTest, PresentBeforeLoadChangesNothing) {
    player->present();
    EXPECT_FALSE(player->isPresented());
    EXPECT_FALSE(player->isViewOnScreen());
    // An empty address and one without a scheme are refused at once and leave the state at
    // LOAD_NONE, so the proper load below can still start.
    EXPECT_FALSE(player->load(""));
    EXPECT_FALSE(player->load("no-scheme.mp4"));
    EXPECT_EQ(player->loadState(), HVTVideoPlayerController::LOAD_NONE);
    ASSERT_TRUE(player->load(VIDEO));
    EXPECT_FALSE(player->load(VIDEO)) << "a second load while loading";
}

TEST_F(PlayerTest, StallMakesTheSkipControlAvailableAtOnce) {
    // userClosable false keeps the skip button hidden, as checked one second into the showing; the
    // stall then has to override it.
    player->setMode(HVTVideoPlayerController::MODE_OVERLAY, R"({"userClosable": false})");
    startShowing();
    runTo(2);
    EXPECT_TRUE(player->overlay()->skipButton().isHidden());
    static_cast<SimulatedMovie*>(player->movie())->stall();
    // No turn of the loop lies between the stall and this check, so the button must appear within
    // the call itself.
    EXPECT_FALSE(player->overlay()->skipButton().isHidden());
}

TEST_F(PlayerTest, EndCardAfterCompletionThenClosingEndsAtHundred) {
    // The player owns the card; this pointer just lets the test play the web view's part, and it
    // is not used after the card is closed.
    ScriptedEndCard* card = nullptr;
    VideoEndCard::setFactory([&card](VideoEndCard::Listener* l) {
        auto made = std::make_unique<ScriptedEndCard>(l);
        card = made.get();
        return made;
    });
    player->loadEndCard("https://card.test/", "");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->loaded, "https://card.test/|");
    card->listener->onEndCardLoaded(true);
    script(0.1, 2.0);
    startShowing(0.2);
    // The video is over at about 2.2 s, which leaves ample time for the card to come up.
    runTo(5);
    EXPECT_TRUE(card->presented);
    EXPECT_TRUE(player->isEndCardVisible());
    EXPECT_FALSE(player->isViewOnScreen()) << "the card covers the player";
    // The showing goes on while the card is up, so no end is reported until the card closes.
    EXPECT_TRUE(player->isPresented());
    // The link arrives percent-encoded and is decoded before it is reported: %3A becomes a colon
    // and %2F a slash. The next link, %zz, is no valid escape and must leave no click in the list.
    card->listener->onEndCardLinkClicked("https%3A%2F%2Fshop.test%2F%3Fa%3D1");
    card->listener->onEndCardLinkClicked("%zz");
    card->listener->onEndCardTrackEvent("impression", "card1");
    card->listener->onEndCardClosed();
    runToEnd();
    EXPECT_EQ(recorder.events, (Strings{"card ready", "Impression", "start", "firstQuartile", "midpoint",
                                        "thirdQuartile", "complete", "card click https://shop.test/?a=1",
                                        "card track impression card1", ended(false, 100)}));
}

TEST_F(PlayerTest, WithoutAWebViewTheEndCardFailsToLoad) {
    player->loadEndCard("<p>x</p>", "mraid");
    runTo(0.1);
    EXPECT_EQ(recorder.events, (Strings{"card failed"}));
}

TEST_F(PlayerTest, EndDuringTheEntranceIsHandledOnceItHasAppeared) {
    // A very short video ends while the player is still coming in.
    script(0.05, 0.1);
    ASSERT_TRUE(player->load(VIDEO));
    runTo(0.2);
    player->present();
    // Stops 0.05 s before the entrance is complete, when the 0.1 s video has already run out.
    runTo(0.2 + HVTVideoPlayerController::TRANSITION_SECONDS - 0.05);
    EXPECT_TRUE(player->isInTransition());
    // A full showing gives seven events, from Impression to the end report, so fewer than seven
    // means the end is still held back.
    EXPECT_TRUE(recorder.events.size() < 7u);
    runToEnd();
    EXPECT_EQ(recorder.events.back(), ended(false, 100));
}

TEST_F(PlayerTest, LinkTapReportsTheControlAndKeepsPlaying) {
    player->setMode(HVTVideoPlayerController::MODE_OVERLAY, "");
    startShowing();
    runTo(3);
    player->overlay()->linkTapped();
    EXPECT_EQ(recorder.events.back(), "control link");
    // Shown at 1 s and tapped at 3 s: 2 s of 8 s is 25 %. The tolerance of one point allows for
    // 0.08 s of clock.
    EXPECT_NEAR(recorder.lastPercent, 25.0f, 1.0f);
    EXPECT_TRUE(player->isPlaying());
}

TEST_F(PlayerTest, LeavingTheForegroundPausesAndComingBackResumes) {
    player->setMode(HVTVideoPlayerController::MODE_OVERLAY, "");
    startShowing();
    runTo(3);
    player->applicationWillResignActive();
    EXPECT_FALSE(player->isPlaying());
    const float paused = player->percentCompleted();
    runTo(6);
    // Three more seconds of clock must not move the position while the player is paused.
    EXPECT_FLOAT_EQ(player->percentCompleted(), paused);
    player->applicationDidBecomeActive();
    EXPECT_TRUE(player->isPlaying());
    runToEnd();
    EXPECT_EQ(recorder.events.back(), ended(false, 100));
}

TEST_F(PlayerTest, TapTogglesTheStripOnlyWhilePlaying) {
    player->setMode(HVTVideoPlayerController::MODE_OVERLAY, "");
    ASSERT_TRUE(player->load(VIDEO));
    // Loaded but not yet presented, so this tap must be ignored; otherwise the tap during play
    // would switch the strip off again.
    player->handleTap();
    EXPECT_FALSE(player->overlay()->shouldShowProgress());
    runTo(1);
    player->present();
    runTo(2);
    player->handleTap();
    EXPECT_TRUE(player->overlay()->shouldShowProgress());
}

TEST_F(PlayerTest, DestroyedWhilePlayingReportsNothingMore) {
    startShowing();
    runTo(2);
    const size_t heard = recorder.events.size();
    player.reset();
    // Runs well past the point where the eight-second movie would have ended, so a timer or
    // callback left behind by the player would show up as a new event.
    runTo(20);
    EXPECT_EQ(recorder.events.size(), heard);
}

TEST_F(PlayerTest, ClearedDelegateHearsNothing) {
    player->resetDelegate();
    startShowing();
    // With nothing recorded there is no end to see, so this runs its full minute, far longer than
    // the showing takes.
    runToEnd();
    runTo(20);
    EXPECT_TRUE(recorder.events.empty());
}

}  // namespace
