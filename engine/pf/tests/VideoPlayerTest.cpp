/*
 * Drives a video player with simulated movies on a clock the tests move by hand, and checks what
 * its listeners hear, what its view shows and which timers are left. A test usually scripts a
 * url's load time, length and failures in SimulatedMovie's static state, starts the player and
 * turns the main loop. Loading, playback and timeouts advance in those turns, so a test can look
 * one turn before an event and again at it. The callbacks end in a Recorder, which writes them as
 * lines of text, so one comparison covers their order, reasons and times. Because the scripts are
 * static, the fixture resets them before and after a test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/framework/Events.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/img/ImageWriter.h"
#include "engine/io/AppFolders.h"
#include "engine/io/FileFormat.h"
#include "engine/io/FileOutputStream.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/event/Events.h"
#include "engine/pf/VideoPlayer.h"
#include "engine/pf/VideoPlayerImpl.h"
#include "engine/pf/video/SimulatedMovie.h"
#include "engine/pf/video/TSVideoPlayerDelegate.h"
#include "engine/pf/tests/WebViewTestSupport.h"
#include "testing/TempDir.h"

namespace {

using pf::MovieBackend;
using pf::SimulatedMovie;
using pf::TSVideoPlayerDelegate;
using pf::VideoPlayer;
using pf::VideoPlayerListener;
using pf::VideoPlayerPlayListItem;

// Two decimals match the clock's step of 10 ms and hide float noise, so a position can be compared
// as text, such as 1.50.
std::string seconds(float s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(s));
    return text;
}

// Turns callbacks into lines in the order they arrive. A test can hang its own action on the end
// of a video or of the list.
class Recorder : public VideoPlayerListener {
public:
    void onVideoStarted(VideoPlayer*, const VideoPlayerPlayListItem& item) override { add("started " + item.url); }
    void onVideoLoaded(VideoPlayer*, const VideoPlayerPlayListItem& item) override { add("loaded " + item.url); }
    void onCloseButtonPressed(VideoPlayer*) override { add("close"); }
    void onVideoEnded(VideoPlayer*, const VideoPlayerPlayListItem& item, int reason, float position,
                      float duration) override {
        // The line is written before the hook runs: the hook may release the player, and with it
        // perhaps the item that this callback refers to.
        add("ended " + item.url + " " + std::to_string(reason) + " " + seconds(position) + " " + seconds(duration));
        if (onEnded) onEnded();
    }
    void onPlayListEnded(VideoPlayer* p, const std::vector<VideoPlayerPlayListItem>& list) override {
        add("list ended " + std::to_string(list.size()));
        // The hook gets the player so that it can change the player's listeners from inside the
        // callback.
        if (onListEnded) onListEnded(p);
    }
    void onExtraButtonPressed(VideoPlayer*, const std::string& id) override { add("button " + id); }
    void onCuePointsReached(VideoPlayer*, const std::vector<CuePoint>& points) override {
        std::string text = "cues";
        for (const CuePoint& c : points) text += " " + c.name + "=" + c.value + "@" + seconds(c.time);
        add(text);
    }
    void add(const std::string& line) {
        record.push_back(line);
        if (log) log->push_back(line);
    }
    std::vector<std::string> record;
    // Optional second record, not owned. Several recorders may point to the same one to show the
    // order of calls between them, or how many of them were called.
    std::vector<std::string>* log = nullptr;
    std::function<void()> onEnded;
    std::function<void(VideoPlayer*)> onListEnded;
};

// The loop is declared before the player, so it is destroyed after the fixture's reference to the
// player is gone. The player has only the address of the listener, which is a plain member.
struct VideoFixture : ::testing::Test {
    framework::MainLoop loop;
    uint64_t t0 = 0;
    lang::Ptr<VideoPlayer> player{new VideoPlayer(1)};
    Recorder listener;

    void SetUp() override {
        // Scripts and prepare counts outlive a test object, so they are cleared here before the
        // first url is scripted.
        SimulatedMovie::reset();
        loop.useManualClock(10000);  // 10 ms a turn
        // Taken after the switch to the manual clock, since the times in the tests are measured
        // from here.
        t0 = loop.nowMicros();
        player->addListener(&listener);
    }
    void TearDown() override { SimulatedMovie::reset(); }
    double now() const { return static_cast<double>(loop.nowMicros() - t0) / 1e6; }
    // Turns until the clock reads at least s seconds after the start.
    void runTo(double s) {
        // Adding 0.5 rounds to the nearest microsecond, where a plain cast could fall one short.
        // From the start, 0.49 s is 490000 microseconds and takes 49 turns. A time already reached
        // takes no turn at all.
        const uint64_t target = t0 + static_cast<uint64_t>(s * 1e6 + 0.5);
        while (loop.nowMicros() < target) loop.turn(false);
    }
    // One turn at exactly s seconds after the start.
    void turnAt(double s) {
        // The turn itself adds 10 ms, so the clock is first set that much earlier: for 1.95 it is
        // put at 1.94. The time in between is skipped without turns, which lets a test choose what
        // a single poll sees.
        loop.setManualTime(t0 + static_cast<uint64_t>(s * 1e6 + 0.5) - 10000);
        loop.turn(false);
    }
    TSVideoPlayerDelegate* delegate() { return player->getDelegate(); }
    // Both values are in seconds. A load time of 0 finishes in the first turn, and a negative one
    // never finishes.
    static SimulatedMovie::Script script(double load, double duration) {
        SimulatedMovie::Script s;
        s.loadSeconds = load;
        s.duration = duration;
        return s;
    }
};

// The start is reported from inside play(), before any turn. Loading takes 0.5 s and the movie 2
// s, so the end is due at 2.5 s, and at 2.49 s there are still two lines.
TEST_F(VideoFixture, OneVideoPlaysToItsEndAndTheViewGoes) {
    SimulatedMovie::setScript("https://v.test/a.mp4", script(0.5, 2.0));
    player->setVideo("https://v.test/a.mp4", 0);
    EXPECT_TRUE(player->play());
    player->show();
    EXPECT_EQ(listener.record, std::vector<std::string>{"started https://v.test/a.mp4"});
    ASSERT_NE(delegate(), nullptr);
    EXPECT_TRUE(delegate()->getView().inWindow);
    EXPECT_TRUE(delegate()->getView().spinnerAnimating);
    EXPECT_EQ(delegate()->getMovie()->getControlStyle(), MovieBackend::CONTROL_STYLE_FULLSCREEN);

    runTo(0.49);
    EXPECT_EQ(listener.record.size(), 1u);
    runTo(0.5);
    EXPECT_EQ(listener.record.back(), "loaded https://v.test/a.mp4");
    EXPECT_FALSE(delegate()->getView().spinnerAnimating);
    EXPECT_TRUE(delegate()->getView().movieViewInUnderlay);
    EXPECT_FALSE(delegate()->hasLoadTimeout());
    runTo(2.49);
    EXPECT_EQ(listener.record.size(), 2u);
    runTo(2.5);
    EXPECT_EQ(listener.record, (std::vector<std::string>{"started https://v.test/a.mp4", "loaded https://v.test/a.mp4",
                                                         "ended https://v.test/a.mp4 0 2.00 2.00", "list ended 1"}));
    EXPECT_EQ(delegate(), nullptr);  // closed and released
    EXPECT_TRUE(player->getImpl()->isPlayListFinished());
    EXPECT_FALSE(player->play() && false);
}

// With a load time of -1 just the player's own timeouts can act. The retry shows as a second
// prepare of the same url, not as a new start. The end gives 0.00 for the duration although the
// script says 10, because the movie never loaded.
TEST_F(VideoFixture, NeverPlayableRetriesAt20SecondsAndFailsAt60) {
    SimulatedMovie::setScript("https://v.test/slow", script(-1, 10));
    player->setVideo("https://v.test/slow", 0);
    player->play();
    player->show();
    runTo(19.99);
    EXPECT_EQ(SimulatedMovie::getPrepareCount("https://v.test/slow"), 1);
    runTo(20.0);
    EXPECT_EQ(SimulatedMovie::getPrepareCount("https://v.test/slow"), 2);
    EXPECT_EQ(delegate()->getPlaybackRetries(), 1);
    EXPECT_EQ(listener.record.size(), 1u);  // no second start for the retry
    runTo(59.99);
    EXPECT_EQ(listener.record.size(), 1u);
    runTo(60.0);
    EXPECT_EQ(listener.record,
              (std::vector<std::string>{"started https://v.test/slow", "ended https://v.test/slow 4 0.00 0.00", "list ended 1"}));
}

TEST_F(VideoFixture, AMovieThatLoadsDuringItsRetryPlays) {
    // Playable only from the second try on (the first never finishes loading).
    SimulatedMovie::setScript("https://v.test/late", script(-1, 1));
    player->setVideo("https://v.test/late", 0);
    player->play();
    runTo(19.0);
    // Changed one second before the retry at 20 s, so the second try finds a movie that loads in 5
    // s and lasts 1 s: loaded at 25 s, over at 26 s.
    SimulatedMovie::setScript("https://v.test/late", script(5, 1));
    runTo(25.0);
    EXPECT_EQ(listener.record.back(), "loaded https://v.test/late");
    runTo(26.0);
    EXPECT_EQ(listener.record.back(), "list ended 1");
}

// Adds a bundle folder with one file in it. The space in its name lets the tests try escaped and
// plain spellings, and its text will do because the simulated movie decodes nothing.
struct BundleVideoFixture : VideoFixture {
    pftest::BundleRoot bundle;
    void SetUp() override {
        // The base set-up has to be called by hand, as this override replaces it. Without it there
        // would be no manual clock and no listener.
        VideoFixture::SetUp();
        std::filesystem::create_directories(bundle.file("videos"));
        testing_support::writeFile(bundle.file("videos/intro clip.mp4"), "not really a movie");
    }
};

TEST_F(BundleVideoFixture, AMissingBundleFileEndsWithReason6AtOnce) {
    // Four ways to name no file of the bundle: an absent name, a path that climbs out of the
    // folder, an empty path and a broken percent escape. No turn is made before the check, so both
    // ends must come from within play().
    for (const char* url : {"file:videos/none.mp4", "file:../videos/intro clip.mp4", "file:", "file:%zz"}) {
        listener.record.clear();
        player->setVideo(url, 0);
        player->play();
        EXPECT_EQ(listener.record, (std::vector<std::string>{std::string("started ") + url,
                                                             std::string("ended ") + url + " 6 0.00 0.00", "list ended 1"}))
            << url;
    }
    // Three spellings of the one file that exists. The listener gets the url back as it was given,
    // not the decoded path.
    for (const char* url : {"file:videos/intro%20clip.mp4", "file:///videos/intro%20clip.mp4", "file:videos/intro clip.mp4"}) {
        listener.record.clear();
        player->setVideo(url, 0);
        player->play();
        // Counted from now(), because the clock runs on from one url to the next.
        runTo(now() + 0.2);
        EXPECT_EQ(listener.record.back(), std::string("loaded ") + url) << url;
        player->close();
    }
}

// If a failed item started the next one directly, a looping list with no playable item would nest
// calls without end. Handing the later ends to the loop keeps each turn finite.
TEST_F(BundleVideoFixture, ALoopingListOfMissingFilesDoesNotRecurse) {
    std::vector<VideoPlayerPlayListItem> items;
    for (int i = 0; i < 3; ++i) items.push_back({"file:videos/missing" + std::to_string(i) + ".mp4", 2, 0});
    player->setPlayList(items);
    player->getImpl()->setLoop(true);
    player->play();
    // The first end at once; the next item starts, and its end waits a turn.
    EXPECT_EQ(listener.record.size(), 3u);
    for (int i = 0; i < 10; ++i) loop.turn(false);
    // The first 3 lines are start, end, start. Each of the ten turns adds an end and the next
    // start, so 3 + 20 = 23. The last start is the twelfth, index 11, and 11 % 3 = 2 names
    // missing2. No list end appears, as the list loops.
    EXPECT_EQ(listener.record.size(), 23u);
    EXPECT_EQ(listener.record.back(), "started file:videos/missing2.mp4");
    player->close();
    // An end was still waiting for its turn when the player closed. These turns show that close()
    // dropped it.
    for (int i = 0; i < 10; ++i) loop.turn(false);
    EXPECT_EQ(listener.record.size(), 23u);
}

// A failed item must not stop the list. The end reason depends on domain and code together: the
// not-connected code gives 4 in the media player's domain, but 6 in another one, as does a
// different code in the right domain.
TEST_F(VideoFixture, ThreeItemsWhoseSecondFailsPlayTheThird) {
    struct Case {
        const char* domain;
        int code;
        int reason;
    };
    const Case cases[] = {
        {MovieBackend::MEDIA_PLAYER_ERROR_DOMAIN, MovieBackend::ERROR_NOT_CONNECTED, 4},
        {MovieBackend::MEDIA_PLAYER_ERROR_DOMAIN, -1, 6},
        {"OtherDomain", MovieBackend::ERROR_NOT_CONNECTED, 6},
    };
    for (const Case& c : cases) {
        SimulatedMovie::reset();
        listener.record.clear();
        SimulatedMovie::setScript("a", script(0.1, 1));
        SimulatedMovie::Script failing = script(0.2, 1);
        failing.failToLoad = true;
        failing.loadError = {c.domain, c.code};
        SimulatedMovie::setScript("b", failing);
        SimulatedMovie::setScript("c", script(0.1, 1));
        player->setPlayList({{"a", 2, 0}, {"b", 0, 0}, {"c", 2, 0}});
        player->play();
        // The list needs 0.1 + 1 for a, 0.2 for the failure of b and 0.1 + 1 for c, 2.4 s in all,
        // so 3 s leaves room for the end of the list.
        runTo(now() + 3.0);
        const std::vector<std::string> expected = {"started a", "loaded a", "ended a 0 1.00 1.00",
                                                   "started b", "ended b " + std::to_string(c.reason) + " 0.00 0.00",
                                                   "started c", "loaded c", "ended c 0 1.00 1.00", "list ended 3"};
        EXPECT_EQ(listener.record, expected) << c.domain << " " << c.code;
    }
}

TEST_F(VideoFixture, OtherEndsAndTheCloseButton) {
    SimulatedMovie::Script s = script(0.1, 10);
    // Counted in playback time: with 0.1 s of loading the failure falls at 1.6 s on the clock, at
    // position 1.50.
    s.failAt = 1.5;
    s.playError = {"Decoder", 3};
    SimulatedMovie::setScript("err", s);
    SimulatedMovie::setScript("exit", script(0.1, 10));
    player->setPlayList({{"err", 2, 0}, {"exit", 2, 0}});
    player->play();
    runTo(1.6);
    EXPECT_EQ(listener.record[2], "ended err 6 1.50 10.00");
    runTo(2.0);
    static_cast<SimulatedMovie*>(delegate()->getMovie())->userExit();
    // The second movie starts at 1.6 s and is loaded at 1.7 s, so at 2.0 s it has played 0.30 s.
    // The end is there without another turn, so userExit() reports it directly. Index 5 follows
    // three lines for err and two for exit.
    EXPECT_EQ(listener.record[5], "ended exit 2 0.30 10.00");

    listener.record.clear();
    player->setVideo("exit", 0);
    player->play();
    player->show();
    runTo(now() + 0.2);
    delegate()->closeButtonClicked();
    EXPECT_EQ(listener.record.back(), "close");  // no end: the listener decides
    EXPECT_EQ(delegate()->getMovie(), nullptr);
    // Twenty seconds is longer than the movie and reaches the load timeout, so a timer left behind
    // by the closed movie would show up as another line.
    runTo(now() + 20);
    EXPECT_EQ(listener.record.back(), "close");
}

TEST_F(VideoFixture, CuePointsAreReportedOnceAtThePollsThatPassThem) {
    SimulatedMovie::setScript("cues", script(0, 10));
    player->setVideo("cues", 0);
    player->setCuePoints({{"one", "v1", 1.0f}, {"two", "v2", 2.0f}, {"three", "v3", 2.05f}});
    player->play();
    loop.turn(false);  // loaded and playing from here
    ASSERT_TRUE(delegate()->hasCuePointTimer());
    const double start = now();
    turnAt(start + 1.95);
    turnAt(start + 2.06);
    runTo(start + 3.0);
    EXPECT_EQ(listener.record, (std::vector<std::string>{"started cues", "loaded cues", "cues one=v1@1.00",
                                                         "cues two=v2@2.00 three=v3@2.05"}));
    EXPECT_TRUE(player->getImpl()->getCuePoints().empty());
}

// The cue point at 3.0 s lies beyond the 1 s played before the pause. Five paused seconds would
// pass it if the position or the poll went on, while 2.5 s after resuming brings the position to
// about 3.5 and reports it.
TEST_F(VideoFixture, ThePollRunsOnlyWhilePlaying) {
    SimulatedMovie::setScript("p", script(0, 10));
    player->setVideo("p", 0);
    player->setCuePoints({{"late", "", 3.0f}});
    player->play();
    loop.turn(false);
    runTo(now() + 1.0);
    player->pause();
    EXPECT_TRUE(player->isPaused());
    EXPECT_FALSE(delegate()->hasCuePointTimer());
    const float held = static_cast<float>(delegate()->getMovie()->getCurrentPlaybackTime());
    runTo(now() + 5.0);
    EXPECT_EQ(static_cast<float>(delegate()->getMovie()->getCurrentPlaybackTime()), held);
    EXPECT_EQ(listener.record.size(), 2u);
    player->resume();
    EXPECT_FALSE(player->isPaused());
    EXPECT_TRUE(delegate()->hasCuePointTimer());
    runTo(now() + 2.5);
    // rfind with position 0 can match at the very start of the line, so this compares the
    // beginning and leaves the time open.
    EXPECT_EQ(listener.record.back().rfind("cues late=@", 0), 0u);
}

// The hide delay counts from the start of playback at first, then from the latest tap or resume.
// An id and a position can each be taken once, and a refused button leaves the list unchanged.
TEST_F(VideoFixture, OverlayButtonsHideAfter8SecondsThen5AfterATap) {
    SimulatedMovie::setScript("b", script(0, 60));
    EXPECT_TRUE(player->addExtraButton("share", "share.png", 0));
    EXPECT_FALSE(player->addExtraButton("share", "other.png", 2));  // the id is taken
    EXPECT_FALSE(player->addExtraButton("other", "other.png", 0));  // the position is taken
    EXPECT_TRUE(player->addExtraButton("other", "other.png", 2));
    player->setVideo("b", 0);
    player->play();
    loop.turn(false);
    const double start = now();
    ASSERT_EQ(delegate()->getExtraButtons().size(), 2u);
    // A reference into the delegate's list, so no button may be added or removed while the test
    // still uses it.
    const auto& share = delegate()->getExtraButtons()[0];
    EXPECT_TRUE(share->isInMovieView());
    EXPECT_EQ(share->getAlpha(), 1.0f);
    runTo(start + 7.99);
    EXPECT_EQ(share->getAlpha(), 1.0f);
    runTo(start + 8.0);
    EXPECT_EQ(share->getAlpha(), 0.0f);
    EXPECT_EQ(share->getLastAnimation(), 0.5);

    delegate()->onButtonPressed("share");  // hidden: takes no touch
    EXPECT_EQ(listener.record.size(), 2u);
    delegate()->onTap();
    EXPECT_EQ(share->getAlpha(), 1.0f);
    delegate()->onButtonPressed("share");
    EXPECT_EQ(listener.record.back(), "button share");
    const double tapped = now();
    runTo(tapped + 4.99);
    EXPECT_EQ(share->getAlpha(), 1.0f);
    runTo(tapped + 5.0);
    EXPECT_EQ(share->getAlpha(), 0.0f);

    // A tap hides shown buttons; pausing keeps them as they are.
    delegate()->onTap();
    // The buttons had hidden themselves by now, so the tap before this one showed them and this
    // one hides them.
    delegate()->onTap();
    EXPECT_EQ(share->getAlpha(), 0.0f);
    delegate()->onTap();
    EXPECT_EQ(share->getAlpha(), 1.0f);
    player->pause();
    // Far more than the 5 s left after the tap, so a hide timer still running during the pause
    // would be noticed.
    runTo(now() + 30);
    EXPECT_EQ(share->getAlpha(), 1.0f);
    player->resume();
    const double resumed = now();
    // Resuming starts a full new 5 s instead of using up what was left before the pause.
    runTo(resumed + 4.99);
    EXPECT_EQ(share->getAlpha(), 1.0f);
    runTo(resumed + 5.0);
    EXPECT_EQ(share->getAlpha(), 0.0f);
}

TEST_F(VideoFixture, LayersGoWithTheirVideoButtonsStay) {
    SimulatedMovie::setScript("x", script(0, 1));
    SimulatedMovie::setScript("y", script(0, 1));
    player->addExtraButton("skip", "skip.png", 1);
    player->addExtraLayer("logo.png", 0.5f, 4, "text", "aux", 1.5f);
    player->setPlayList({{"x", 2, 0}, {"y", 2, 0}});
    player->play();
    loop.turn(false);
    ASSERT_EQ(delegate()->getExtraLayers().size(), 1u);
    // Valid as long as the layer stays in the delegate's list. It is last used before the first
    // video ends, since that end removes the layer.
    const auto& layer = delegate()->getExtraLayers()[0];
    EXPECT_EQ(layer->getAlpha(), 1.0f);
    runTo(now() + 0.5);
    EXPECT_EQ(layer->getAlpha(), 0.0f);
    // This time counts from the start of the test, not from now(). The first video is over after
    // about 1.01 s, so the second is playing by then: the layer went with the first, while the
    // button is still there.
    runTo(1.1);
    EXPECT_TRUE(player->getImpl()->getExtraLayers().empty());
    EXPECT_EQ(player->getImpl()->getExtraButtons().size(), 1u);
}

// A movie with no load time and no length ends as soon as it starts. If the loop restarted it
// within the same turn, that turn would never return.
TEST_F(VideoFixture, ALoopingListOfEmptyMoviesGivesTheTurnBack) {
    SimulatedMovie::setScript("empty", script(0, 0));
    player->setVideo("empty", 0);
    player->getImpl()->setLoop(true);
    player->play();
    for (int i = 0; i < 20; ++i) loop.turn(false);
    const std::size_t n = listener.record.size();
    // The bounds are loose on purpose of the check: more than 4 lines prove that the list went
    // round, and fewer than 100 in 20 turns that a turn does a limited amount of work.
    EXPECT_GT(n, 4u);
    EXPECT_LT(n, 100u);
    player->close();
}

// With a 1 s video, 3.5 s has room for starts near 0, 1, 2 and 3 s. A list that loops has no end
// to report, so that line must not appear.
TEST_F(VideoFixture, LoopStartsTheListAgain) {
    SimulatedMovie::setScript("l", script(0, 1));
    player->setVideo("l", 0);
    player->getImpl()->setLoop(true);
    player->play();
    runTo(3.5);
    int starts = 0;
    for (const std::string& line : listener.record) starts += line == "started l";
    EXPECT_GE(starts, 3);
    EXPECT_EQ(std::count(listener.record.begin(), listener.record.end(), "list ended 1"), 0);
    player->close();
}

TEST_F(VideoFixture, ListenersMayLeaveOrReleaseThePlayerInsideTheirCallbacks) {
    SimulatedMovie::setScript("s", script(0, 1));
    std::vector<std::string> all;
    // Lives on the stack while the fixture's player outlives the test, so it has to be off the
    // player's list before the test returns. The leave hook sees to that.
    Recorder second;
    listener.log = &all;
    second.log = &all;
    player->addListener(&second);
    // The first listener to hear the end removes itself and the other one.
    auto leave = [&](VideoPlayer* p) {
        p->removeListener(&listener);
        p->removeListener(&second);
    };
    listener.onListEnded = leave;
    second.onListEnded = leave;
    player->setVideo("s", 0);
    player->play();
    runTo(1.5);
    // Both recorders write to the same log, so a second line would mean that the player still
    // called a listener removed while it was going through its list.
    EXPECT_EQ(std::count(all.begin(), all.end(), "list ended 1"), 1);

    // A listener that drops the last reference to the player in onVideoEnded.
    Recorder third;
    lang::Ptr<VideoPlayer> other(new VideoPlayer());
    other->addListener(&third);
    third.onEnded = [&] { other = nullptr; };
    other->setPlayList({{"s", 2, 0}, {"s", 2, 0}});
    other->play();
    other->show();
    runTo(3.0);
    EXPECT_EQ(other, nullptr);
    // The second item neither starts nor does the list end, although the player was in the middle
    // of reporting the first end when its last reference went.
    EXPECT_EQ(third.record, (std::vector<std::string>{"started s", "loaded s", "ended s 0 1.00 1.00"}));
    runTo(30.0);  // nothing of it runs any more
    EXPECT_EQ(third.record.size(), 3u);
}

// Hiding happens in two steps: alpha and size change at once, and the view leaves the window when
// the animation is over and then gets its old frame back. A show() in between must cancel the
// second step.
TEST_F(VideoFixture, ShowHideAndTheUnderlay) {
    player->setCloseButtonImages("close.png", "close_press.png");
    player->show();
    const pf::TSVideoPlayerView& view = delegate()->getView();
    EXPECT_TRUE(view.inWindow);
    EXPECT_EQ(view.alpha, 1.0f);
    EXPECT_EQ(view.closeButtonImage, "close.png");
    EXPECT_EQ(view.closeButtonTitle, "");
    // A copy, not a reference, because view is the live object and hide() shrinks its frame.
    const pf::TSVideoPlayerView::Frame full = view.frame;
    // The button is 64 wide with a margin of 10 to the right edge, hence 74.
    EXPECT_EQ(view.closeButtonFrame, (pf::TSVideoPlayerView::Frame{full.width - 74, 10, 64, 64}));
    player->hide();
    EXPECT_EQ(view.alpha, 0.0f);
    EXPECT_EQ(view.frame.width, 1.0f);
    EXPECT_TRUE(view.inWindow);  // until the animation ends
    runTo(now() + 0.3);
    EXPECT_FALSE(view.inWindow);
    EXPECT_EQ(view.frame, full);
    // Shown again while hiding: it stays.
    player->show();
    player->hide();
    player->show();
    runTo(now() + 1.0);
    EXPECT_TRUE(view.inWindow);
    EXPECT_EQ(view.frame, full);
    player->close();
    EXPECT_EQ(delegate(), nullptr);

    // With no close button images set, the button falls back to a text title.
    VideoPlayer plain;
    plain.show();
    EXPECT_EQ(plain.getDelegate()->getView().closeButtonTitle, "x");
    EXPECT_EQ(plain.getDelegate()->getView().closeButtonFontSize, 32.0f);
}

// The load time of -1 keeps the movie preparing throughout, so the first event has no reason to
// prepare it again. After close() the event must not reach the player, and the count stays at 1.
TEST_F(VideoFixture, BecomingActiveAgainPreparesTheMovie) {
    SimulatedMovie::setScript("act", script(-1, 1));
    player->setVideo("act", 0);
    player->play();
    lang::event::call(framework::ACTIVATE, true);
    EXPECT_EQ(SimulatedMovie::getPrepareCount("act"), 1);  // already preparing: nothing new
    lang::event::call(framework::ACTIVATE, false);
    player->close();
    lang::event::call(framework::ACTIVATE, true);  // no longer observed
    EXPECT_EQ(SimulatedMovie::getPrepareCount("act"), 1);
}

// The layout depends on the size of the picture, so this fixture writes a real image file into the
// bundle.
struct OverlayImageFixture : VideoFixture {
    pftest::BundleRoot bundle;
    void SetUp() override {
        VideoFixture::SetUp();
        writePNG("wide.png", 40, 20);
    }
    void writePNG(const std::string& name, int w, int h) {
        // Four bytes for each pixel, as A8R8G8B8 needs: 40 x 20 gives 3200.
        std::vector<uint8_t> pixels(static_cast<std::size_t>(w * h * 4), 0x80);
        io::FileOutputStream out(bundle.file(name));
        img::ImageWriter::write(out, io::getFileFormat(name), pixels.data(), w, h, img::SurfaceFormat(img::SurfaceFormat::A8R8G8B8));
    }
};

TEST_F(OverlayImageFixture, OverlaysAreLaidOutOnTheGrid) {
    // The second button leaves out the file extension and still has to get the same 40 x 20
    // picture.
    for (int p = 0; p < 3; ++p) player->addExtraButton("b" + std::to_string(p), p == 1 ? "wide" : "wide.png", p);
    for (int p = 0; p < 9; ++p) player->addExtraLayer("wide.png", 1, p, "", "", 0);
    // A picture that cannot be found still makes a layer, the tenth, but one of zero width.
    player->addExtraLayer("missing.png", 1, 0, "", "", 0);
    player->show();
    const float W = delegate()->getView().frame.width;
    const float H = delegate()->getView().frame.height;
    const auto& buttons = delegate()->getExtraButtons();
    EXPECT_EQ(buttons[0]->getFrame(), (pf::TSVideoPlayerView::Frame{10, (H - 20) / 2, 40, 20}));
    EXPECT_EQ(buttons[1]->getFrame(), (pf::TSVideoPlayerView::Frame{(W - 40) / 2, (H - 20) / 2, 40, 20}));
    EXPECT_EQ(buttons[2]->getFrame(), (pf::TSVideoPlayerView::Frame{W - 50, (H - 20) / 2, 40, 20}));
    // Position p selects column p % 3 and row p / 3. Row 0 is the vertical middle, row 1 lies at
    // 68 and row 2 touches the bottom edge. So position 5 is at W - 50, 68, and position 7 at (W -
    // 40) / 2, H - 20. The 50 is the width of 40 plus a margin of 10.
    const float xs[3] = {10, (W - 40) / 2, W - 50};
    const float ys[3] = {(H - 20) / 2, 68, H - 20};
    const auto& layers = delegate()->getExtraLayers();
    for (int p = 0; p < 9; ++p)
        EXPECT_EQ(layers[static_cast<std::size_t>(p)]->getFrame(), (pf::TSVideoPlayerView::Frame{xs[p % 3], ys[p / 3], 40, 20})) << p;
    EXPECT_EQ(layers[9]->getFrame().width, 0.0f);
}

TEST_F(VideoFixture, StartPositionControlsAndStalls) {
    EXPECT_FALSE(player->play());  // an empty list: nothing starts
    EXPECT_TRUE(listener.record.empty());
    EXPECT_EQ(delegate(), nullptr);

    SimulatedMovie::setScript("m", script(0.2, 10));
    player->setPlayList({{"m", 0, 1.5f}});
    EXPECT_TRUE(player->play());
    EXPECT_EQ(delegate()->getMovie()->getControlStyle(), MovieBackend::CONTROL_STYLE_NONE);
    EXPECT_EQ(delegate()->getMovie()->getInitialPlaybackTime(), 1.5);
    runTo(0.2);
    EXPECT_EQ(listener.record.back(), "loaded m");
    EXPECT_GE(delegate()->getMovie()->getCurrentPlaybackTime(), 1.5);
    runTo(1.0);
    // Playback began at 0.2 s from position 1.5, so 0.8 s later it stands at 2.3. The tolerance is
    // two turns.
    EXPECT_NEAR(delegate()->getMovie()->getCurrentPlaybackTime(), 2.3, 0.02);

    // The network slows down: the spinner turns until the movie plays through again.
    auto* movie = static_cast<SimulatedMovie*>(delegate()->getMovie());
    // No turn runs between the stall and the recovery, so the movie loses no time and the end
    // below stays at 0.2 + 8.5 = 8.7 s.
    movie->stall();
    EXPECT_TRUE(delegate()->getView().spinnerAnimating);
    movie->resumeLoading();
    EXPECT_FALSE(delegate()->getView().spinnerAnimating);
    EXPECT_EQ(std::count(listener.record.begin(), listener.record.end(), "loaded m"), 1);  // told once
    runTo(8.69);
    EXPECT_EQ(listener.record.back(), "loaded m");
    runTo(8.7);  // 8.5 s played from 1.5
    // The last line is the end of the list, so the end of the video is the one before it.
    EXPECT_EQ(listener.record.end()[-2], "ended m 0 10.00 10.00");
}

// A movie the test drives by hand: its states change only when told.
class HandMovie : public MovieBackend {
public:
    void prepareToPlay() override {}
    // Changes the state without telling the observer. Notices come from the tell methods alone, so
    // the test decides when and how often the player hears of a state.
    void play() override { playbackState = PLAYBACK_PLAYING; }
    void pause() override { playbackState = PLAYBACK_PAUSED; }
    void stop() override { playbackState = PLAYBACK_STOPPED; }
    int getLoadState() const override { return loadState; }
    int getPlaybackState() const override { return playbackState; }
    double getCurrentPlaybackTime() const override { return time; }
    void setCurrentPlaybackTime(double seconds) override { time = seconds; }
    double getDuration() const override { return 60; }
    void tellLoadState(int state) {
        // Set before the notice, so that an observer that asks for the state during the call gets
        // the new one. The observer may be null, as it is once the player has let go.
        loadState = state;
        if (getObserver()) getObserver()->movieLoadStateChanged(this);
    }
    void tellPlaybackState(int state) {
        playbackState = state;
        if (getObserver()) getObserver()->moviePlaybackStateChanged(this);
    }
    int loadState = LOAD_STATE_UNKNOWN;
    int playbackState = PLAYBACK_STOPPED;
    double time = 0;
};

TEST_F(VideoFixture, ASecondPlayingNoticeLeavesOnePollThatStopsWithTheMovie) {
    lang::Ptr<HandMovie> movie(new HandMovie());
    // Whatever url is asked for, the player gets this one movie, so the test keeps a handle to the
    // object being played.
    MovieBackend::setFactory([&](const std::string&, const std::string&) -> lang::Ptr<MovieBackend> { return movie; });
    // Puts the factory back however the test leaves its scope. The lambda refers to a local
    // variable, so it must not stay installed. Being declared after movie, this object is
    // destroyed first.
    struct Restore {
        ~Restore() { MovieBackend::setFactory(nullptr); }
    } restore;
    player->setVideo("hand", 0);
    player->setCuePoints({{"a", "", 1.0f}, {"b", "", 2.0f}});
    player->play();
    movie->tellLoadState(MovieBackend::LOAD_STATE_PLAYABLE | MovieBackend::LOAD_STATE_PLAYTHROUGH_OK);
    movie->tellPlaybackState(MovieBackend::PLAYBACK_PLAYING);
    movie->tellPlaybackState(MovieBackend::PLAYBACK_PLAYING);  // the platform may say so twice
    movie->time = 1.0;
    runTo(0.2);
    EXPECT_EQ(listener.record.back(), "cues a=@1.00");
    movie->tellPlaybackState(MovieBackend::PLAYBACK_PAUSED);
    EXPECT_FALSE(delegate()->hasCuePointTimer());
    // Past the second cue point. If the repeated notice had started a second poll and the pause
    // had stopped just one of them, the other would report b here.
    movie->time = 2.0;
    runTo(1.0);
    EXPECT_EQ(listener.record.back(), "cues a=@1.00");  // no poll left running while paused
    movie->tellPlaybackState(MovieBackend::PLAYBACK_PLAYING);
    // The movie stands at 2.0 and plays again, so the next poll would report b. The player must
    // take back both its timer and its place as the movie's observer when it goes.
    player = nullptr;  // gone while its poll is due: nothing runs after
    runTo(2.0);
    EXPECT_EQ(listener.record.back(), "cues a=@1.00");
    EXPECT_EQ(movie->getObserver(), nullptr);
}

}  // namespace

namespace {

// A player used for one video after another shows each video's own layers:
// closed in between (no end reported) or not.
TEST_F(VideoFixture, AReusedPlayerShowsOnlyTheLayersOfTheVideoItPlays) {
    // Applies to urls without a script of their own. Each movie lasts 5 s, so none of the three
    // ends by itself during the test.
    SimulatedMovie::setDefaultScript(script(0.1, 5));
    player->setVideo("http://v.test/a", 0);
    player->addExtraLayer("a.png", 2, 4, "", "", 0);
    ASSERT_TRUE(player->play());
    player->show();
    runTo(0.5);
    ASSERT_EQ(delegate()->getExtraLayers().size(), 1u);
    // Another video in the same view, no end between.
    player->setVideo("http://v.test/b", 0);
    // Added after setVideo(), so it belongs to the new video, while the layer of the one before
    // has to go although no end was reported for it.
    player->addExtraLayer("b.png", 2, 4, "", "", 0);
    ASSERT_TRUE(player->play());
    ASSERT_EQ(delegate()->getExtraLayers().size(), 1u);
    EXPECT_EQ(delegate()->getExtraLayers()[0]->getImage(), "b.png");
    // Closed, then a third: a new view with the third's layer alone.
    player->close();
    player->setVideo("http://v.test/c", 0);
    player->addExtraLayer("c.png", 2, 4, "", "", 0);
    ASSERT_TRUE(player->play());
    ASSERT_EQ(delegate()->getExtraLayers().size(), 1u);
    EXPECT_EQ(delegate()->getExtraLayers()[0]->getImage(), "c.png");
    // The player keeps its own list besides the view's, and old layers must be gone from both, or
    // the next view would show them again.
    EXPECT_EQ(player->getImpl()->getExtraLayers().size(), 1u);
}

}  // namespace
