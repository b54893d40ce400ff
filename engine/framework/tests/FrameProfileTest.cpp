// The frame profile: which part each nanosecond of a frame is charged to
// (on a clock the test moves), its summary and file, and the host's frames
// and presents feeding it on a real GL context.
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

#include "engine/framework/linux/Host.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/framework/tests/FakeGame.h"
#include "engine/gr/Context.h"
#include "engine/lang/FrameProfile.h"
#include "testing/AllocationCounter.h"
#include "testing/CommaLocale.h"
#include "testing/TempDir.h"

namespace {

using lang::FrameProfile;

// Nanoseconds on the fake clock. Only the tests move it, so each expected time is exact and does
// not depend on how fast the machine runs.
uint64_t g_now = 0;
// Counts the calls of testClock, which lets a test prove that a path did not read the time at all,
// something the recorded nanoseconds alone could not show.
int g_reads = 0;
uint64_t testClock() {
    ++g_reads;
    return g_now;
}

// Gives each test a fresh clock and switches profiling off afterwards. Which profile is active is
// state of the whole process, while the profiles here are locals of one test, so none may stay
// active into the next.
class FrameProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Starts away from zero, so that a raw clock reading mistaken for a duration would spoil
        // the sums by 1000.
        g_now = 1000;
        g_reads = 0;
    }
    void TearDown() override { FrameProfile::deactivate(); }

    // One frame of the given length with nothing inside it.
    static void plainFrame(uint64_t length) {
        // The frame ends in its destructor, after the clock has moved, so it lasts exactly
        // `length` and all of it is charged to the game.
        const FrameProfile::Frame frame;
        g_now += length;
    }
};

// An open part stands still while another is open inside it: the scripts get 20 before and 15
// after the renderer's 5, so 35 and not 40. The game gets what no scope covers, 10 + 10 + 20 = 40.
// With 20 for physics that makes 100, the length of the frame.
TEST_F(FrameProfileTest, EachNanosecondGoesToTheInnermostOpenPartAndThePartsSumToTheFrame) {
    FrameProfile profile(16, &testClock);
    profile.activate();
    {
        const FrameProfile::Frame frame;
        g_now += 10;  // game
        {
            const FrameProfile::Scope scripts(FrameProfile::SCRIPTS);
            g_now += 20;
            {
                const FrameProfile::Scope drawing(FrameProfile::RENDERER);
                g_now += 5;
            }
            g_now += 15;
        }
        g_now += 10;  // game
        // The whole run of the callable is charged to physics, and the game's time goes on when
        // timed returns.
        FrameProfile::timed(FrameProfile::PHYSICS, [] { g_now += 20; });
        g_now += 20;  // game
    }
    EXPECT_EQ(profile.frames(), 1u);
    EXPECT_EQ(profile.frameNanos(), 100u);
    EXPECT_EQ(profile.partNanos(FrameProfile::GAME), 40u);
    EXPECT_EQ(profile.partNanos(FrameProfile::SCRIPTS), 35u);
    EXPECT_EQ(profile.partNanos(FrameProfile::RENDERER), 5u);
    EXPECT_EQ(profile.partNanos(FrameProfile::PHYSICS), 20u);
    const FrameProfile::Summary s = profile.summary();
    EXPECT_DOUBLE_EQ(s.share[FrameProfile::GAME], 0.40);
    EXPECT_DOUBLE_EQ(s.share[FrameProfile::SCRIPTS], 0.35);
    EXPECT_DOUBLE_EQ(s.share[FrameProfile::RENDERER], 0.05);
    EXPECT_DOUBLE_EQ(s.share[FrameProfile::PHYSICS], 0.20);
}

// Going from a part into the same part changes nothing about who is charged, so no reading is
// needed. Ten such scopes must leave the count where the outer scope left it, however deep drawing
// code nests its own scopes.
TEST_F(FrameProfileTest, AScopeOfThePartAlreadyOpenReadsNoClock) {
    FrameProfile profile(16, &testClock);
    profile.activate();
    const FrameProfile::Frame frame;
    const FrameProfile::Scope outer(FrameProfile::RENDERER);
    // Taken once the frame and the outer scope are open, because those are real changes of part
    // and may read the clock.
    const int reads = g_reads;
    for (int i = 0; i < 10; ++i) {
        const FrameProfile::Scope inner(FrameProfile::RENDERER);
        g_now += 1;
    }
    EXPECT_EQ(g_reads, reads);
}

