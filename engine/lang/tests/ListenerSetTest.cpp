// The log sinks and the analytics listeners are sets that any thread may walk
// and change at once. These tests remove listeners from inside listeners on
// two threads at the same time, and check that the removals finish and still
// wait for calls in progress elsewhere.
#include <atomic>
#include <barrier>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/lang/Analytics.h"
#include "engine/lang/Log.h"

namespace {

using namespace std::chrono_literals;

// Which test thread runs the code: 0 the main thread, 1 and 2 the walkers.
thread_local int role = 0;

struct LogFacility {
    struct Listener : lang::log::Listener {
        std::function<void()> body;
        std::atomic<int> calls{0};
        void write(const lang::log::Entry&) override {
            calls.fetch_add(1);
            if (body) body();
        }
    };
    static void add(Listener* l) { lang::log::addListener(l); }
    static void remove(Listener* l) { lang::log::removeListener(l); }
    static void dispatch() { lang::log::write("", __FILE__, __func__, __LINE__, lang::log::LEVEL_INFO, "x"); }
};

struct AnalyticsFacility {
    struct Listener : lang::analytics::Listener {
        std::function<void()> body;
        std::atomic<int> calls{0};
        void onEvent(const lang::analytics::Event&) override {
            calls.fetch_add(1);
            if (body) body();
        }
    };
    static void add(Listener* l) { lang::analytics::addListener(l); }
    static void remove(Listener* l) { lang::analytics::removeListener(l); }
    static void dispatch() { lang::analytics::log("x", {}); }
};

// Runs body on a thread with the given role; the test fails loudly instead of
// hanging when the thread does not finish in time (a deadlock).
class Walker {
public:
    Walker(int r, std::function<void()> body)
        : m_thread([this, r, body = std::move(body)] {
              role = r;
              body();
              std::lock_guard lock(m_mutex);
              m_done = true;
              m_finished.notify_all();
          }) {}
    ~Walker() {
        {
            std::unique_lock lock(m_mutex);
            if (!m_finished.wait_for(lock, 20s, [&] { return m_done; })) {
                std::fprintf(stderr, "a walker did not finish: the removals deadlocked\n");
                std::abort();
            }
        }
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_finished;
    bool m_done = false;
    std::thread m_thread;
};

template <class F>
class ListenerSetTest : public testing::Test {};

using Facilities = testing::Types<LogFacility, AnalyticsFacility>;
TYPED_TEST_SUITE(ListenerSetTest, Facilities);

// Walker 1 and walker 2 each stop inside one listener until both are there,
// then remove one. Listeners run in address order: first, then second.
TYPED_TEST(ListenerSetTest, TwoThreadsRemovingWhileBothWalkFinish) {
    using Listener = typename TypeParam::Listener;
    struct Pair {
        Listener first;
        Listener second;
    };
    struct Case {
        const char* name;
        int inside1, removes1, inside2, removes2;  // 0 first, 1 second
    };
    const Case cases[] = {
        {"each removes the one it is inside", 0, 0, 1, 1},
        {"each removes the one the other is inside", 0, 1, 1, 0},
        {"both inside one, both remove it", 0, 0, 0, 0},
        {"both inside one, both remove the other", 0, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pair pair;
        Listener* listeners[2] = {&pair.first, &pair.second};
        std::barrier both(2);
        for (int i = 0; i < 2; ++i) {
            listeners[i]->body = [&, i] {
                if (role == 1 && c.inside1 == i) {
                    both.arrive_and_wait();
                    TypeParam::remove(listeners[c.removes1]);
                } else if (role == 2 && c.inside2 == i) {
                    both.arrive_and_wait();
                    TypeParam::remove(listeners[c.removes2]);
                }
            };
            TypeParam::add(listeners[i]);
        }
        {
            Walker one(1, &TypeParam::dispatch);
            Walker two(2, &TypeParam::dispatch);
        }
        // What was removed is not called again; what is left still is.
        int before[2] = {listeners[0]->calls.load(), listeners[1]->calls.load()};
        TypeParam::dispatch();
        for (int i = 0; i < 2; ++i) {
            bool removed = c.removes1 == i || c.removes2 == i;
            EXPECT_EQ(listeners[i]->calls.load(), before[i] + (removed ? 0 : 1)) << "listener " << i;
        }
        TypeParam::remove(listeners[0]);
        TypeParam::remove(listeners[1]);
    }
}

// Where the two removals wait on each other (each thread is inside the
// listener the other removes), the one that closes the circle gives way and
// the other still waits until its listener has been left.
TYPED_TEST(ListenerSetTest, CrossedRemovalsKeepOneWait) {
    using Listener = typename TypeParam::Listener;
    struct Pair {
        Listener first;
        Listener second;
    } pair;
    std::barrier both(2);
    std::atomic<int> clock{0};
    int left[3] = {0, 0, 0}, removed[3] = {0, 0, 0};  // by role
    pair.first.body = [&] {
        if (role != 1) return;
        both.arrive_and_wait();
        TypeParam::remove(&pair.second);
        removed[1] = ++clock;
        left[1] = ++clock;
    };
    pair.second.body = [&] {
        if (role != 2) return;
        both.arrive_and_wait();
        std::this_thread::sleep_for(50ms);  // usually lets walker 1 wait first
        TypeParam::remove(&pair.first);
        removed[2] = ++clock;
        left[2] = ++clock;
    };
    TypeParam::add(&pair.first);
    TypeParam::add(&pair.second);
    {
        Walker one(1, &TypeParam::dispatch);
        Walker two(2, &TypeParam::dispatch);
    }
    // Walker 1 removed what walker 2 was inside, and the other way round: at
    // least one removal returned only after the other walker had left.
    EXPECT_TRUE(removed[1] > left[2] || removed[2] > left[1]);
    int before = pair.first.calls.load() + pair.second.calls.load();
    TypeParam::dispatch();
    EXPECT_EQ(pair.first.calls.load() + pair.second.calls.load(), before);
}

// A removal still waits for a call of the listener on another thread, and a
// walk that is under way skips a listener removed meanwhile.
TYPED_TEST(ListenerSetTest, RemovalWaitsForACallInProgressElsewhere) {
    using Listener = typename TypeParam::Listener;
    struct Pair {
        Listener held;
        Listener later;
    } pair;
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false, release = false;
    std::atomic<bool> removedHeld{false}, leftHeld{false};
    pair.held.body = [&] {
        if (role != 1) return;
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
        leftHeld = !removedHeld.load();  // still inside while the removal waits
    };
    TypeParam::add(&pair.held);
    TypeParam::add(&pair.later);
    {
        Walker walker(1, &TypeParam::dispatch);
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return entered; });
        }
        // Not being called: removed at once, and the walk under way skips it.
        TypeParam::remove(&pair.later);
        Walker remover(0, [&] {
            TypeParam::remove(&pair.held);
            removedHeld = true;
        });
        std::this_thread::sleep_for(50ms);
        EXPECT_FALSE(removedHeld.load());
        std::lock_guard lock(mutex);
        release = true;
        changed.notify_all();
    }
    EXPECT_TRUE(removedHeld.load());
    EXPECT_TRUE(leftHeld.load());
    EXPECT_EQ(pair.later.calls.load(), 0);
}

