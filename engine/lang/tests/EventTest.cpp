#include <cstdlib>
#include <functional>
#include <memory>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/lang/FastDelegate.h"
#include "engine/lang/event/Events.h"

namespace {

using lang::Ptr;
using lang::event::Event;
using lang::event::Link;
using lang::event::SourcedEvent;
using testing::ElementsAre;

template <class E>
std::size_t handleCount(const E& e) {
    auto* s = lang::event::detail::getStorage(e, false);
    return s ? s->handles.size() : 0;
}

// Runs what the tests queued, so that no test leaves calls behind.
class EventTest : public testing::Test {
protected:
    void TearDown() override {
        for (int i = 0; i < 10 && lang::event::detail::queuedCount() > 0; ++i) lang::event::process(1e6f);
    }
};

TEST_F(EventTest, CallingAnEventNobodyListensToDoesNothing) {
    Event<void(int)> e;
    lang::event::call(e, 1);
    EXPECT_EQ(lang::event::detail::getStorage(e, false), nullptr);

    Ptr<Link> link = lang::event::listen(e, [](int) {});
    EXPECT_EQ(link->getStatus(), Link::CONNECTED);
    link = nullptr;
    ASSERT_NE(lang::event::detail::getStorage(e, false), nullptr);  // the entry stays
    EXPECT_EQ(handleCount(e), 0u);
    lang::event::call(e, 2);
}

TEST_F(EventTest, ListenersRunInConnectionOrderWithTheArguments) {
    Event<void(const std::string&, int&)> e;
    std::vector<std::string> seen;
    auto a = lang::event::listen(e, [&](const std::string& s, int& n) { seen.push_back("a" + s), ++n; });
    auto b = lang::event::listen(e, [&](const std::string& s, int& n) { seen.push_back("b" + s), n *= 10; });
    int n = 1;
    lang::event::call(e, "x", n);
    EXPECT_THAT(seen, ElementsAre("ax", "bx"));
    EXPECT_EQ(n, 20);  // by reference: each listener saw the previous one's change
    // Ids are unique; a copy names the same channel.
    Event<void(const std::string&, int&)> other;
    EXPECT_NE(e.getId(), other.getId());
    auto copy = e;
    lang::event::call(copy, "y", n);
    EXPECT_EQ(seen.size(), 4u);
}

TEST_F(EventTest, DelegateListener) {
    struct Counter {
        int total = 0;
        void add(int n) { total += n; }
    } counter;
    Event<void(int)> e;
    auto link = lang::event::listen(e, lang::FastDelegate<void(int)>(&counter, &Counter::add));
    lang::event::call(e, 4);
    lang::event::call(e, 5);
    EXPECT_EQ(counter.total, 9);
}

TEST_F(EventTest, ListenerConnectedDuringACallRunsFromTheNextCall) {
    Event<void()> e;
    std::vector<std::string> seen;
    Ptr<Link> late;
    auto first = lang::event::listen(e, [&] {
        seen.push_back("first");
        if (!late) late = lang::event::listen(e, [&] { seen.push_back("late"); });
    });
    auto second = lang::event::listen(e, [&] { seen.push_back("second"); });
    lang::event::call(e);
    EXPECT_THAT(seen, ElementsAre("first", "second"));
    seen.clear();
    lang::event::call(e);
    EXPECT_THAT(seen, ElementsAre("first", "second", "late"));
}

TEST_F(EventTest, ReleasingALaterListenerDuringACallSkipsIt) {
    Event<void()> e;
    std::vector<std::string> seen;
    Ptr<Link> b;
    auto a = lang::event::listen(e, [&] {
        seen.push_back("a");
        b = nullptr;
    });
    b = lang::event::listen(e, [&] { seen.push_back("b"); });
    auto c = lang::event::listen(e, [&] { seen.push_back("c"); });
    lang::event::call(e);
    EXPECT_THAT(seen, ElementsAre("a", "c"));
    EXPECT_EQ(handleCount(e), 2u);  // compacted after the call
    seen.clear();
    lang::event::call(e);
    EXPECT_THAT(seen, ElementsAre("a", "c"));
}

TEST_F(EventTest, ListenerReleasingItsOwnLinkKeepsRunningIntact) {
    Event<void()> e;
    std::vector<std::string> seen;
    Ptr<Link> self;
    // The listener's captured text is used after its own link is gone; the
    // running function must not have been destroyed.
    self = lang::event::listen(e, [&seen, &self, text = std::string(64, 's')] {
        self = nullptr;
        seen.push_back(text.substr(0, 4));
    });
    auto after = lang::event::listen(e, [&] { seen.push_back("after"); });
    lang::event::call(e);
    EXPECT_THAT(seen, ElementsAre("ssss", "after"));
    EXPECT_EQ(handleCount(e), 1u);
    lang::event::call(e);
    EXPECT_THAT(seen, ElementsAre("ssss", "after", "after"));
}

// A listener calls its own event again and releases a listener in between:
// the outer call must neither run the released listener nor index past the
// array that the inner call would have compacted.
TEST_F(EventTest, NestedCallOfTheSameKeyIsSafe) {
    Event<void(int)> e;
    std::vector<std::string> seen;
    Ptr<Link> b;
    auto a = lang::event::listen(e, [&](int depth) {
        seen.push_back("a" + std::to_string(depth));
        if (depth == 0) {
            b = nullptr;
            lang::event::call(e, 1);
        }
    });
    b = lang::event::listen(e, [&](int depth) { seen.push_back("b" + std::to_string(depth)); });
    auto c = lang::event::listen(e, [&](int depth) {
        seen.push_back("c" + std::to_string(depth));
        if (depth == 1) lang::event::call(e, 2);  // deeper still, with nothing to remove
    });
    lang::event::call(e, 0);
    EXPECT_THAT(seen, ElementsAre("a0", "a1", "c1", "a2", "c2", "c0"));
    EXPECT_EQ(handleCount(e), 2u);
    auto* s = lang::event::detail::getStorage(e, false);
    EXPECT_EQ(s->state, 0);
    EXPECT_EQ(s->depth, 0);
}

// A listener connected during a call runs in a nested call of the same key
// started after it; while it runs there it connects more listeners, and its
// own function (small enough to live inside its handle) must stay in place.
TEST_F(EventTest, ListenerConnectedDuringACallRunsInALaterNestedCall) {
    struct Context {
        Event<void(int)> e;
        std::vector<std::string> seen;
        std::vector<Ptr<Link>> links;
        bool grown = false;
    } c;
    auto first = lang::event::listen(c.e, [&c](int depth) {
        c.seen.push_back("first" + std::to_string(depth));
        if (depth != 0) return;
        c.links.push_back(lang::event::listen(c.e, [&c](int d) {
            if (!c.grown) {
                c.grown = true;
                for (int i = 0; i < 20; ++i) c.links.push_back(lang::event::listen(c.e, [](int) {}));
            }
            c.seen.push_back("late" + std::to_string(d));
        }));
        lang::event::call(c.e, 1);
    });
    lang::event::call(c.e, 0);
    EXPECT_THAT(c.seen, ElementsAre("first0", "first1", "late1"));
    EXPECT_EQ(handleCount(c.e), 22u);
    c.seen.clear();
    lang::event::call(c.e, 2);
    EXPECT_THAT(c.seen, ElementsAre("first2", "late2"));
    c.links.clear();
    EXPECT_EQ(handleCount(c.e), 1u);
}

TEST_F(EventTest, SourcedKeysWithDifferentSourcesAreSeparateChannels) {
    static const SourcedEvent<void(int)> PROTOTYPE;
    int x = 0, y = 0;
    int seenX = 0, seenY = 0;
    auto lx = lang::event::listen(PROTOTYPE.withSource(&x), [&](int n) { seenX += n; });
    auto ly = lang::event::listen(SourcedEvent<void(int)>(PROTOTYPE, &y), [&](int n) { seenY += n; });
    lang::event::call(PROTOTYPE.withSource(&x), 3);
    EXPECT_EQ(seenX, 3);
    EXPECT_EQ(seenY, 0);
    lang::event::call(PROTOTYPE, 5);  // the null source is a channel of its own
    EXPECT_EQ(seenX + seenY, 3);
}

TEST_F(EventTest, ThrowingListenerEndsTheCallAndTheNextCallRunsAll) {
    Event<void()> e;
    std::vector<std::string> seen;
    bool fail = true;
    auto a = lang::event::listen(e, [&] { seen.push_back("a"); });
    auto b = lang::event::listen(e, [&] {
        seen.push_back("b");
        if (fail) throw std::runtime_error("listener failed");
    });
    auto c = lang::event::listen(e, [&] { seen.push_back("c"); });
    EXPECT_THROW(lang::event::call(e), std::runtime_error);
    EXPECT_THAT(seen, ElementsAre("a", "b"));
    fail = false;
    seen.clear();
    lang::event::call(e);
    EXPECT_THAT(seen, ElementsAre("a", "b", "c"));
}

TEST_F(EventTest, EmptyListenerThrowsBadFunctionCallAndResetsState) {
    Event<void()> e;
    auto link = lang::event::listen(e, std::function<void()>());
    EXPECT_THROW(lang::event::call(e), std::bad_function_call);
    auto* s = lang::event::detail::getStorage(e, false);
    EXPECT_EQ(s->state, 0);
    EXPECT_EQ(s->depth, 0);
    link = nullptr;
    EXPECT_EQ(handleCount(e), 0u);
    lang::event::call(e);
}

TEST_F(EventTest, PostedCallCarriesPostingValuesToListenersPresentWhenItRuns) {
    Event<void(const std::string&)> e;
    std::vector<std::string> early, late, released;
    auto a = lang::event::listen(e, [&](const std::string& s) { early.push_back(s); });
    auto gone = lang::event::listen(e, [&](const std::string& s) { released.push_back(s); });
    std::string value = "posted";
    lang::event::post(e, value);
    value = "changed";
    gone = nullptr;
    auto b = lang::event::listen(e, [&](const std::string& s) { late.push_back(s); });
    EXPECT_TRUE(early.empty());
    lang::event::process(0.0f);
    EXPECT_THAT(early, ElementsAre("posted"));
    EXPECT_THAT(late, ElementsAre("posted"));
    EXPECT_TRUE(released.empty());
}

TEST_F(EventTest, PostDuringDispatchRunsInTheNextFrame) {
    Event<void(int)> e;
    std::vector<int> seen;
    auto link = lang::event::listen(e, [&](int n) {
        seen.push_back(n);
        if (n < 3) lang::event::post(e, n + 1);
    });
    lang::event::post(e, 1);
    lang::event::process(0.0f);
    EXPECT_THAT(seen, ElementsAre(1));
    lang::event::process(0.0f);
    EXPECT_THAT(seen, ElementsAre(1, 2));
    lang::event::process(0.0f);
    EXPECT_THAT(seen, ElementsAre(1, 2, 3));
}

TEST_F(EventTest, PostDelayWaitsForItsDelay) {
    Event<void(int)> e;
    std::vector<int> seen;
    auto link = lang::event::listen(e, [&](int n) { seen.push_back(n); });
    lang::event::postDelay(0.5f, e, 7);
    lang::event::process(0.25f);
    lang::event::process(0.125f);
    EXPECT_TRUE(seen.empty());
    lang::event::process(0.125f);
    EXPECT_THAT(seen, ElementsAre(7));
}

// At exit the storage goes first; a link released afterwards finds itself
// EVENT_GONE and touches nothing.
struct ExitTag {};
Ptr<Link>* g_exitLink = nullptr;
void checkLinkAfterStorage() {
    bool gone = g_exitLink->get()->getStatus() == Link::EVENT_GONE;
    *g_exitLink = nullptr;
    _exit(gone ? 0 : 1);
}

TEST_F(EventTest, LinkReleasedAfterStorageIsGoneDoesNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            atexit(&checkLinkAfterStorage);  // registered before the storage exists: runs after it is gone
            static const Event<void(ExitTag)> EXIT_EVENT;
            g_exitLink = new Ptr<Link>(lang::event::listen(EXIT_EVENT, [](ExitTag) {}));
            exit(3);
        },
        testing::ExitedWithCode(0), "");
}