// Unwinding closes the renderer's scope at the throw, with 3 ns on it. The scripts' scope lies
// outside the try block and is still open, so the 7 ns after the catch are theirs. The game gets
// 0, as the clock does not move before the scripts' scope opens.
TEST_F(FrameProfileTest, AnExceptionLeavingAScopeGivesTheTimeAfterItBackToTheOuterPart) {
    FrameProfile profile(16, &testClock);
    profile.activate();
    {
        const FrameProfile::Frame frame;
        const FrameProfile::Scope scripts(FrameProfile::SCRIPTS);
        try {
            const FrameProfile::Scope drawing(FrameProfile::RENDERER);
            g_now += 3;
            throw std::runtime_error("a script error");
        } catch (const std::runtime_error&) {
        }
        g_now += 7;
    }
    EXPECT_EQ(profile.partNanos(FrameProfile::RENDERER), 3u);
    EXPECT_EQ(profile.partNanos(FrameProfile::SCRIPTS), 7u);
    EXPECT_EQ(profile.partNanos(FrameProfile::GAME), 0u);
}

// The 500 ns have no frame around them and the 40 ns belong to a discarded one, so neither reaches
// a sum. What is left is one frame of 4 + 6 = 10 ns, because the nested frame neither counts as a
// second one nor ends the outer one early.
TEST_F(FrameProfileTest, TimeOutsideFramesAndDiscardedFramesCountsForNothing) {
    FrameProfile profile(16, &testClock);
    profile.activate();
    {
        // Loading before the first frame.
        const FrameProfile::Scope loading(FrameProfile::SCRIPTS);
        g_now += 500;
    }
    {
        FrameProfile::Frame skipped;
        g_now += 40;
        skipped.discard();
    }
    {
        const FrameProfile::Frame frame;
        g_now += 4;
        {
            // A frame begun inside a frame is the outer one's.
            const FrameProfile::Frame nested;
            g_now += 6;
        }
    }
    EXPECT_EQ(profile.frames(), 1u);
    EXPECT_EQ(profile.frameNanos(), 10u);
    EXPECT_EQ(profile.partNanos(FrameProfile::GAME), 10u);
    EXPECT_EQ(profile.partNanos(FrameProfile::SCRIPTS), 0u);
}

// A frame's time is the whole turn of the loop that led to it: the loop's
// timers and events between two frames (the web engine's pump among them)
// count in the next frame, as the game's; the wait for a frame does not.
TEST_F(FrameProfileTest, TheLoopsWorkBetweenFramesCountsInTheNextFrame) {
    FrameProfile profile(16, &testClock);
    profile.activate();
    framework::MainLoop loop;
    // The loop's manual clock decides when timers and frames are due, while the profile reads
    // g_now. The two are independent, so the callbacks alone set how long the work seems to take.
    loop.useManualClock(1000);
    int timerRuns = 0;
    // A timer that stalls the loop once, long after the first frames.
    loop.addRepeatingTimer(5000, [&] {
        if (++timerRuns == 20) g_now += 543'000'000;
    });
    loop.startFrames(1, [&] {
        const FrameProfile::Frame frame;
        g_now += 36'000'000;
    });
    // The limit of 400 turns makes a timer that never fires fail the assertion below instead of
    // hanging the test.
    for (int i = 0; i < 400 && timerRuns < 30; ++i) {
        g_now += 1'000'000;  // the wait before the turn's work: not counted
        loop.turn(false);
    }
    loop.stopFrames();
    ASSERT_GE(timerRuns, 30);
    ASSERT_GT(profile.frames(), 2u);
    const FrameProfile::Summary s = profile.summary();
    // The 543 ms stall plus the 36 ms of the frame that follows it.
    EXPECT_EQ(s.maxAfterFirstMs, 579.0) << "the stall between frames was not counted";
    // Exact on purpose: one uncounted stall, or one counted wait of 1 ms, would break the
    // equality.
    EXPECT_EQ(profile.frameNanos(), profile.frames() * 36'000'000ull + 543'000'000ull);
    // No scope is opened in this test, so the loop's work between frames has to land on the game
    // as well.
    EXPECT_EQ(profile.partNanos(FrameProfile::GAME), profile.frameNanos());
}