// Several threads walk the set while listeners remove and add back listeners
// (others and themselves) from inside their calls: every walk finishes.
TYPED_TEST(ListenerSetTest, ManyThreadsChangingTheSetFromInsideListenersFinish) {
    using Listener = typename TypeParam::Listener;
    constexpr int LISTENERS = 6, THREADS = 4, WALKS = 300;
    struct Set {
        Listener items[LISTENERS];
    } set;
    for (int i = 0; i < LISTENERS; ++i) {
        set.items[i].body = [&set] {
            if (role == 0) return;
            // Each thread picks its own victims, so removals cross.
            thread_local unsigned seed = 12345u * static_cast<unsigned>(role);
            seed = seed * 1103515245u + 12345u;
            Listener* victim = &set.items[(seed >> 16) % LISTENERS];
            if ((seed >> 8) % 4 != 0) return;
            TypeParam::remove(victim);
            TypeParam::add(victim);
        };
        TypeParam::add(&set.items[i]);
    }
    {
        std::vector<std::unique_ptr<Walker>> walkers;
        for (int t = 1; t <= THREADS; ++t)
            walkers.push_back(std::make_unique<Walker>(t, [] {
                for (int w = 0; w < WALKS; ++w) TypeParam::dispatch();
            }));
    }
    for (Listener& l : set.items) TypeParam::remove(&l);
    int before = 0;
    for (Listener& l : set.items) before += l.calls.load();
    TypeParam::dispatch();
    int after = 0;
    for (Listener& l : set.items) after += l.calls.load();
    EXPECT_EQ(after, before);
}

}  // namespace
