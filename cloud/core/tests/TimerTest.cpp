/*
 * Drives the timer with simulated frames instead of real waiting and counts firings in a shared
 * counter. The fixture hooks its timer to that counter. The tests then arm, stop, copy or destroy
 * timers and pump frames to see how many firings arrive.
 */
#include <gtest/gtest.h>

#include "cloud/core/Timer.h"
#include "engine/lang/event/Queue.h"
#include "testing/EventPump.h"

namespace {

using qcs::Timer;
using testing_support::pumpFrames;

// Frames of one second of frame time each: the timers run on frame time.
void seconds(int n) {
    pumpFrames(n, 1.0f);
}

class TimerTest : public ::testing::Test {
protected:
    TimerTest() { timer.setCallback([this] { ++fired; }); }

    Timer timer;
    int fired = 0;
};

TEST_F(TimerTest, ARestartReplacesTheEarlierArmingAndFiresOnce) {
    timer.start(5);
    seconds(1);
    timer.start(2);
    EXPECT_TRUE(timer.isRunning());
    seconds(1);
    EXPECT_EQ(fired, 0);
    // Started again at second 1 with a delay of 2, the timer is due at second 3: quiet after
    // second 2, fired after this one.
    seconds(1);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer.isRunning());
    // The first arming's firing is due now and does nothing.
    seconds(10);
    EXPECT_EQ(fired, 1);
}

TEST_F(TimerTest, AStoppedTimerNeverFires) {
    timer.start(5);
    timer.stop();
    EXPECT_FALSE(timer.isRunning());
    seconds(10);
    EXPECT_EQ(fired, 0);
    // An idle timer stays as it is: started again, it fires once.
    timer.stop();
    timer.start(1);
    seconds(2);
    EXPECT_EQ(fired, 1);
}

TEST_F(TimerTest, ZeroOrLessFiresAtTheNextProcessing) {
    for (int delay : {0, -3}) {
        fired = 0;
        timer.start(delay);
        EXPECT_EQ(fired, 0);
        // A frame of zero length is enough: the firing waits for processing, not for time to pass.
        pumpFrames(1, 0.0f);
        EXPECT_EQ(fired, 1) << delay;
    }
}

TEST_F(TimerTest, ACallbackThatStartsItAgainRepeatsUntilStopped) {
    timer.setCallback([this] {
        ++fired;
        timer.start(3);
    });
    timer.start(3);
    seconds(10);
    // Firings fall at seconds 3, 6 and 9; the arming made at 9 is due at 12, so the timer is still
    // running.
    EXPECT_EQ(fired, 3);
    EXPECT_TRUE(timer.isRunning());
    timer.stop();
    seconds(10);
    EXPECT_EQ(fired, 3);
}

TEST_F(TimerTest, ACopyOfAnArmedTimerIsIdleAndTheOriginalStillFiresOnce) {
    timer.start(2);
    Timer copy(timer);
    EXPECT_FALSE(copy.isRunning());
    Timer assigned;
    assigned.start(1);
    assigned = timer;
    EXPECT_FALSE(assigned.isRunning());
    seconds(5);
    EXPECT_EQ(fired, 1);
    // The copy took over the callback but not the arming, so its own start adds the second firing.
    copy.start(1);
    seconds(1);
    EXPECT_EQ(fired, 2);
}

TEST_F(TimerTest, AnEmptyCallbackIsSkippedAndADestroyedTimerIsNotReached) {
    Timer empty;
    empty.start(0);
    EXPECT_NO_THROW(pumpFrames(1, 0.0f));
    EXPECT_FALSE(empty.isRunning());
    {
        Timer gone;
        gone.setCallback([this] { ++fired; });
        gone.start(1);
    }
    EXPECT_NO_THROW(seconds(2));
    EXPECT_EQ(fired, 0);
}

}  // namespace