// The profile exists but was never activated, so the frame and the scope find nothing to feed and
// must cost no clock reading.
TEST_F(FrameProfileTest, OffItReadsNoClockAndRecordsNothing) {
    FrameProfile profile(16, &testClock);
    {
        const FrameProfile::Frame frame;
        const FrameProfile::Scope scripts(FrameProfile::SCRIPTS);
        g_now += 10;
    }
    EXPECT_EQ(g_reads, 0);
    EXPECT_EQ(profile.frames(), 0u);
    // A profile destroyed while active turns profiling off.
    {
        FrameProfile gone(16, &testClock);
        gone.activate();
    }
    // Otherwise the next frame would write into a profile that no longer exists.
    EXPECT_EQ(FrameProfile::active(), nullptr);
}

// The nearest rank is 99% of the kept count, rounded up: 101 frames give 99.99, so rank 100, and
// 200 give rank 198. In the last case only the first 200 of 300 frames are kept, so the percentile
// stays at 198 ms while the maximum, which covers every frame, is 300 ms.
TEST_F(FrameProfileTest, ThePercentileIsTheNearestRankOfTheKeptFrames) {
    struct Case {
        int frames;
        int kept;
        double p99;  // frame i (from 1) lasts i ms
        double max;
    };
    for (const Case c : {Case{1, 16, 1, 1}, Case{100, 100, 99, 100}, Case{101, 200, 100, 101},
                         Case{200, 200, 198, 200}, Case{300, 200, 198, 300}}) {
        FrameProfile profile(static_cast<size_t>(c.kept), &testClock);
        profile.activate();
        for (int i = 1; i <= c.frames; ++i) plainFrame(static_cast<uint64_t>(i) * 1000000);
        const FrameProfile::Summary s = profile.summary();
        EXPECT_EQ(s.frames, static_cast<uint64_t>(c.frames));
        EXPECT_DOUBLE_EQ(s.p99Ms, c.p99) << c.frames << " frames, " << c.kept << " kept";
        EXPECT_DOUBLE_EQ(s.maxMs, c.max) << c.frames << " frames";
        // The mean of 1 to n is (n + 1) / 2, so it too is taken over all frames and not just the
        // kept ones: 150.5 ms for 300 frames with 200 kept.
        EXPECT_DOUBLE_EQ(s.meanMs, (c.frames + 1) / 2.0) << c.frames << " frames";
    }
}

// Frames are numbered from 0. The 100 ms one is number 0 and counts only for the overall maximum;
// the two of 5 ms are numbers 2 and 4, and an equal length does not displace the one already held.
TEST_F(FrameProfileTest, TheLongestFrameAfterTheFirstIsKeptApartWithItsNumber) {
    FrameProfile profile(16, &testClock);
    profile.activate();
    static const uint64_t kMs[] = {100, 1, 5, 2, 5};
    for (const uint64_t ms : kMs) plainFrame(ms * 1000000);
    const FrameProfile::Summary s = profile.summary();
    EXPECT_DOUBLE_EQ(s.maxMs, 100);
    EXPECT_DOUBLE_EQ(s.maxAfterFirstMs, 5);
    // The first of two equal frames is the one named.
    EXPECT_EQ(s.longestAfterFirst, 2u);
}

