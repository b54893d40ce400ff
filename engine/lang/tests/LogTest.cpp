/*
 * Exercises the path of a log message from lang::log::write through formatting to the sinks, along
 * with the stdout sink and the parsing of level names. Apart from the threaded test, a test writes
 * on its own thread and then looks at what its sinks recorded, which works because delivery is
 * finished when write returns. The set of sinks is process-wide, so each test must take out what
 * it added before that sink dies; Registered ties this to a scope. Tests that check the buffer
 * size also need the set to be empty when they start, because the buffer lives and dies with the
 * registry.
 */
#include <atomic>
#include <cstdio>
#include <cwchar>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/lang/Log.h"
#include "engine/lang/Mutex.h"
#include "engine/lang/MutexLock.h"
#include "engine/lang/log/StdoutListener.h"
#include "engine/lang/log/WallClock.h"

namespace {

using lang::log::Entry;

// Keeps a copy of every entry it is given, and the address of the entry
// object itself.
class RecordingSink : public lang::log::Listener {
public:
    // The lock spans both pushes, so entries[i] and addresses[i] belong to the same call. The
    // tests read the vectors without it, after write has returned on their own thread.
    void write(const Entry& entry) override {
        lang::MutexLock lock(mutex);
        entries.push_back(entry);
        addresses.push_back(&entry);
    }
    std::vector<Entry> entries;
    // Only compared, to tell whether two sinks were handed the same object; nothing here follows
    // these pointers once the call is over.
    std::vector<const Entry*> addresses;
    lang::Mutex mutex;
};

// Registers a sink for the test's scope.
struct Registered {
    // Declare it after the sink it registers: locals are destroyed in reverse order, so the
    // removal then runs while the sink still exists.
    explicit Registered(lang::log::Listener* l) : listener(l) { lang::log::addListener(l); }
    ~Registered() { lang::log::removeListener(listener); }
    lang::log::Listener* listener;
};

TEST(LogTest, WithoutSinkNothingIsFormattedAndNoClockIsRead) {
    // Run in a fresh process: the wall-clock offset is process-wide.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process reports through its exit code, which is 0 only if both flags hold. The
    // first flag is read after a write with no sink: no clock offset yet and a buffer of 0 bytes.
    // The second is read while the sink is still registered and wants exactly one entry, so the
    // earlier message must not turn up late.
    EXPECT_EXIT(
        {
            lang::log::write("tag", __FILE__, "f", 1, lang::log::LEVEL_ERROR, "%s", "never formatted");
            bool quiet = !lang::log::detail::hasWallClockOffset() && lang::log::detail::bufferSize() == 0;
            RecordingSink sink;
            lang::log::addListener(&sink);
            lang::log::write("tag", __FILE__, "f", 1, lang::log::LEVEL_ERROR, "now");
            bool stamped = lang::log::detail::hasWallClockOffset() && sink.entries.size() == 1;
            lang::log::removeListener(&sink);
            exit(quiet && stamped ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(LogTest, EntryCarriesCallerDataAndFormattedMessage) {
    RecordingSink sink;
    Registered reg(&sink);
    lang::log::write("net", "src/a.cpp", "fetch", 42, lang::log::LEVEL_WARNING, "%s %d of %.1f", "got", 3,
                     2.5);
    ASSERT_EQ(sink.entries.size(), 1u);
    const Entry& e = sink.entries[0];
    EXPECT_EQ(e.tag, "net");
    EXPECT_STREQ(e.file, "src/a.cpp");
    EXPECT_STREQ(e.function, "fetch");
    EXPECT_EQ(e.line, 42);
    EXPECT_EQ(e.level, lang::log::LEVEL_WARNING);
    EXPECT_EQ(e.message, "got 3 of 2.5");
    // A plausible wall-clock time (after 2020, before 2100).
    EXPECT_GT(e.time, 1577836800000LL);
    EXPECT_LT(e.time, 4102444800000LL);
}

// Levels outside 0 to 5 are not clamped or dropped: 6 and -1 are both named UNKNOWN, yet reach the
// sink as 6 and -1. The sink gathers entries over all cases, hence the look at the last one.
TEST(LogTest, LevelNamesAndOutOfRangeLevelsDeliveredUnchanged) {
    struct Case {
        int level;
        const char* name;
    } cases[] = {{0, "AUDIT"}, {1, "ERROR"},   {2, "WARNING"}, {3, "INFO"},
                 {4, "DEBUG"}, {5, "VERBOSE"}, {6, "UNKNOWN"}, {-1, "UNKNOWN"}};
    RecordingSink sink;
    Registered reg(&sink);
    for (const Case& c : cases) {
        EXPECT_STREQ(lang::log::getLevelName(c.level), c.name) << c.level;
        lang::log::write("", __FILE__, __func__, __LINE__, c.level, "x");
        EXPECT_EQ(sink.entries.back().level, c.level);
    }
}

// Messages around the initial 512-byte buffer, with more than one argument so
// that a reused argument list would show up as garbage.
TEST(LogTest, LongMessagesAreLoggedWhole) {
    // A message needs its length plus one byte for the terminating null. 511 + 1 = 512 just fits,
    // so one pass is enough. 512 needs 513, so the first pass finds the size and the second fills
    // a buffer grown to exactly 513; 5000 gives 5001 in the same way.
    struct Case {
        std::size_t length;
        int passes;
        std::size_t bufferAfter;
    } cases[] = {{511, 1, 512}, {512, 2, 513}, {5000, 2, 5001}};
    for (const Case& c : cases) {
        RecordingSink sink;
        Registered reg(&sink);  // a fresh registry: the buffer starts at 512 bytes
        ASSERT_EQ(lang::log::detail::bufferSize(), 512u);
        // The other arguments add 6 characters: four digits, "z" and 'q'. For length 511 the head
        // is 505 long, and 505 + 6 = 511.
        std::string head(c.length - 6, 'a');
        lang::log::write("", __FILE__, __func__, __LINE__, 1, "%s%d%s%c", head.c_str(), 1234, "z", 'q');
        ASSERT_EQ(sink.entries.size(), 1u);
        EXPECT_EQ(sink.entries[0].message, head + "1234zq") << c.length;
        EXPECT_EQ(sink.entries[0].message.size(), c.length);
        // Describes the latest message only, so it has to be read before the short one is written.
        EXPECT_EQ(lang::log::detail::lastFormatPasses(), c.passes) << c.length;
        EXPECT_EQ(lang::log::detail::bufferSize(), c.bufferAfter) << c.length;
        // The grown buffer is kept; a short message afterwards formats once.
        lang::log::write("", __FILE__, __func__, __LINE__, 1, "%s", "short");
        EXPECT_EQ(sink.entries[1].message, "short");
        EXPECT_EQ(lang::log::detail::lastFormatPasses(), 1);
        EXPECT_EQ(lang::log::detail::bufferSize(), c.bufferAfter);
    }
}

TEST(LogTest, FormattingFailureIsDeliveredAsEncodingError) {
    RecordingSink sink;
    Registered reg(&sink);
    // A wide character outside ASCII cannot be converted in the C locale.
    const wchar_t bad[] = {static_cast<wchar_t>(0x263A), 0};
    // Relies on the process still being in the C locale it started in. A locale that can convert
    // the character would deliver it as text, and the fixed message would not appear.
    lang::log::write("", __FILE__, __func__, __LINE__, 1, "%ls", bad);
    ASSERT_EQ(sink.entries.size(), 1u);
    EXPECT_EQ(sink.entries[0].message, "encoding error");
}

TEST(LogTest, SinkAddedTwiceIsRegisteredOnceAndRegistryGoesWithIt) {
    RecordingSink sink;
    lang::log::addListener(&sink);
    // If this call registered the sink a second time, the write below would record two entries,
    // and the single removal would not be enough to free the registry.
    lang::log::addListener(&sink);
    lang::log::write("", __FILE__, __func__, __LINE__, 1, "once");
    EXPECT_EQ(sink.entries.size(), 1u);
    lang::log::removeListener(&sink);
    EXPECT_EQ(lang::log::detail::bufferSize(), 0u);  // registry freed
    lang::log::write("", __FILE__, __func__, __LINE__, 1, "nobody");
    EXPECT_EQ(sink.entries.size(), 1u);
    // Removing again, or something never added, does nothing.
    lang::log::removeListener(&sink);
    RecordingSink other;
    lang::log::removeListener(&other);
}

TEST(LogTest, SinksShareOneEntryAndRunInAddressOrder) {
    RecordingSink sinks[2];
    std::vector<int> order;
    struct OrderSink : lang::log::Listener {
        std::vector<int>* order;
        int id;
        void write(const Entry&) override { order->push_back(id); }
    } ordered[3];
    // Array elements lie at rising addresses, so the ids 0, 1, 2 give the address order, while the
    // registrations below run 2, 1, 0.
    for (int i = 0; i < 3; ++i) ordered[i].order = &order, ordered[i].id = i;
    // Registered in reverse; delivered in address order.
    Registered r3(&ordered[2]), r2(&ordered[1]), r1(&ordered[0]);
    Registered a(&sinks[1]), b(&sinks[0]);
    lang::log::write("t", __FILE__, __func__, __LINE__, 3, "same");
    ASSERT_EQ(sinks[0].entries.size(), 1u);
    ASSERT_EQ(sinks[1].entries.size(), 1u);
    // Equal addresses show that both sinks were passed one Entry object, not a copy each, so the
    // message is formatted and stamped once for all of them.
    EXPECT_EQ(sinks[0].addresses[0], sinks[1].addresses[0]);
    EXPECT_EQ(sinks[0].entries[0].time, sinks[1].entries[0].time);
    EXPECT_THAT(order, testing::ElementsAre(0, 1, 2));
}

TEST(LogTest, ThrowingSinkStopsDeliveryAndReachesWriter) {
    struct Sink : lang::log::Listener {
        bool throws = false;
        int seen = 0;
        void write(const Entry&) override {
            ++seen;
            if (throws) throw std::runtime_error("sink failed");
        }
    } sinks[2];
    sinks[0].throws = true;
    // Delivery goes by address, so sinks[0] throws before sinks[1] has its turn, whatever the
    // order of registration. That is why sinks[1] has seen nothing after the first write.
    Registered a(&sinks[0]), b(&sinks[1]);
    EXPECT_THROW(lang::log::write("", __FILE__, __func__, __LINE__, 1, "x"), std::runtime_error);
    EXPECT_EQ(sinks[0].seen, 1);
    EXPECT_EQ(sinks[1].seen, 0);
    // The set is intact afterwards.
    sinks[0].throws = false;
    lang::log::write("", __FILE__, __func__, __LINE__, 1, "y");
    EXPECT_EQ(sinks[1].seen, 1);
}

TEST(LogTest, SinkMayRemoveItselfWhileWriting) {
    struct Sink : lang::log::Listener {
        int seen = 0;
        void write(const Entry&) override {
            ++seen;
            lang::log::removeListener(this);  // must not wait for its own walk
        }
    } sink;
    // No Registered here, because the sink takes itself out during the first write. The second
    // write then finds nobody, and the count stays at 1.
    lang::log::addListener(&sink);
    lang::log::write("", __FILE__, __func__, __LINE__, 1, "x");
    lang::log::write("", __FILE__, __func__, __LINE__, 1, "y");
    EXPECT_EQ(sink.seen, 1);
}

TEST(LogTest, TimesNeverStepBackwards) {
    RecordingSink sink;
    Registered reg(&sink);
    for (int i = 0; i < 200; ++i) lang::log::write("", __FILE__, __func__, __LINE__, 1, "%d", i);
    // Neighbours are compared from index 1 on, and equal times are accepted, since many of the 200
    // writes can fall within one unit of the clock.
    for (std::size_t i = 1; i < sink.entries.size(); ++i)
        EXPECT_LE(sink.entries[i - 1].time, sink.entries[i].time);
}

// Writers on several threads while sinks come and go; a removed sink is
// destroyed at once, so a dispatch that still used it would be caught by the
// sanitizers.
TEST(LogTest, SinksComeAndGoWhileOtherThreadsWrite) {
    struct CountingSink : lang::log::Listener {
        std::atomic<int> seen{0};
        std::string last;
        lang::Mutex mutex;
        void write(const Entry& e) override {
            // Several writers can be inside the same sink at once, and last is a plain string that
            // must not be assigned from two threads together.
            lang::MutexLock lock(mutex);
            last = e.message;
            seen.fetch_add(1);
        }
    };
    CountingSink steady;
    Registered reg(&steady);
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    constexpr int PER_THREAD = 2000;
    for (int t = 0; t < 3; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < PER_THREAD; ++i)
                lang::log::write("w", __FILE__, "writer", __LINE__, 3, "%d:%d", t, i);
        });
    }
    // Each round relies on removeListener not returning while a writer is still inside the sink,
    // since the sink is destroyed right after it. The yield gives the writers a chance to get in.
    std::thread churn([&] {
        while (!stop.load()) {
            auto sink = std::make_unique<CountingSink>();
            lang::log::addListener(sink.get());
            std::this_thread::yield();
            lang::log::removeListener(sink.get());
            sink.reset();
        }
    });
    // The writers are joined first so that the set keeps changing for as long as they write.
    // Joining churn before stop is set would wait forever.
    for (auto& w : writers) w.join();
    stop.store(true);
    churn.join();
    // This sink stays registered throughout, so the changes around it must not cost it a message
    // or deliver one twice: 3 * 2000 = 6000.
    EXPECT_EQ(steady.seen.load(), 3 * PER_THREAD);
}

TEST(LogTest, StdoutListenerFormats) {
    FILE* out = tmpfile();
    ASSERT_NE(out, nullptr);
    {
        // There is no addListener call: the listener receives messages simply by existing, and
        // stops when the block ends. That end must come before the file is closed.
        lang::log::StdoutListener listener(out);
        lang::log::write("Net", "a.cpp", "f", 1, lang::log::LEVEL_ERROR, "failed %d", 7);
        lang::log::write("", "a.cpp", "f", 2, lang::log::LEVEL_INFO, "plain");
        lang::log::write("", nullptr, nullptr, 0, lang::log::LEVEL_INFO, "bare");
    }
    lang::log::write("", "a.cpp", "f", 3, lang::log::LEVEL_INFO, "after removal");
    rewind(out);
    char buf[256] = {};
    std::size_t n = fread(buf, 1, sizeof buf - 1, out);
    fclose(out);
    EXPECT_EQ(std::string(buf, n), "[ERROR] (Net): failed 7\n[INFO]: plain\nbare");
}

TEST(LogTest, StdoutListenerPrintsUpToItsHighestLevel) {
    FILE* out = tmpfile();
    ASSERT_NE(out, nullptr);
    {
        lang::log::StdoutListener listener(out);
        listener.setMaxLevel(lang::log::LEVEL_WARNING);
        // Higher numbers mean more detail, so a limit of 2 prints -1, 0, 1 and 2 and drops 3 to 6.
        // Nothing turns -1 away, as it lies below the limit.
        for (int level : {-1, 0, 1, 2, 3, 4, 5, 6})
            lang::log::write("", "a.cpp", "f", 1, level, "level %d", level);
        // Raising the limit affects later messages only; those dropped before are not printed
        // afterwards.
        listener.setMaxLevel(lang::log::LEVEL_VERBOSE);
        lang::log::write("", "a.cpp", "f", 1, lang::log::LEVEL_DEBUG, "now shown");
    }
    rewind(out);
    char buf[512] = {};
    std::size_t n = fread(buf, 1, sizeof buf - 1, out);
    fclose(out);
    EXPECT_EQ(std::string(buf, n),
              "[UNKNOWN]: level -1\n[AUDIT]: level 0\n[ERROR]: level 1\n[WARNING]: level 2\n[DEBUG]: now shown\n");
}

TEST(LogTest, LevelsParseFromNamesAndDigits) {
    // Names match in either case and "warn" is accepted as a short form, as are the digits 0 to 5.
    // The whole text has to match, so "information" and "3 " with its trailing space fail.
    struct Case {
        const char* text;
        bool ok;
        int level;
    } cases[] = {{"error", true, 1},   {"WARNING", true, 2}, {"warn", true, 2},  {"Info", true, 3},
                 {"debug", true, 4},   {"verbose", true, 5}, {"audit", true, 0}, {"0", true, 0},
                 {"5", true, 5},       {"6", false, 0},      {"-1", false, 0},   {"", false, 0},
                 {"information", false, 0}, {"unknown", false, 0}, {"3 ", false, 0}};
    for (const Case& c : cases) {
        // 42 is no real level, so it shows whether a failed parse left the output untouched. The
        // level given in the failing cases is not used.
        lang::log::Level level = 42;
        EXPECT_EQ(lang::log::parseLevel(c.text, level), c.ok) << c.text;
        EXPECT_EQ(level, c.ok ? c.level : 42) << c.text;
    }
}

}  // namespace