// A call made at exit after the storage is gone (from a later static
// destructor or exit handler) finds nothing and runs nothing.
const Event<void(int)>* g_lateEvent = nullptr;
int g_lateCalls = 0;
void callAfterStorage() {
    lang::event::call(*g_lateEvent, 1);
    _exit(g_lateCalls == 1 ? 0 : 1);
}

TEST_F(EventTest, CallAfterStorageIsGoneRunsNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            atexit(&callAfterStorage);  // runs after the storage is destroyed
            static const Event<void(int)> LATE;
            g_lateEvent = &LATE;
            static Ptr<Link> link = lang::event::listen(LATE, [](int) { ++g_lateCalls; });
            lang::event::call(LATE, 1);
            exit(3);
        },
        testing::ExitedWithCode(0), "");
}

// Ids of many events, listened to or not, of two signatures: each call
// reaches the listeners of its own key only.
TEST_F(EventTest, ManyKeysKeepTheirOwnListeners) {
    constexpr int COUNT = 1500;  // ids past the first block, over several pages
    std::vector<Event<void(int)>> events(COUNT);
    std::vector<Event<void(const std::string&)>> others(COUNT / 7);
    std::vector<int> seen(COUNT, -1);
    std::vector<Ptr<Link>> links;
    for (int i = 0; i < COUNT; i += 3)
        links.push_back(lang::event::listen(events[i], [&seen, i](int v) { seen[i] = v; }));
    std::string otherSeen;
    for (auto& o : others)
        links.push_back(lang::event::listen(o, [&](const std::string& s) { otherSeen += s; }));
    for (int i = 0; i < COUNT; ++i) lang::event::call(events[i], i * 2);
    for (int i = 0; i < COUNT; ++i) {
        EXPECT_EQ(seen[i], i % 3 == 0 ? i * 2 : -1) << i;
        EXPECT_EQ(lang::event::detail::getStorage(events[i], false) != nullptr, i % 3 == 0) << i;
    }
    EXPECT_TRUE(otherSeen.empty());
    lang::event::call(others.back(), "x");
    EXPECT_EQ(otherSeen, "x");
}

