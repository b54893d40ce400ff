// The bounded event queue, its notifications, the log listener on the
// engine's fan-out, and the conversion of an event into its wire message.
#include <gtest/gtest.h>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "cloud/analytics/AnalyticsLogListener.h"
#include "cloud/analytics/EventQueue.h"
#include "cloud/analytics/EventQueueListener.h"
#include "cloud/analytics/MakeEventMessage.h"
#include "cloud/core/CloudServiceException.h"
#include "engine/lang/Analytics.h"

namespace {

using qcs::analytics::AnalyticsLogListener;
using qcs::analytics::EventQueue;

// Covers the queue by itself, then its two neighbours: the listener that turns logged events into
// pushes, and the conversion of a popped event into the message that is uploaded. The queue hands
// out the oldest event first and drops the oldest when full, and it counts pushes and pops
// separately for its notifications. Timestamps are written in local time, so the tests that
// compare them as text first set the process's time zone. No cloud or file takes part.
lang::analytics::Event event(const std::string& name, int64_t time = 0,
                             std::map<std::string, std::string> parameters = {}) {
    lang::analytics::Event e;
    e.time = time;
    e.name = name;
    e.parameters = std::move(parameters);
    return e;
}

// Records its calls; asks the queue for its size from inside the call.
struct Recorder : qcs::analytics::EventQueueListener {
    explicit Recorder(EventQueue* q = nullptr) : queue(q) {}
    void onEventQueueChanged(bool removed) override {
        calls.push_back(removed);
        // If the queue called its listeners while holding the lock that size() needs, this call
        // could hang, so simply returning is part of the test.
        if (queue != nullptr) sizes.push_back(queue->size());
    }
    EventQueue* queue;
    std::vector<bool> calls;
    std::vector<int> sizes;
};

TEST(EventQueueTest, KeepsTheNewestThousand) {
    lang::Ptr<EventQueue> q(new EventQueue(30));
    // One more than fits: e0 to e1000 are pushed, e0 is dropped and e1 becomes the oldest.
    for (int i = 0; i < 1001; ++i) q->push(event("e" + std::to_string(i)));
    EXPECT_EQ(q->size(), 1000);
    EXPECT_EQ(EventQueue::maxSize(), 1000u);
    EXPECT_EQ(q->pop().name, "e1");
    EXPECT_EQ(q->size(), 999);
}

// A full queue writes over its oldest places and a drained one wraps round:
// every event comes out whole, in order, with nothing left of the one whose
// place it took, whichever of the three pushes put it there.
TEST(EventQueueTest, OverwrittenAndWrappedPlacesHoldOnlyTheirOwnEvent) {
    lang::Ptr<EventQueue> q(new EventQueue(30));
    // Three parameters and a long value, so that anything left behind in a reused place would show
    // up in the smaller events that follow.
    const std::map<std::string, std::string> wide = {{"a", "1"}, {"b", "2"}, {"c", std::string(40, 'x')}};
    for (int i = 0; i < 1000; ++i) q->push(event("old" + std::to_string(i), i, wide));
    const lang::analytics::Event copied = event("copied", 1, {{"b", "two"}});
    // The three ways to push: from a constant event, from a temporary, and from separate parts.
    // They take the places of old0, old1 and old2.
    q->push(copied);
    q->push(event("moved", 2, {{"z", "26"}}));
    q->push(3, "parts", {});
    // After the three pushes the queue holds old3 to old999, which is 997 events, and the three
    // new ones. Popping 995 leaves old998 and old999 in front of them; the two pushes below bring
    // the size to 7.
    for (int i = 0; i < 997 - 2; ++i) q->pop();
    // Popped places are reused as the ring goes round.
    q->push(4, "again", {{"a", "x"}});
    q->push(4, "again2", {{"a", "y"}});
    ASSERT_EQ(q->size(), 7);
    EXPECT_EQ(q->pop().name, "old998");
    EXPECT_EQ(q->pop().name, "old999");
    lang::analytics::Event e = q->pop();
    EXPECT_EQ(e.name, "copied");
    EXPECT_EQ(e.time, 1);
    // Only its own parameter: "a" and "c" of the event that had this place before must be gone.
    EXPECT_EQ(e.parameters, (std::map<std::string, std::string>{{"b", "two"}}));
    e = q->pop();
    EXPECT_EQ(e.name, "moved");
    EXPECT_EQ(e.parameters, (std::map<std::string, std::string>{{"z", "26"}}));
    e = q->pop();
    EXPECT_EQ(e.name, "parts");
    EXPECT_EQ(e.time, 3);
    EXPECT_TRUE(e.parameters.empty());
    EXPECT_EQ(q->pop().parameters, (std::map<std::string, std::string>{{"a", "x"}}));
    EXPECT_EQ(q->pop().name, "again2");
    EXPECT_TRUE(q->isEmpty());
}

TEST(EventQueueTest, PopOnAnEmptyQueueThrows) {
    lang::Ptr<EventQueue> q(new EventQueue(30));
    EXPECT_TRUE(q->isEmpty());
    try {
        q->pop();
        FAIL() << "no exception";
    } catch (const qcs::CloudServiceException& e) {
        EXPECT_STREQ(e.what(), "Tried to pop empty queue");
        EXPECT_EQ(e.getErrorCode(), -1);
    }
}

TEST(EventQueueTest, NotifiesEveryThirtiethPushAndPopOutsideTheEventLock) {
    lang::Ptr<EventQueue> q(new EventQueue(30));
    Recorder r(q.get());
    q->addListener(&r);
    q->addListener(&r);  // held once
    for (int i = 0; i < 29; ++i) q->push(event("e"));
    EXPECT_TRUE(r.calls.empty());
    q->push(event("e"));
    // The argument is false for pushes and true for pops.
    ASSERT_EQ(r.calls, std::vector<bool>({false}));
    EXPECT_EQ(r.sizes, std::vector<int>({30}));
    // Pops count on their own: 29 pops, then 30 more pushes, then the 30th pop.
    for (int i = 0; i < 29; ++i) q->pop();
    EXPECT_EQ(r.calls.size(), 1u);
    // These bring the total to 60 pushes, hence the second false. A counter shared with the 29
    // pops would have fired at another point; the next pop, the 30th, gives the first true.
    for (int i = 0; i < 30; ++i) q->push(event("e"));
    EXPECT_EQ(r.calls, std::vector<bool>({false, false}));
    q->pop();
    EXPECT_EQ(r.calls, std::vector<bool>({false, false, true}));
    q->removeListener(&r);
    q->removeListener(&r);  // absent: nothing
    // Sixty pushes would mean two more calls if the listener were still registered.
    for (int i = 0; i < 60; ++i) q->push(event("e"));
    EXPECT_EQ(r.calls.size(), 3u);
}

TEST(EventQueueTest, PushesFromManyThreadsLoseNothingBelowTheBound) {
    lang::Ptr<EventQueue> q(new EventQueue(30));
    std::atomic<int> notified{0};
    struct Counter : qcs::analytics::EventQueueListener {
        std::atomic<int>* n;
        void onEventQueueChanged(bool removed) override {
            if (!removed) ++*n;
        }
    } counter;
    counter.n = &notified;
    q->addListener(&counter);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // 4 x 240 = 960 stays below the bound of 1000, so no event is dropped however the
            // threads interleave.
            for (int i = 0; i < 240; ++i) q->push(event("e"));
        });
    std::thread popper([&] {
        int popped = 0;
        // Asking isEmpty() and then calling pop() works only because this is the single thread
        // that pops; with a second one the queue could become empty in between and pop() would
        // throw.
        while (popped < 200)
            if (!q->isEmpty()) {
                q->pop();
                ++popped;
            }
    });
    for (auto& t : threads) t.join();
    popper.join();
    EXPECT_EQ(q->size(), 960 - 200);
    // 960 / 30 = 32 notifications for pushes. Those for pops are left out by the counter.
    EXPECT_EQ(notified.load(), 960 / 30);
    // The counter is a local that is destroyed before the queue, so it must be taken off the
    // queue's list first.
    q->removeListener(&counter);
}