TEST_F(FrameProfileTest, FpsCountsTheWallTimeBetweenFramesToo) {
    FrameProfile profile(16, &testClock);
    profile.activate();
    for (int i = 0; i < 4; ++i) {
        plainFrame(5000000);
        // No main loop runs here to add this gap to the next frame, so it shows in the wall time
        // only. The gap after the fourth frame lies past the last end and is not counted: 4 * 5 +
        // 3 * 5 = 35 ms.
        g_now += 5000000;  // the loop's work between frames
    }
    const FrameProfile::Summary s = profile.summary();
    // Four frames of 5 ms, from the first start to the last end: 35 ms.
    EXPECT_DOUBLE_EQ(s.wallSeconds, 0.035);
    // About 114 frames a second, where the mean of 5 ms alone would suggest 200.
    EXPECT_DOUBLE_EQ(s.fps, 4 / 0.035);
    EXPECT_DOUBLE_EQ(s.meanMs, 5);
}

TEST_F(FrameProfileTest, WithoutFramesTheSummaryIsZeroNotADivisionByZero) {
    FrameProfile profile(0, &testClock);
    // Frame count and wall time, the divisors, are both 0 here. A NaN would fail these
    // comparisons, as it equals nothing.
    const FrameProfile::Summary s = profile.summary();
    EXPECT_EQ(s.frames, 0u);
    EXPECT_EQ(s.fps, 0);
    EXPECT_EQ(s.p99Ms, 0);
    for (double share : s.share) EXPECT_EQ(share, 0);
    // Nothing kept: the percentile stays 0, the rest is counted.
    profile.activate();
    plainFrame(2000000);
    EXPECT_EQ(profile.summary().p99Ms, 0);
    EXPECT_DOUBLE_EQ(profile.summary().meanMs, 2);
}

TEST_F(FrameProfileTest, TheFileHasEveryKeyWithPointDecimalsWhateverTheLocale) {
    FrameProfile profile(16, &testClock);
    profile.activate();
    {
        const FrameProfile::Frame frame;
        FrameProfile::timed(FrameProfile::RENDERER, [] { g_now += 1500000; });
        g_now += 500000;
    }
    // Stays in force until the end of the test, so it covers the write: formatting that follows
    // the locale would give 0,75 for 0.75.
    testing_support::CommaLocale comma;
    testing_support::TempDir dir;
    // The file already exists, so the full comparison below also shows that write replaces the
    // content and does not append to it.
    testing_support::writeFile(dir.file("profile.txt"), "old content that is longer than the new one\n");
    profile.write(dir.file("profile.txt"));
    // One frame of 2 ms, 0.5 for the game and 1.5 for the renderer, gives shares of 0.25 and 0.75
    // and 1 / 0.002 = 500 fps. It is the first frame, so both "after first" values stay 0. An
    // entry of the last line reads number:ms(game,physics,scripts,renderer).
    EXPECT_EQ(testing_support::readFile(dir.file("profile.txt")),
              "frames=1\n"
              "wall_seconds=0.002\n"
              "fps=500\n"
              "ms_per_frame_mean=2\n"
              "ms_per_frame_p99=2\n"
              "ms_per_frame_max=2\n"
              "ms_per_frame_max_after_first=0\n"
              "longest_frame_after_first=0\n"
              "share_game=0.25\n"
              "share_physics=0\n"
              "share_scripts=0\n"
              "share_renderer=0.75\n"
              "longest_frames=0:2.00(0.50,0.00,0.00,1.50)\n");
}

