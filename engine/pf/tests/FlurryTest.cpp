/*
 * Drives the Flurry back end through its own C++ calls, the engine-wide analytics log and a Lua
 * object, and checks what reaches the installed sink. The sink has to be in place before a back
 * end is built, because the constructor already sends its settings and the session start to it.
 * Engine events pass only while the back end's own session is open, whereas direct events pass at
 * other times too. The last two tests install a sink that writes JSON lines to the cache directory
 * and check the resulting file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "engine/lang/Analytics.h"
#include "engine/lua/LuaException.h"
#include "engine/lua/LuaState.h"
#include "engine/pf/flurry/Flurry.h"
#include "engine/pf/flurry/FlurryLuaInterface.h"
#include "engine/pf/flurry/RecordingAnalyticsSink.h"
#include "engine/pf/linux/JSONLinesAnalyticsSink.h"
#include "engine/pf/tests/PlatformTestSupport.h"

namespace {

using Parameters = std::map<std::string, std::string>;
using pftest::PlatformTest;

class FlurryTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // The fixture keeps its own reference, so a test can still read the records after the back
        // end is gone.
        sink = new flurry::RecordingAnalyticsSink;
        flurry::AnalyticsSink::set(sink);
        backend = new flurry::Flurry("app-key");
    }
    void TearDown() override {
        // Releases the back end before the base class takes down the platform it was built on.
        backend = nullptr;
        PlatformTest::TearDown();
    }
    lang::Ptr<flurry::RecordingAnalyticsSink> sink;
    lang::Ptr<flurry::Flurry> backend;
};

TEST_F(FlurryTest, TheServiceStartsWithTheBackEndInItsOrder) {
    // The test itself has called nothing yet, so the constructor alone produced these three
    // entries; comparing the whole vector also pins both settings before the session start.
    EXPECT_EQ(sink->calls(),
              (std::vector<std::string>{"sessionReportsOnPause on", "crashReporting on", "startSession"}));
    EXPECT_TRUE(sink->startedWith("app-key"));
}

TEST_F(FlurryTest, EngineEventsFlowOnlyBetweenStartAndEndOfTheSession) {
    // The constructor has started the sink's session, but the back end does not receive engine
    // events until its own startSession() below. This event is dropped, not held back for later.
    lang::analytics::log("before", {});
    backend->logEvent("direct", "k", "v");
    backend->startSession();
    lang::analytics::log("during", {{"a", "1"}});
    backend->endSession();
    lang::analytics::log("after", {});
    backend->startSession();
    lang::analytics::log("again", {});
    auto events = sink->events();
    // Five events were logged, but "before" and "after" fell outside a session, which leaves
    // three. The assert stops the test before the indexing below could run past the end.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].name, "direct");
    EXPECT_EQ(events[0].parameters, (Parameters{{"k", "v"}}));
    EXPECT_EQ(events[1].name, "during");
    EXPECT_EQ(events[2].name, "again");
    backend->endSession();
}

TEST_F(FlurryTest, DefaultParametersGoUnderTheEventsOwn) {
    backend->setParameters({{"a", "1"}});
    backend->startSession();
    // Merging goes key by key: the default a=1 loses to the event's a=2, and b=3 is simply added.
    // The next event has no a of its own, so it arrives with a=1 and c=4.
    lang::analytics::log("e1", {{"a", "2"}, {"b", "3"}});
    lang::analytics::log("e2", {{"c", "4"}});
    backend->setParameters({{"a", "5"}, {"d", "6"}});  // replaces a, keeps the rest
    lang::analytics::log("e3", {});
    backend->logEvent("direct", Parameters{{"x", "y"}});  // direct events get none
    backend->endSession();
    auto events = sink->events();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].parameters, (Parameters{{"a", "2"}, {"b", "3"}}));
    EXPECT_EQ(events[1].parameters, (Parameters{{"a", "1"}, {"c", "4"}}));
    EXPECT_EQ(events[2].parameters, (Parameters{{"a", "5"}, {"d", "6"}}));
    EXPECT_EQ(events[3].parameters, (Parameters{{"x", "y"}}));
}

TEST_F(FlurryTest, ABackEndDestroyedWhileConnectedLeavesNoListenerBehind) {
    backend->startSession();
    backend = nullptr;  // without endSession
    lang::analytics::log("after", {});  // no call into freed memory
    EXPECT_TRUE(sink->events().empty());
}

TEST_F(FlurryTest, EventsFromManyThreadsWhileParametersChange) {
    backend->startSession();
    std::atomic<bool> stop{false};
    std::thread changer([&] {
        // The modulo keeps the default set at 16 keys at most while it keeps changing: i=17 writes
        // "17" under p1 again. The loggers therefore read a map that is being modified, which is
        // the case under test.
        for (int i = 0; !stop; ++i) backend->setParameters({{"p" + std::to_string(i % 16), std::to_string(i)}});
    });
    std::vector<std::thread> loggers;
    for (int t = 0; t < 4; ++t)
        loggers.emplace_back([] {
            for (int i = 0; i < 200; ++i) lang::analytics::log("e", {{"i", std::to_string(i)}});
        });
    // The loggers are joined first so that the changer keeps running for as long as they log. The
    // session ends only after both joins, otherwise late events would be dropped and the total
    // would fall short.
    for (auto& t : loggers) t.join();
    stop = true;
    changer.join();
    backend->endSession();
    // 4 threads times 200 events. Only the count is checked, because the defaults merged into an
    // event depend on how the threads interleave.
    EXPECT_EQ(sink->events().size(), 800u);
}

TEST_F(FlurryTest, ScriptsLogThroughTheFlurryObject) {
    // The state is declared outside the block so that it outlives the Lua interface and can still
    // run a script afterwards.
    lang::Ptr<lua::LuaState> state(new lua::LuaState);
    {
        flurry::FlurryLuaInterface lua(state.get(), backend.get());
        const char* script =
            "Flurry.logEvent('plain')\n"
            "Flurry.logEvent('withKey', 'k')\n"
            "Flurry.logEvent('withValue', 'k', 'v')\n"
            "Flurry.logEvent('table', {k = 'v', n = 5, [3] = 'x', t = {}, b = true})\n"
            "Flurry.logEvent('other', 42)\n"
            "Flurry.startSession()\n"
            "Flurry.endSession()\n";
        state->executeBuffer(script, static_cast<int>(strlen(script)), "test", nullptr);
        auto events = sink->events();
        // Only the logEvent calls count; startSession and endSession add no events.
        ASSERT_EQ(events.size(), 5u);
        EXPECT_EQ(events[0].parameters, Parameters{});
        // A key without a value is kept, with an empty string as its value.
        EXPECT_EQ(events[1].parameters, (Parameters{{"k", ""}}));
        EXPECT_EQ(events[2].parameters, (Parameters{{"k", "v"}}));
        // Only the pair with both a string key and a string value survives. The number, table and
        // boolean values and the numeric key 3 are skipped without an error.
        EXPECT_EQ(events[3].parameters, (Parameters{{"k", "v"}}));
        EXPECT_EQ(events[4].name, "other");
        // A second argument that is neither string nor table leaves the event without parameters,
        // but it is still logged.
        EXPECT_EQ(events[4].parameters, Parameters{});

        // Numbers are not converted: the binding's type error, and the state stays usable.
        for (const char* bad : {"Flurry.logEvent(5)", "Flurry.logEvent('n', 'k', 7)", "Flurry.logEvent()"}) {
            EXPECT_THROW(state->executeBuffer(bad, static_cast<int>(strlen(bad)), "bad", nullptr), lua::LuaException)
                << bad;
        }
        const char* ok = "Flurry.logEvent('still')";
        state->executeBuffer(ok, static_cast<int>(strlen(ok)), "ok", nullptr);
        EXPECT_EQ(sink->events().back().name, "still");
    }
    // Once the Lua object is gone its functions reach nothing.
    const char* late = "Flurry.logEvent('late')";
    EXPECT_THROW(state->executeBuffer(late, static_cast<int>(strlen(late)), "late", nullptr), lua::LuaException);
}

TEST_F(PlatformTest, TheDesktopSinkWritesJSONLinesWithoutTheKey) {
    flurry::AnalyticsSink::set(new flurry::JSONLinesAnalyticsSink);
    {
        // The inner block releases the back end before the file is read.
        lang::Ptr<flurry::Flurry> backend(new flurry::Flurry("k3y-that-must-not-leak"));
        // The quote and the line break test the escaping: written raw, the line break would split
        // this record in two and upset the line count below.
        backend->logEvent("level \"1\"\n", {{"score", "10"}});
    }
    std::string path = cache + "/analytics.jsonl";
    std::string text = testing_support::readFile(path);
    // Searches the raw text, so the key would be found in whichever field or line it turned up.
    EXPECT_EQ(text.find("k3y-that-must-not-leak"), std::string::npos);
    std::vector<util::JSON> lines;
    size_t start = 0;
    // Takes only text that ends in a line break; an unfinished last line would not be parsed and
    // would show up as a missing record.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(util::JSON().parse(text.substr(start, end - start)));
    // Three records come from the constructor and one from logEvent.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].getString("name"), "sessionReportsOnPause");
    EXPECT_EQ(lines[1].getString("name"), "crashReporting");
    EXPECT_EQ(lines[2].getString("kind"), "sessionStart");
    EXPECT_EQ(lines[3].getString("name"), "level \"1\"\n");
    EXPECT_EQ(lines[3].get("parameters").getString("score"), "10");
    EXPECT_TRUE(lines[3].hasNumber("time"));
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask removes the file type bits, leaving read and write for the owner and nothing for
    // others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(PlatformTest, TheDesktopSinkNeverWritesThroughALinkPlantedAtItsName) {
    std::string target = dir.file("elsewhere");
    testing_support::writeFile(target, "keep");
    // The link must exist before the sink is installed and used, so that the sink finds the name
    // already taken.
    ASSERT_EQ(::symlink(target.c_str(), (cache + "/analytics.jsonl").c_str()), 0);
    // Capturing starts before the sink exists, so a message from its creation or from the first
    // write is caught.
    pftest::LogCapture log;
    flurry::AnalyticsSink::set(new flurry::JSONLinesAnalyticsSink);
    lang::Ptr<flurry::Flurry> backend(new flurry::Flurry("k"));
    backend->logEvent("e", Parameters{});
    // The constructor's records and the event have all been sent by now, and the link's target
    // still holds its old text.
    EXPECT_EQ(testing_support::readFile(target), "keep");
    EXPECT_TRUE(log.contains("Analytics events are dropped"));
}

}  // namespace