// The only listener releases its own link, with the event and every other
// link it belongs to, while it runs: what it captured stays usable until it
// returns, and the key is left with no handle and idle.
TEST_F(EventTest, OnlyListenerTearingDownItsOwnerWhileItRuns) {
    struct Owner {
        Event<void(int)> e;
        std::vector<Ptr<Link>> links;
    };
    auto owner = std::make_unique<Owner>();
    const Event<void(int)> key = owner->e;
    std::vector<std::string> seen;
    owner->links.push_back(lang::event::listen(owner->e, [&, text = std::string(64, 'k')](int n) {
        owner.reset();
        seen.push_back(text.substr(0, 2) + std::to_string(n));
    }));
    lang::event::call(key, 1);
    EXPECT_THAT(seen, ElementsAre("kk1"));
    EXPECT_EQ(handleCount(key), 0u);
    auto* s = lang::event::detail::getStorage(key, false);
    EXPECT_EQ(s->state, 0);
    EXPECT_EQ(s->depth, 0);
    lang::event::call(key, 2);
    EXPECT_THAT(seen, ElementsAre("kk1"));
}

// A nested call that throws, caught by the outer listener: the outer call
// goes on; the removal made inside the nested call waits for the outer
// call's end, and the key is idle afterwards.
TEST_F(EventTest, ExceptionOfANestedCallCaughtByTheOuterListener) {
    Event<void(int)> e;
    std::vector<std::string> seen;
    Ptr<Link> b, c;
    auto a = lang::event::listen(e, [&](int depth) {
        seen.push_back("a" + std::to_string(depth));
        if (depth != 0) return;
        try {
            lang::event::call(e, 1);
        } catch (const std::runtime_error&) {
            seen.push_back("caught");
        }
        EXPECT_EQ(handleCount(e), 3u);  // c is only marked: the outer call still runs
    });
    b = lang::event::listen(e, [&](int depth) {
        seen.push_back("b" + std::to_string(depth));
        if (depth == 1) {
            c = nullptr;
            throw std::runtime_error("inner");
        }
    });
    c = lang::event::listen(e, [&](int depth) { seen.push_back("c" + std::to_string(depth)); });
    lang::event::call(e, 0);
    EXPECT_THAT(seen, ElementsAre("a0", "a1", "b1", "caught", "b0"));
    EXPECT_EQ(handleCount(e), 2u);
    auto* s = lang::event::detail::getStorage(e, false);
    EXPECT_EQ(s->state, 0);
    EXPECT_EQ(s->depth, 0);
}