TEST(AnalyticsLogListenerTest, AddsDefaultParametersTheEventLacks) {
    lang::Ptr<EventQueue> q(new EventQueue(30));
    AnalyticsLogListener listener(q.get());
    listener.setCommonParameters(event("defaults", 5, {{"a", "default"}, {"b", "default"}}));
    // The event's own "a" wins over the default and "b" is filled in. The name and time of the
    // defaults event are not used.
    listener.onEvent(event("x", 42, {{"a", "own"}, {"c", "own"}}));
    lang::analytics::Event e = q->pop();
    EXPECT_EQ(e.name, "x");
    EXPECT_EQ(e.time, 42);
    EXPECT_EQ(e.parameters, (std::map<std::string, std::string>{{"a", "own"}, {"b", "default"}, {"c", "own"}}));
}

TEST(AnalyticsLogListenerTest, HearsTheEnginesFanOutWhileRegistered) {
    lang::Ptr<EventQueue> q(new EventQueue(30));
    AnalyticsLogListener listener(q.get());
    lang::analytics::log("before", {});
    lang::analytics::addListener(&listener);
    lang::analytics::log("Level Won", {{"level", "3"}});
    // The listener is a local object, so it has to leave the engine's list before the test
    // returns.
    lang::analytics::removeListener(&listener);
    lang::analytics::log("after", {});
    ASSERT_EQ(q->size(), 1);
    lang::analytics::Event e = q->pop();
    EXPECT_EQ(e.name, "Level Won");
    EXPECT_EQ(e.parameters.at("level"), "3");
    EXPECT_GT(e.time, 1'600'000'000'000);  // the wall clock, in ms
}

