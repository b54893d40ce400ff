/*
 * Drives the main loop through manual clock steps, posted tasks and SDL events, then compares what
 * ran with an exact count or order. On the manual clock each turn moves time on by a fixed step
 * before due timers and frames are run, so those results never depend on real time. The two
 * threading tests use the real clock and call run(), which returns once a posted task calls
 * quit(). Callbacks write into locals captured by reference, so those locals must stay alive while
 * the loop turns.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/framework/linux/MainLoop.h"

namespace {

using framework::MainLoop;

TEST(MainLoopTest, OneShotAndRepeatingTimersOnTheManualClock) {
    MainLoop loop;
    loop.useManualClock(10000);  // 10 ms a turn
    std::vector<std::string> fired;
    int turn = 0;
    loop.addTimer(25000, [&] { fired.push_back("once@" + std::to_string(turn)); });
    const auto every = loop.addRepeatingTimer(20000, [&] { fired.push_back("rep@" + std::to_string(turn)); });
    const auto never = loop.addTimer(15000, [&] { fired.push_back("cancelled"); });
    EXPECT_TRUE(loop.cancelTimer(never));
    EXPECT_FALSE(loop.cancelTimer(never));
    // Turn n runs at n * 10 ms. The 25 ms timer therefore fires at turn 3 (30 ms), and the 20 ms
    // repeater at turns 2, 4 and 6. The cancelled 15 ms timer would have shown up at turn 2.
    for (turn = 1; turn <= 6; ++turn) loop.turn();
    EXPECT_EQ(fired, (std::vector<std::string>{"rep@2", "once@3", "rep@4", "rep@6"}));
    EXPECT_TRUE(loop.cancelTimer(every));
    fired.clear();
    // The counter goes on from 7. Without the cancel, the repeater would fire again at turns 8 and
    // 10.
    for (; turn <= 10; ++turn) loop.turn();
    EXPECT_TRUE(fired.empty());
}

TEST(MainLoopTest, TimersThatCancelThemselvesOrAddOthersWhileRunning) {
    MainLoop loop;
    loop.useManualClock(1000);
    int repeats = 0, added = 0;
    MainLoop::TimerId self = 0;
    // The id is known only after the call returns, so the callback captures the variable by
    // reference and reads it when it runs.
    self = loop.addRepeatingTimer(1000, [&] {
        if (++repeats == 3) {
            EXPECT_TRUE(loop.cancelTimer(self));
        }
        // This also runs in the third call, after the timer has cancelled itself, which is why
        // three are added and not two. The callback's captures must still be usable at that point.
        loop.addTimer(0, [&] { ++added; });
    });
    for (int i = 0; i < 10; ++i) loop.turn();
    EXPECT_EQ(repeats, 3);
    EXPECT_EQ(added, 3);
}

TEST(MainLoopTest, RepeatingTimerAfterAStallFiresOnceThenKeepsPace) {
    MainLoop loop;
    loop.useManualClock(100);
    const uint64_t t0 = loop.nowMicros();
    int fires = 0;
    loop.addRepeatingTimer(1000, [&] { ++fires; });
    // The turn adds its 100 us step to 4900, so the timer, due at 1000, is first looked at when
    // 5000 have passed. It fires once, not five times, and is next due at 6000, ten turns later.
    loop.setManualTime(t0 + 5000 - 100);  // five intervals late after the next turn's step
    loop.turn();
    EXPECT_EQ(fires, 1);
    for (int i = 0; i < 9; ++i) loop.turn();  // 0.9 ms: not yet
    EXPECT_EQ(fires, 1);
    loop.turn();
    EXPECT_EQ(fires, 2);
}

TEST(MainLoopTest, FramesComeAtTheirIntervalOnTheManualClock) {
    struct Case {
        int interval;
        uint64_t step;
        int turns;
        int frames;
    };
    const Case cases[] = {
        {1, 16667, 60, 60},  // one frame a turn
        {2, 16667, 60, 30},  // 30 frames a second
        {1, 1000, 100, 6},   // 100 ms of turns: frames at 16.7, 33.3, 50, 66.7, 83.3 and 100 ms
    };
    for (const Case& c : cases) {
        MainLoop loop;
        loop.useManualClock(c.step);
        int frames = 0;
        loop.startFrames(c.interval, [&] { ++frames; });
        for (int i = 0; i < c.turns; ++i) loop.turn();
        EXPECT_EQ(frames, c.frames) << c.interval << " " << c.step;
        loop.stopFrames();
        // Two turns are needed: at interval 2 the next frame would fall only on the second of
        // them.
        loop.turn();
        loop.turn();
        EXPECT_EQ(frames, c.frames);
    }
}

TEST(MainLoopTest, FrameCallbackMayStopAndRestartFrames) {
    MainLoop loop;
    loop.useManualClock(16667);
    std::vector<int> seen;
    std::function<void()> second = [&] { seen.push_back(2); };
    loop.startFrames(1, [&] {
        seen.push_back(1);
        loop.stopFrames();
        loop.startFrames(1, second);  // replaces the callback that is running now
    });
    for (int i = 0; i < 3; ++i) loop.turn();
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 2}));
}

TEST(MainLoopTest, WorkFromOtherThreadsRunsOnTheLoopInPostingOrder) {
    MainLoop loop;
    const std::thread::id mainId = std::this_thread::get_id();
    constexpr int kThreads = 4, kTasks = 200;
    std::vector<std::vector<int>> order(kThreads);
    std::atomic<int> wrongThread{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kTasks; ++i) {
                loop.runOnMainThread([&, t, i] {
                    if (std::this_thread::get_id() != mainId) ++wrongThread;
                    // The vectors need no lock because the tasks all run on the thread that calls
                    // run().
                    order[t].push_back(i);
                });
            }
        });
    }
    // With the posting threads joined first, the quit task is queued behind all 800 others, so
    // none is left when run() returns.
    for (auto& th : threads) th.join();
    loop.runOnMainThread([&] { loop.quit(); });
    loop.run();  // real clock: waits for the wake event, not for a deadline
    EXPECT_EQ(wrongThread, 0);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(order[t].size(), static_cast<size_t>(kTasks));
        for (int i = 0; i < kTasks; ++i) EXPECT_EQ(order[t][i], i);
    }
}

TEST(MainLoopTest, AWaitingLoopWakesForWorkHandedOver) {
    MainLoop loop;
    std::atomic<bool> ran{false};
    std::thread worker([&] {
        // The delay gives run() time to go to sleep, so that the posted task has to wake it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        loop.runOnMainThread([&] {
            ran = true;
            loop.quit();
        });
    });
    loop.run();
    worker.join();
    EXPECT_TRUE(ran);
}

TEST(MainLoopTest, EventHandlersSeeEventsAndMayRemoveThemselves) {
    MainLoop loop;
    const Uint32 type = SDL_RegisterEvents(1);
    std::vector<std::string> seen;
    int second = 0;
    int first = 0;
    first = loop.addEventHandler([&](const SDL_Event& e) {
        if (e.type != type) return;
        seen.push_back("first");
        loop.removeEventHandler(first);
        loop.addEventHandler([&](const SDL_Event& ev) {
            if (ev.type == type) seen.push_back("added");
        });
    });
    second = loop.addEventHandler([&](const SDL_Event& e) {
        if (e.type == type) seen.push_back("second");
    });
    (void)second;
    SDL_Event e{};
    e.type = type;
    SDL_PushEvent(&e);
    // Both events are handled in one turn. The first reaches "first" and "second"; the handler
    // added meanwhile misses it. The second event reaches "second" and then "added", as "first" is
    // gone by then.
    SDL_PushEvent(&e);
    loop.turn(false);
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second", "second", "added"}));
}

TEST(MainLoopTest, ATaskThatThrowsLeavesTheRestForTheNextTurn) {
    MainLoop loop;
    std::vector<int> ran;
    loop.runOnMainThread([&] { ran.push_back(1); });
    loop.runOnMainThread([] { throw std::runtime_error("task failed"); });
    loop.runOnMainThread([&] { ran.push_back(3); });
    // The exception leaves turn(), and the task that threw is used up: the next turn goes on with
    // 3 and does not throw again.
    EXPECT_THROW(loop.turn(false), std::runtime_error);
    EXPECT_EQ(ran, (std::vector<int>{1}));
    loop.turn(false);
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
}

}  // namespace
