#include <atomic>
#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/lang/event/DropQueued.h"
#include "engine/lang/event/Events.h"

namespace {

using lang::event::detail::queuedCount;
using testing::ElementsAre;

class QueueTest : public testing::Test {
protected:
    void TearDown() override {
        for (int i = 0; i < 10 && queuedCount() > 0; ++i) lang::event::process(1e6f);
        EXPECT_EQ(queuedCount(), 0u);
    }
};

TEST_F(QueueTest, DelayCountsDownOncePerRun) {
    std::vector<int> ran;
    lang::event::enqueue(0.25f, [&] { ran.push_back(1); });
    lang::event::process(0.1f);
    lang::event::process(0.1f);
    EXPECT_TRUE(ran.empty());
    lang::event::process(0.1f);
    EXPECT_THAT(ran, ElementsAre(1));
}

TEST_F(QueueTest, DueCallsRunInQueuingOrderAndDelayedOnesWait) {
    std::vector<std::string> ran;
    lang::event::enqueue(1.0f, [&] { ran.push_back("A"); });
    lang::event::enqueue(0.0f, [&] { ran.push_back("B"); });
    lang::event::enqueue(-1.0f, [&] { ran.push_back("C"); });  // negative behaves like 0
    lang::event::process(0.0f);                                // dt 0 still runs what is due
    EXPECT_THAT(ran, ElementsAre("B", "C"));
    lang::event::process(0.5f);
    EXPECT_THAT(ran, ElementsAre("B", "C"));
    lang::event::process(0.5f);
    EXPECT_THAT(ran, ElementsAre("B", "C", "A"));
}

TEST_F(QueueTest, CallQueuedByARunningCallWaitsForTheNextRun) {
    std::vector<int> ran;
    lang::event::enqueue(0.0f, [&] {
        ran.push_back(1);
        lang::event::enqueue(0.0f, [&] { ran.push_back(2); });
    });
    lang::event::process(0.0f);
    EXPECT_THAT(ran, ElementsAre(1));
    lang::event::process(0.0f);
    EXPECT_THAT(ran, ElementsAre(1, 2));
}

TEST_F(QueueTest, ThrowingCallLeavesProcessAndNothingRunsTwice) {
    std::vector<std::string> ran;
    lang::event::enqueue(0.0f, [&] { ran.push_back("before"); });
    lang::event::enqueue(0.5f, [&] { ran.push_back("delayed"); });
    lang::event::enqueue(0.0f, [&] {
        ran.push_back("thrower");
        throw std::runtime_error("queued call failed");
    });
    lang::event::enqueue(0.0f, [&] { ran.push_back("after"); });
    EXPECT_THROW(lang::event::process(0.25f), std::runtime_error);
    EXPECT_THAT(ran, ElementsAre("before", "thrower"));
    lang::event::process(0.25f);
    EXPECT_THAT(ran, ElementsAre("before", "thrower", "delayed", "after"));
    lang::event::process(0.25f);
    EXPECT_EQ(ran.size(), 4u);
}

TEST_F(QueueTest, EmptyFunctionThrowsBadFunctionCall) {
    lang::event::enqueue(0.0f, lang::event::Function());
    EXPECT_THROW(lang::event::process(0.0f), std::bad_function_call);
    EXPECT_EQ(queuedCount(), 0u);
}

TEST_F(QueueTest, CallFunctionRunsOnlyWhenPostedAndProcessed) {
    int ran = 0;
    lang::event::call(lang::event::CALL_FUNCTION, lang::event::Function([&] { ++ran; }));
    EXPECT_EQ(ran, 0);  // nobody listens outside process
    lang::event::post(lang::event::CALL_FUNCTION, [&] { ++ran; });
    EXPECT_EQ(ran, 0);
    lang::event::process(0.0f);
    EXPECT_EQ(ran, 1);
}

TEST_F(QueueTest, PostFromWorkerRunsOnMainThreadWithPostingValues) {
    lang::event::Event<void(int, const std::string&)> e;
    std::thread::id mainId = std::this_thread::get_id();
    std::vector<std::string> seen;
    bool onMain = true;
    auto link = lang::event::listen(e, [&](int n, const std::string& s) {
        onMain = onMain && std::this_thread::get_id() == mainId;
        seen.push_back(std::to_string(n) + s);
    });
    std::thread worker([&e] {
        std::string text = "one";
        lang::event::post(e, 1, text);
        text = "two";
        lang::event::post(e, 2, text);
    });
    worker.join();
    EXPECT_TRUE(seen.empty());
    lang::event::process(0.016f);
    EXPECT_THAT(seen, ElementsAre("1one", "2two"));
    EXPECT_TRUE(onMain);
}

// A queued call flushes the queue with process(0), as the animation code does.
// The inner run handles what was queued meanwhile; nothing runs twice, the
// outer call's own state survives, and a posted carried function runs once.
TEST_F(QueueTest, NestedProcessIsSafe) {
    std::vector<std::string> ran;
    lang::event::enqueue(0.0f, [&ran, text = std::string(100, 'o')] {
        ran.push_back("outer");
        lang::event::enqueue(0.0f, [&] { ran.push_back("queued-by-outer"); });
        lang::event::post(lang::event::CALL_FUNCTION, [&] { ran.push_back("carried"); });
        lang::event::process(0.0f);
        ran.push_back(text.substr(0, 3));  // captures intact after the inner run
    });
    lang::event::enqueue(0.0f, [&] { ran.push_back("second"); });
    lang::event::enqueue(0.5f, [&] { ran.push_back("delayed"); });
    lang::event::process(0.0f);
    EXPECT_THAT(ran, ElementsAre("outer", "second", "queued-by-outer", "carried", "ooo"));
    EXPECT_EQ(queuedCount(), 1u);
    lang::event::process(0.5f);
    EXPECT_THAT(ran, ElementsAre("outer", "second", "queued-by-outer", "carried", "ooo", "delayed"));
}

// Runs within runs: what an inner run takes in and leaves waiting is kept in
// queuing order behind what already waited, a run two deep works, and a call
// throwing inside an inner run loses none of the waiting calls.
TEST_F(QueueTest, WaitingCallsSurviveInnerRunsInQueuingOrder) {
    for (bool throwInside : {false, true}) {
        SCOPED_TRACE(throwInside ? "throwing inside" : "plain");
        std::vector<std::string> ran;
        lang::event::enqueue(0.5f, [&] { ran.push_back("waiting"); });
        lang::event::enqueue(0.0f, [&] {
            ran.push_back("outer");
            lang::event::enqueue(0.5f, [&] { ran.push_back("inner-delayed"); });
            lang::event::enqueue(0.0f, [&] {
                ran.push_back("inner");
                lang::event::enqueue(0.0f, [&] { ran.push_back("deep"); });
                lang::event::process(0.0f);
                lang::event::enqueue(0.5f, [&] { ran.push_back("survivor"); });
                if (throwInside) throw std::runtime_error("inner call failed");
            });
            lang::event::process(0.0f);
        });
        if (throwInside)
            EXPECT_THROW(lang::event::process(0.0f), std::runtime_error);
        else
            lang::event::process(0.0f);
        EXPECT_THAT(ran, ElementsAre("outer", "inner", "deep"));
        EXPECT_EQ(queuedCount(), 3u);
        lang::event::process(0.0f);
        EXPECT_EQ(ran.size(), 3u);
        lang::event::process(0.5f);
        EXPECT_THAT(ran, ElementsAre("outer", "inner", "deep", "waiting", "inner-delayed", "survivor"));
        EXPECT_EQ(queuedCount(), 0u);
    }
}

// Dropping ends calls that will never run (the end of a run): none of them
// runs, and what each holds is released at once, whether it waited for its
// delay, was due, or came from another thread; a call queued by what a
// dropped call held goes too.
TEST_F(QueueTest, DroppedCallsNeverRunAndWhatTheyHoldIsReleasedAtOnce) {
    std::vector<std::string> ran;
    auto held = std::make_shared<int>(0);
    struct QueuesWhenReleased {
        std::vector<std::string>* ran;
        ~QueuesWhenReleased() {
            auto* r = ran;
            lang::event::enqueue(0.0f, [r] { r->push_back("queued by a release"); });
        }
    };
    std::shared_ptr<QueuesWhenReleased> queues(new QueuesWhenReleased{&ran});
    lang::event::enqueue(5.0f, [&ran, held] { ran.push_back("waiting"); });
    lang::event::process(0.0f);
    lang::event::enqueue(0.0f, [&ran, held, queues] { ran.push_back("due"); });
    queues.reset();
    std::thread([&ran, held] { lang::event::enqueue(0.0f, [&ran, held] { ran.push_back("from a worker"); }); })
        .join();
    EXPECT_EQ(held.use_count(), 4);
    EXPECT_EQ(lang::event::dropQueued(), 4u);
    EXPECT_EQ(held.use_count(), 1);
    EXPECT_EQ(queuedCount(), 0u);
    lang::event::process(10.0f);
    EXPECT_TRUE(ran.empty());
    // The queue works on as before.
    lang::event::enqueue(0.0f, [&ran] { ran.push_back("after"); });
    lang::event::process(0.0f);
    EXPECT_THAT(ran, ElementsAre("after"));
    EXPECT_EQ(lang::event::dropQueued(), 0u);
}

// Dropped from inside a call, in an outer and in an inner run: the calling
// call finishes, the others (waiting in either run) never run.
TEST_F(QueueTest, DroppingInsideACallLetsThatCallFinish) {
    for (bool inner : {false, true}) {
        SCOPED_TRACE(inner ? "inside an inner run" : "inside the outer run");
        std::vector<std::string> ran;
        auto held = std::make_shared<int>(0);
        lang::event::enqueue(0.0f, [&ran, held, inner] {
            ran.push_back("caller");
            lang::event::enqueue(5.0f, [&ran, held] { ran.push_back("queued by the caller"); });
            if (inner) {
                lang::event::enqueue(0.0f, [&ran] {
                    ran.push_back("inner caller");
                    EXPECT_EQ(lang::event::dropQueued(), 2u);
                    ran.push_back("inner caller ends");
                });
                lang::event::process(0.0f);
            } else {
                EXPECT_EQ(lang::event::dropQueued(), 2u);
            }
            ran.push_back("caller ends");
        });
        lang::event::enqueue(3.0f, [&ran, held] { ran.push_back("waiting"); });
        lang::event::process(0.0f);
        if (inner)
            EXPECT_THAT(ran, ElementsAre("caller", "inner caller", "inner caller ends", "caller ends"));
        else
            EXPECT_THAT(ran, ElementsAre("caller", "caller ends"));
        EXPECT_EQ(held.use_count(), 1);
        EXPECT_EQ(queuedCount(), 0u);
        lang::event::process(10.0f);
        EXPECT_EQ(ran.size(), inner ? 4u : 2u);
    }
}

// Four workers post 10,000 calls each while the main thread runs frames. Every
// call runs exactly once, per thread in posting order, in the frame after its
// posting (or the one in progress when it was posted), delayed ones after
// their delay. Listeners meanwhile unsubscribe themselves, post, and call the
// same key again.
TEST_F(QueueTest, StressFourProducersAgainstRunningFrames) {
    constexpr int THREADS = 4;
    constexpr int PER_THREAD = 10000;
    constexpr float DT = 1.0f / 64;    // exact in binary
    constexpr int DELAY_FRAMES = 4;    // delay = 4 frames
    constexpr int DELAYED_EVERY = 97;  // every 97th call is delayed
    struct Record {
        int ranInFrame = -1;
        int runs = 0;
        int finishedBefore = 0;  // last frame finished before posting
        int startedAfter = 0;    // last frame started after posting
        int order = -1;          // position among this thread's undelayed runs
    };
    std::vector<std::vector<Record>> records(THREADS, std::vector<Record>(PER_THREAD));
    std::atomic<int> started{0}, finished{0};
    int frame = 0;
    std::vector<int> nextOrder(THREADS, 0);

    lang::event::Event<void(int, int)> e;
    auto runner = lang::event::listen(e, [&](int t, int i) {
        if (i < 0) return;  // the nested-call marker
        Record& r = records[t][i];
        ++r.runs;
        r.ranInFrame = frame;
        if (i % DELAYED_EVERY != 0) r.order = nextOrder[t]++;
    });
    // Extra listeners that exercise dispatch while the traffic runs.
    int selfRemovingCalls = 0;
    lang::Ptr<lang::event::Link> selfRemoving;
    selfRemoving = lang::event::listen(e, [&](int, int i) {
        if (i >= 0 && ++selfRemovingCalls == 1000) selfRemoving = nullptr;
    });
    lang::event::Event<void(int)> echo;
    int echoes = 0, nested = 0;
    auto echoLink = lang::event::listen(echo, [&](int n) { ++echoes, nested += n; });
    auto poster = lang::event::listen(e, [&](int t, int i) {
        if (i < 0) return;
        if (i % 1000 == 0) lang::event::post(echo, 0);
        if (t == 0 && i % 500 == 0) lang::event::call(e, t, -1);  // nested call of the same key
    });
    auto nestedRunner = lang::event::listen(e, [&](int, int i) {
        if (i == -1) lang::event::call(echo, 1);
    });

    std::atomic<int> done{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < THREADS; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < PER_THREAD; ++i) {
                Record& r = records[t][i];
                r.finishedBefore = finished.load();
                if (i % DELAYED_EVERY == 0) {
                    lang::event::postDelay(DT * DELAY_FRAMES, e, t, i);
                } else {
                    lang::event::post(e, t, i);
                }
                r.startedAfter = started.load();
                if (i % 256 == 0) std::this_thread::yield();
            }
            done.fetch_add(1);
        });
    }
    while (done.load() < THREADS || queuedCount() > 0) {
        ++frame;
        started.store(frame);
        lang::event::process(DT);
        finished.store(frame);
    }
    for (auto& w : workers) w.join();

    for (int t = 0; t < THREADS; ++t) {
        int lastOrder = -1;
        for (int i = 0; i < PER_THREAD; ++i) {
            const Record& r = records[t][i];
            ASSERT_EQ(r.runs, 1) << t << ":" << i;
            int lag = (i % DELAYED_EVERY == 0) ? DELAY_FRAMES - 1 : 0;
            // It joined the queue in a frame after finishedBefore and no later
            // than the frame after startedAfter.
            ASSERT_GE(r.ranInFrame, r.finishedBefore + 1 + lag) << t << ":" << i;
            ASSERT_LE(r.ranInFrame, r.startedAfter + 1 + lag) << t << ":" << i;
            if (i % DELAYED_EVERY != 0) {
                ASSERT_GT(r.order, lastOrder) << t << ":" << i;
                lastOrder = r.order;
            }
        }
    }
    EXPECT_EQ(selfRemovingCalls, 1000);
    EXPECT_EQ(echoes - nested, THREADS * (PER_THREAD / 1000));
    EXPECT_EQ(nested, PER_THREAD / 500);
}

}  // namespace