// Runs with TZ set to a fixed zone, then restores the process's zone.
class ZoneScope {
public:
    explicit ZoneScope(const char* tz) {
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        // Copied before setenv(), which may make the pointer from getenv() invalid. m_had tells a
        // variable that was not set from one that was set to nothing.
        if (m_had) m_old = old;
        setenv("TZ", tz, 1);
        // Makes the C library read TZ again; changing the variable alone need not affect local
        // time. The zone belongs to the whole process, so nothing else may depend on it meanwhile.
        tzset();
    }
    ~ZoneScope() {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

// The offset is in seconds and is added before formatting: 13:45:12 less 3700 s (1 h 1 min 40 s)
// is 12:43:32. Milliseconds are padded to three digits. A time of -1 ms has to round down to the
// second before with 999 ms, not to second 0 with a negative rest.
TEST(MakeEventMessageTest, LocalTimeWithMillisecondsAndTheZoneOffset) {
    ZoneScope zone("XYZ-3");  // POSIX sign: three hours east of UTC
    struct Case {
        int64_t time;
        int32_t offset;
        const char* timestamp;
    };
    const Case cases[] = {
        {1'399'373'112'042, 0, "2014-05-06T13:45:12.042+0300"},
        {1'399'373'112'007, 0, "2014-05-06T13:45:12.007+0300"},
        {1'399'373'112'000, 0, "2014-05-06T13:45:12.000+0300"},
        {1'399'373'112'999, 0, "2014-05-06T13:45:12.999+0300"},
        {1'399'373'112'042, -3700, "2014-05-06T12:43:32.042+0300"},
        {1'399'373'112'042, 86400, "2014-05-07T13:45:12.042+0300"},
        {0, 0, "1970-01-01T03:00:00.000+0300"},
        {-1, 0, "1970-01-01T02:59:59.999+0300"},
    };
    for (const Case& c : cases) {
        auto m = qcs::analytics::makeEventMessage(event("E", c.time), c.offset);
        EXPECT_EQ(m.timestamp(), c.timestamp) << c.time << " " << c.offset;
        EXPECT_EQ(m.name(), "E");
        EXPECT_TRUE(m.IsInitialized());
    }
}

TEST(MakeEventMessageTest, WestOfUtcAndHalfHourZones) {
    {
        // Each zone has its own block, so the first is restored before the second is set. The
        // POSIX sign is the reverse of the one printed: ABC+5 lies west of UTC and gives -0500.
        ZoneScope zone("ABC+5");
        EXPECT_EQ(qcs::analytics::makeEventMessage(event("E", 1'399'373'112'042), 0).timestamp(),
                  "2014-05-06T05:45:12.042-0500");
    }
    {
        ZoneScope zone("IST-5:30");
        EXPECT_EQ(qcs::analytics::makeEventMessage(event("E", 1'399'373'112'042), 0).timestamp(),
                  "2014-05-06T16:15:12.042+0530");
    }
}

TEST(MakeEventMessageTest, ParametersComeSortedByKeyAndUnchanged) {
    // Keys sort by byte value, so the capital in "Mid" puts it before "alpha". Line breaks and
    // UTF-8 bytes pass through, and the clock offset touches only the timestamp.
    auto m = qcs::analytics::makeEventMessage(event("E", 1000, {{"zeta", "1"}, {"alpha", ""}, {"Mid", "x\ny\xC3\xA9"}}), -3601);
    ASSERT_EQ(m.parameters_size(), 3);
    EXPECT_EQ(m.parameters(0).key(), "Mid");
    EXPECT_EQ(m.parameters(0).value(), "x\ny\xC3\xA9");
    EXPECT_EQ(m.parameters(1).key(), "alpha");
    EXPECT_EQ(m.parameters(1).value(), "");
    // An empty value is still set in the message and not left out.
    EXPECT_TRUE(m.parameters(1).has_value());
    EXPECT_EQ(m.parameters(2).key(), "zeta");
}

}  // namespace