// Listeners of every kind the system passes, and what each gets: a by-value
// argument is each listener's own copy, as a std::function of the signature
// would give it; a null function pointer throws like an empty std::function.
std::vector<std::string>* g_freeSeen = nullptr;
void freeListener(std::string s) {
    g_freeSeen->push_back("free:" + s);
}

TEST_F(EventTest, ListenerKindsAndTheirArguments) {
    Event<void(std::string)> e;
    std::vector<std::string> seen;
    g_freeSeen = &seen;
    auto taker = lang::event::listen(e, [&](std::string s) { seen.push_back(std::move(s)); });
    auto byRvalue = lang::event::listen(e, [&](std::string&& s) { seen.push_back("rvalue:" + std::move(s)); });
    auto pointer = lang::event::listen(e, &freeListener);
    auto bound = lang::event::listen(e, std::bind(&freeListener, std::placeholders::_1));
    std::string argument = "long enough to live on the heap, not in the string";
    lang::event::call(e, argument);
    EXPECT_THAT(seen, ElementsAre(argument, "rvalue:" + argument, "free:" + argument, "free:" + argument));

    Event<void(int)> n;
    void (*none)(int) = nullptr;
    auto empty = lang::event::listen(n, none);
    EXPECT_THROW(lang::event::call(n, 1), std::bad_function_call);
    EXPECT_EQ(lang::event::detail::getStorage(n, false)->depth, 0);
}

}  // namespace