TEST_F(FrameProfileTest, TheLongestFramesAreKeptWithTheirNumbersAndParts) {
    FrameProfile profile(16, &testClock);
    profile.activate();
    // Frames of 1 to 20 ms in a shuffled order, the 13 ms one twice; the
    // scripts take a millisecond of each, the game the rest.
    const int lengths[] = {3, 17, 1, 13, 20, 5, 13, 9, 19, 2, 11, 18, 4, 16, 7, 15};
    for (int ms : lengths) {
        const FrameProfile::Frame frame;
        FrameProfile::timed(FrameProfile::SCRIPTS, [] { g_now += 1000000; });
        // The scripts already took 1 ms, so the frame comes to `ms` in all; for the 1 ms frame
        // nothing is left for the game.
        g_now += static_cast<uint64_t>(ms - 1) * 1000000;
    }
    const auto& longest = profile.longest();
    ASSERT_EQ(longest.size(), FrameProfile::kLongestKept);
    // Pairs of frame number, from 0, and milliseconds, longest first. Of the two 13 ms frames the
    // earlier, number 3, comes before number 6. The 11 ms frame is the longest that finds no
    // place.
    const uint64_t expected[][2] = {{4, 20}, {8, 19}, {11, 18}, {1, 17}, {13, 16}, {15, 15}, {3, 13}, {6, 13}};
    for (size_t i = 0; i < FrameProfile::kLongestKept; ++i) {
        EXPECT_EQ(longest[i].index, expected[i][0]) << i;
        EXPECT_EQ(longest[i].nanos, expected[i][1] * 1000000) << i;
        EXPECT_EQ(longest[i].part[FrameProfile::SCRIPTS], 1000000u) << i;
        EXPECT_EQ(longest[i].part[FrameProfile::GAME], (expected[i][1] - 1) * 1000000) << i;
    }
    const std::string text = profile.text();
    EXPECT_NE(text.find("\nlongest_frames=4:20.00(19.00,0.00,1.00,0.00) 8:19.00(18.00,0.00,1.00,0.00) "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" 6:13.00(12.00,0.00,1.00,0.00)\n"), std::string::npos) << text;
}

TEST_F(FrameProfileTest, AFileThatCannotBeWrittenIsAnErrorNamingIt) {
    FrameProfile profile(16, &testClock);
    testing_support::TempDir dir;
    // The parent folder is missing and write must not create it, so opening the file fails
    // whatever the user's rights.
    const std::string file = dir.file("no-such-folder/profile.txt");
    try {
        profile.write(file);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
    }
}

// An application that clears and presents through the real GLES2 context.
class ClearingApp : public framework::App {
public:
    explicit ClearingApp(framework::OSInterface* os) : App(os, "") {}
    void update(float, gr::Context* context) override {
        ++frames;
        // Clear and present both go through gr::Context, and no scope is opened here: time found
        // under the renderer must have been charged by the engine itself.
        context->clear(0xFF102030, true, true, true);
        context->present();
    }
    int frames = 0;
};

TEST(FrameProfileHost, TheHostsFramesAndPresentsFeedTheActiveProfileWithoutAllocating) {
    testing_support::TempDir dir;
    framework::Game game;
    game.configure = [](framework::App::Configuration& c) { c.renderer = {gr::Context::PLATFORM_GLES2}; };
    ClearingApp* app = nullptr;
    game.createApp = [&app](framework::OSInterface* os, gr::Context*) { return app = new ClearingApp(os); };
    framework::Host host(fakegame::testOptions(dir), game);
    host.finishLaunching();
    host.becomeActive();
    for (int i = 0; i < 20; ++i) host.getMainLoop().turn(false);  // warm up, not profiled

    // Uses the default clock, as none is passed, and has room for more than the 300 frames that
    // follow.
    FrameProfile profile(1000);
    profile.activate();
    const int before = app->frames;
    // Read after the profile is built and activated, so what its setup allocates is left out and
    // only the turns are measured.
    const long allocations = testing_support::allocationCount();
    for (int i = 0; i < 300; ++i) host.getMainLoop().turn(false);
    const long made = testing_support::allocationCount() - allocations;
    FrameProfile::deactivate();

    EXPECT_EQ(made, 0);
    EXPECT_EQ(app->frames - before, 300);
    EXPECT_EQ(profile.frames(), 300u);
    // Real time is not predictable, so the test asks only that some was charged; physics and
    // scripts never run and must be exactly 0.
    EXPECT_GT(profile.partNanos(FrameProfile::RENDERER), 0u);
    EXPECT_EQ(profile.partNanos(FrameProfile::PHYSICS), 0u);
    EXPECT_EQ(profile.partNanos(FrameProfile::SCRIPTS), 0u);
    uint64_t sum = 0;
    // The parts must add up to the frame time to the nanosecond on a real clock too.
    for (int p = 0; p < FrameProfile::kParts; ++p)
        sum += profile.partNanos(static_cast<FrameProfile::Part>(p));
    EXPECT_EQ(sum, profile.frameNanos());
}

}  // namespace
