/*
 * Tests how analytics::log delivers events to its listeners: parameter order, time stamps,
 * exceptions, and listeners that are added and removed while other threads report. The listeners
 * are local objects, so the tests take them out of the shared set before they go out of scope.
 */
#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/lang/Analytics.h"
#include "engine/lang/Log.h"
#include "engine/lang/log/WallClock.h"

namespace {

// Stores a copy of each event, so a test can look at it after log() has returned. The vector has
// no lock, so this listener suits tests that report from one thread.
class RecordingListener : public lang::analytics::Listener {
public:
    void onEvent(const lang::analytics::Event& e) override { events.push_back(e); }
    std::vector<lang::analytics::Event> events;
};

TEST(AnalyticsTest, WithoutListenerNothingHappensAndNoClockIsRead) {
    // The threadsafe style runs the statement in a freshly started process, where no earlier test
    // can have fixed the clock offset already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            lang::analytics::log("Level Start", {{"level", "1"}});
            exit(lang::log::detail::hasWallClockOffset() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(AnalyticsTest, EventsArriveWithSortedParametersOncePerListener) {
    RecordingListener a;
    lang::analytics::addListener(&a);
    lang::analytics::addListener(&a);  // kept once
    std::map<std::string, std::string> params;
    params["zeta"] = "1";
    params["alpha"] = "2";
    params["mid"] = "3";
    lang::analytics::log("Login Shown", params);
    lang::analytics::log("Empty", {});
    lang::analytics::removeListener(&a);
    lang::analytics::log("Unseen", {});

    // Two of the three calls count: "Unseen" comes after the removal. Had the second addListener
    // registered the listener twice, there would be four events. ASSERT ends the test here, since
    // the lines below index into the vector.
    ASSERT_EQ(a.events.size(), 2u);
    EXPECT_EQ(a.events[0].name, "Login Shown");
    std::vector<std::string> keys;
    for (const auto& [k, v] : a.events[0].parameters) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"alpha", "mid", "zeta"}));
    EXPECT_EQ(a.events[0].parameters.at("alpha"), "2");
    EXPECT_EQ(a.events[1].name, "Empty");
    EXPECT_TRUE(a.events[1].parameters.empty());
}

TEST(AnalyticsTest, TimeIsOnTheLogsScale) {
    struct Sink : lang::log::Listener {
        int64_t time = 0;
        void write(const lang::log::Entry& e) override { time = e.time; }
    } sink;
    RecordingListener a;
    lang::log::addListener(&sink);
    lang::analytics::addListener(&a);
    // Logged first, so the sink's stamp is a lower bound for the stamp of the event that follows.
    lang::log::write("", __FILE__, __func__, __LINE__, 3, "before");
    lang::analytics::log("After", {});
    lang::analytics::removeListener(&a);
    lang::log::removeListener(&sink);
    ASSERT_EQ(a.events.size(), 1u);
    EXPECT_GE(a.events[0].time, sink.time);
    // Less than a second may lie between the two; stamps in other units or from another origin
    // would miss this window by far.
    EXPECT_LT(a.events[0].time - sink.time, 1000);
}

TEST(AnalyticsTest, ThrowingListenerStopsDelivery) {
    struct Thrower : lang::analytics::Listener {
        void onEvent(const lang::analytics::Event&) override { throw std::runtime_error("no"); }
    };
    // Members lie in declaration order, so the thrower has the lower address
    // and runs first.
    struct Pair {
        Thrower thrower;
        RecordingListener recorder;
    } pair;
    // The recorder is added first, so delivery in order of adding would reach it before the throw
    // and leave an event behind.
    lang::analytics::addListener(&pair.recorder);
    lang::analytics::addListener(&pair.thrower);
    EXPECT_THROW(lang::analytics::log("x", {}), std::runtime_error);
    lang::analytics::removeListener(&pair.thrower);
    lang::analytics::removeListener(&pair.recorder);
    EXPECT_TRUE(pair.recorder.events.empty());
}

TEST(AnalyticsTest, ListenersComeAndGoWhileOtherThreadsReport) {
    struct Counting : lang::analytics::Listener {
        std::atomic<int> seen{0};
        void onEvent(const lang::analytics::Event& e) override {
            if (!e.name.empty()) seen.fetch_add(1);
        }
    };
    Counting steady;
    lang::analytics::addListener(&steady);
    std::atomic<bool> stop{false};
    std::thread churn([&] {
        while (!stop.load()) {
            // A new listener each round, destroyed right after its removal: a delivery that still
            // used it after removeListener returned would touch freed memory.
            auto l = std::make_unique<Counting>();
            lang::analytics::addListener(l.get());
            std::this_thread::yield();
            lang::analytics::removeListener(l.get());
        }
    });
    std::vector<std::thread> reporters;
    for (int t = 0; t < 3; ++t)
        reporters.emplace_back([] {
            for (int i = 0; i < 2000; ++i) lang::analytics::log("tick", {{"i", std::to_string(i)}});
        });
    // The reporters finish before the churn thread is told to stop, so listeners keep coming and
    // going during the whole run.
    for (auto& r : reporters) r.join();
    stop.store(true);
    churn.join();
    lang::analytics::removeListener(&steady);
    // 3 threads with 2000 events each give 6000; a lost or repeated delivery to the listener that
    // stayed would change the sum.
    EXPECT_EQ(steady.seen.load(), 6000);
}

}  // namespace
