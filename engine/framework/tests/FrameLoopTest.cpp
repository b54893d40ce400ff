/*
 * Drives the frame loop with a clock set to chosen microsecond values and checks whether a frame
 * runs or is skipped, which time step it passes on and in what order things are called. The
 * fixture connects a FakeApp, a FakeContext and an event recorder to one FrameLoop, and frameAt
 * sets the clock and then runs a frame directly; only one test turns the main loop. A step is
 * measured from the previous time, so tests that check it set that time before their first frame.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/framework/Events.h"
#include "engine/framework/linux/FrameLoop.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/framework/tests/FakeGame.h"
#include "engine/lang/event/Events.h"
#include "engine/lang/log/StdoutListener.h"

namespace {

using fakegame::FakeApp;
using fakegame::FakeContext;
using fakegame::Record;
using framework::FrameLoop;
using framework::MainLoop;

struct Fixture {
    Record record;
    MainLoop loop;
    FakeContext context;
    FrameLoop frames{loop};
    FakeApp* app = nullptr;
    fakegame::EventRecorder events{&record};
    int resets = 0;

    Fixture() {
        loop.useManualClock(1);  // tests set the time themselves
        app = new FakeApp(nullptr, nullptr, &record);
        frames.setApp(app);
        frames.setContext(&context);
        frames.setTouchReset([this] { ++resets; });
    }
    // The application writes to the record as it is destroyed. The members are still alive in the
    // destructor's body, so this has to happen here.
    ~Fixture() { framework::App::destroyInstance(); }

    // Runs one frame at the given clock time, outside any loop turn.
    bool frameAt(uint64_t t) {
        loop.setManualTime(t);
        return frames.frame();
    }
};

TEST(FrameLoopTest, FrameIntervalFromTheFrameRate) {
    // The results for positive rates fit 60 / rate in whole numbers, but at least 1: 60 / 25 gives
    // 2, while 60 / 61 gives 0 and is raised to 1. Zero and negative rates also give 1.
    const std::pair<int, int> cases[] = {{0, 1}, {-5, 1}, {1, 60}, {25, 2}, {30, 2}, {60, 1}, {61, 1}, {120, 1}};
    for (auto [rate, interval] : cases) EXPECT_EQ(FrameLoop::frameInterval(rate), interval) << rate;
}

TEST(FrameLoopTest, StartAndStopTellTheApplicationThenTheListenersInOrder) {
    Fixture f;
    f.frames.start();
    EXPECT_TRUE(f.frames.isRunning());
    f.frames.start();  // the source keeps running; the calls repeat
    f.frames.stop();
    EXPECT_FALSE(f.frames.isRunning());
    EXPECT_EQ(f.record, (Record{"activate 1", "ACTIVATE 1", "focus 1", "FOCUS 1", "activate 1", "ACTIVATE 1",
                                "focus 1", "FOCUS 1", "activate 0", "ACTIVATE 0", "focus 0", "FOCUS 0"}));
    // One reset for each of the two starts and one for the stop.
    EXPECT_EQ(f.resets, 3);
}

TEST(FrameLoopTest, TimeStepIsClampedAndUpdateListenersGetTheSameStepAfterUpdate) {
    Fixture f;
    f.frames.setPreviousTime(1000000);
    f.frames.start();
    f.record.clear();
    struct Step {
        uint64_t at;
        const char* dt;
    };
    // Each row is measured from the one before. The row that steps back gives 0, not a huge
    // unsigned difference, and its time is still taken over: 6016000 - 1016000 is 5 s, cut to 0.1.
    // The last step is again measured from the real time, 6066000 - 6016000, so the part cut off
    // is not made up later.
    const Step steps[] = {
        {1016667, "0.016667"},  // one 60 Hz period
        {1016667, "0"},         // no time passed
        {1016000, "0"},         // the clock stepped back
        {6016000, "0.1"},       // 5 s without frames
        {6066000, "0.05"},
    };
    for (const Step& s : steps) {
        ASSERT_TRUE(f.frameAt(s.at));
        ASSERT_EQ(f.record.size(), 2u);
        EXPECT_EQ(f.record[0], std::string("update ") + s.dt);
        EXPECT_EQ(f.record[1], std::string("UPDATE ") + s.dt);
        f.record.clear();
    }
    // The context's time grows by the clamped steps; the two zero steps add nothing.
    EXPECT_NEAR(f.context.time, 0.016667f + 0.1f + 0.05f, 1e-6f);
}

TEST(FrameLoopTest, StepIsSinglePrecisionOfTheMicrosecondDifference) {
    Fixture f;
    // Beyond 32 bits, and so large that neighbouring floats lie 512 apart. The difference must be
    // taken in whole microseconds first; converting the times before subtracting would distort the
    // step.
    f.frames.setPreviousTime(5000000000ull);
    f.frames.start();
    // No valid step is negative, so -1 would reveal that update never ran.
    float got = -1;
    f.app->recordUpdates = false;
    f.app->onUpdate = [&](float dt) { got = dt; };
    ASSERT_TRUE(f.frameAt(5000000000ull + 16667));
    EXPECT_FLOAT_EQ(got, 16667.0f * 0.000001f);
}

TEST(FrameLoopTest, ASkippedFrameStillAdvancesThePreviousTime) {
    Fixture f;
    f.frames.setPreviousTime(0);
    f.frames.start();
    f.record.clear();
    f.context.ready = false;
    EXPECT_FALSE(f.frameAt(30000));
    EXPECT_TRUE(f.record.empty());
    // The 30 ms of the skipped frame are lost to the context's time as well as to the application.
    EXPECT_EQ(f.context.time, 0.0f);
    f.context.ready = true;
    ASSERT_TRUE(f.frameAt(40000));
    EXPECT_EQ(f.record.front(), "update 0.01");  // from the skipped frame, not from 0
}

TEST(FrameLoopTest, NoContextOrStoppedLoopSkipsTheFrame) {
    Fixture f;
    f.frames.start();
    f.frames.setContext(nullptr);
    f.record.clear();
    EXPECT_FALSE(f.frameAt(10));
    f.frames.setContext(&f.context);
    f.frames.stop();
    // Stopping wrote its own lines; they are cleared so that the check below sees only what the
    // frame did.
    f.record.clear();
    EXPECT_FALSE(f.frameAt(20));
    EXPECT_TRUE(f.record.empty());
}

TEST(FrameLoopTest, AFrameStartedInsideAFrameReturnsWithoutTouchingTheClock) {
    Fixture f;
    f.frames.setPreviousTime(0);
    f.frames.start();
    bool inner = true;
    f.app->onUpdate = [&](float) {
        // Had the inner frame taken this time as the previous one, the frame at 20000 below would
        // see the clock step back and report 0 instead of 0.01.
        f.loop.setManualTime(999999);
        inner = f.frames.frame();
    };
    ASSERT_TRUE(f.frameAt(10000));
    EXPECT_FALSE(inner);
    // Removed so that the second frame does not start another one inside itself.
    f.app->onUpdate = nullptr;
    f.record.clear();
    ASSERT_TRUE(f.frameAt(20000));
    EXPECT_EQ(f.record.front(), "update 0.01");
}

TEST(FrameLoopTest, DeferredCallsRunBeforeTheUpdateWithTheStep) {
    Fixture f;
    f.frames.setPreviousTime(0);
    f.frames.start();
    f.record.clear();
    lang::event::enqueue(0.0f, [&] { f.record.push_back("posted"); });
    // The delay is in seconds and is used up by the frames' steps: after the first step of 0.01
    // there is 0.005 left, so the call runs in the second frame.
    lang::event::enqueue(0.015f, [&] { f.record.push_back("delayed"); });
    ASSERT_TRUE(f.frameAt(10000));
    ASSERT_TRUE(f.frameAt(20000));
    EXPECT_EQ(f.record, (Record{"posted", "update 0.01", "UPDATE 0.01", "delayed", "update 0.01", "UPDATE 0.01"}));
}

TEST(FrameLoopTest, FramesFollowTheLoopsFrameSource) {
    Fixture f;
    f.loop.useManualClock(16667);
    f.frames.setFramerate(30);
    int after = 0;
    f.frames.setAfterFrame([&] { ++after; });
    f.frames.setPreviousTime(f.loop.nowMicros());
    f.frames.start();
    for (int i = 0; i < 10; ++i) f.loop.turn();
    // At 30 frames per second the interval is 2 turns of the 60 Hz clock, so ten turns give five
    // frames.
    EXPECT_EQ(after, 5);
}

// An update that throws ends the process after logging the Part's message.
void runThrowingFrame(bool standard) {
    // The log goes to stderr because a death test matches its pattern against the child's stderr.
    lang::log::StdoutListener toStderr(stderr);
    Fixture f;
    f.frames.setPreviousTime(0);
    f.frames.start();
    f.app->onUpdate = [standard](float) {
        if (standard) throw std::runtime_error("level script failed");
        // An int carries no message, so this takes the path for exceptions not derived from
        // std::exception.
        throw 42;
    };
    f.frameAt(10000);
}

TEST(FrameLoopDeathTest, AnExceptionInUpdateIsLoggedAndEndsTheProcess) {
    // This style runs the test program anew for the child instead of carrying on from a plain
    // fork, which is unreliable once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runThrowingFrame(true), testing::ExitedWithCode(1),
                "\\[ERROR\\]: Unhandled exception, terminating\\. Exception message: level script failed\n");
    // The newline straight after \"terminating\" shows that no message text was added.
    EXPECT_EXIT(runThrowingFrame(false), testing::ExitedWithCode(1), "\\[ERROR\\]: Unhandled exception, terminating\n");
}

}  // namespace
