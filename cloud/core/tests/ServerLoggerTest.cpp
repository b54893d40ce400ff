#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cloud/core/DeviceTag.h"
#include "cloud/core/ServerLogger.h"
#include "cloud/core/tests/CloudTestSupport.h"
#include "engine/lang/Log.h"
#include "testing/EventPump.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/SessionService.h"
#include "testing/cloud/TestIdentity.h"

namespace {

using namespace std::chrono_literals;
using localcloud::LocalCloud;
using localcloud::ScriptedAnswer;
using localcloud::SessionService;
using localcloud::TestIdentity;
using qcs::ServerLogger;
using testing_support::pumpUntil;

// The tag of what the tests log; other lines of the process are collected
// too and left out of the comparisons.
const char* const TAG = "LoggerTest";

void logLine(int level, const std::string& message) {
    lang::log::write(TAG, __FILE__, "logLine", __LINE__, level, "%s", message.c_str());
}

size_t threadCount() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

class ServerLoggerTest : public ::testing::Test {
protected:
    ServerLoggerTest() {
        auto service = std::make_unique<SessionService>();
        session = service.get();
        cloud.addService(std::move(service));
        cloud.start();
        identity = new TestIdentity(cloud.address(), "app1",
                                    [this] { return cloud.tokens().issue("access", "acc1", 0, 3600s).value; });
        route = "/session/1/apps/app1/test_devices/" + qcs::getDeviceTag() + "/logs";
    }

    // What the session service kept of the test's own lines, oldest first.
    std::vector<SessionService::LogEntry> kept() const {
        std::vector<SessionService::LogEntry> ours;
        for (const auto& e : session->logs("app1", qcs::getDeviceTag()))
            if (e.tag == TAG) ours.push_back(e);
        return ours;
    }
    std::vector<std::string> keptMessages() const {
        std::vector<std::string> messages;
        for (const auto& e : kept()) messages.push_back(e.message);
        return messages;
    }
    size_t uploads() const { return cloud.journal(route).size(); }
    // Every upload the cloud has answered (none still held).
    bool uploadsAnswered(size_t n) const {
        auto journal = cloud.journal(route);
        return journal.size() >= n &&
               std::all_of(journal.begin(), journal.end(), [](const auto& r) { return r.status != 0; });
    }

    LocalCloud cloud;
    SessionService* session = nullptr;
    lang::Ptr<TestIdentity> identity;
    std::string route;
};

TEST(ServerLoggerLevelTest, LevelTextsAndNames) {
    const std::vector<std::pair<std::string, int>> levels = {
        {"ERROR", 1}, {"WARN", 2}, {"INFO", 3}, {"DEBUG", 4}, {"VERBOSE", 0}, {"OFF", 0}, {"error", 0}, {"", 0}};
    for (const auto& [text, level] : levels) EXPECT_EQ(ServerLogger::levelFromText(text), level) << text;
    const std::vector<std::pair<int, std::string>> names = {{0, "OFF"},  {1, "ERROR"}, {2, "WARN"},
                                                            {3, "INFO"}, {4, "DEBUG"}, {5, "OFF"}};
    for (const auto& [level, name] : names) EXPECT_EQ(ServerLogger::levelName(level), name) << level;
}

TEST_F(ServerLoggerTest, TenQuickEntriesGoAsOneUploadAndAFewGoWithThePeriodicFlush) {
    ServerLogger logger(identity);
    EXPECT_EQ(logger.getPath(), "apps/app1/test_devices/" + qcs::getDeviceTag() + "/logs");
    logger.setLevel("ERROR");
    ASSERT_TRUE(logger.isEnabled());

    const int64_t before = int64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count());
    std::vector<std::string> ten;
    for (int i = 0; i < 10; ++i) ten.push_back("entry " + std::to_string(i));
    for (const auto& m : ten) logLine(lang::log::LEVEL_ERROR, m);
    // Without a frame: the tenth entry sent them.
    ASSERT_TRUE(cloud.waitForRequests(1, 20s));
    ASSERT_TRUE(pumpUntil([&] { return kept().size() >= 10; }, 20s, 0.0f));
    const auto journal = cloud.journal(route);
    ASSERT_GE(journal.size(), 1u);
    EXPECT_EQ(journal[0].method, "POST");
    EXPECT_EQ(journal[0].header("Content-type"), "application/json");
    EXPECT_EQ(keptMessages(), ten);
    for (const auto& e : kept()) {
        EXPECT_EQ(e.level, "ERROR");
        // The log's wall clock is set from whole seconds once per process.
        EXPECT_GE(e.time, before - 1000);
    }
    // One request holds all ten, members in key order.
    EXPECT_NE(journal[0].body.find(R"({"level":"ERROR","message":"entry 0","tag":"LoggerTest","time":)"),
              std::string::npos)
        << journal[0].body;

    // One entry waits for the flush: not in the first four seconds, then
    // within the fifth.
    logLine(lang::log::LEVEL_ERROR, "alone");
    testing_support::pumpFrames(4, 1.0f);
    EXPECT_EQ(kept().size(), 10u);
    ASSERT_TRUE(pumpUntil([&] { return kept().size() == 11; }, 20s, 0.25f));
    EXPECT_EQ(kept().back().message, "alone");
}

TEST_F(ServerLoggerTest, TheLevelChoosesWhatIsCollectedAndALaterLevelNeverUnregisters) {
    ServerLogger logger(identity);
    logger.setLevel("WARN");
    for (int level : {0, 1, 2, 3, 4, 5}) logLine(level, "level " + std::to_string(level));
    ASSERT_TRUE(pumpUntil([&] { return kept().size() >= 3; }, 20s, 1.0f));
    std::vector<std::string> levels;
    for (const auto& e : kept()) levels.push_back(e.message + " " + e.level);
    EXPECT_EQ(levels, (std::vector<std::string>{"level 0 OFF", "level 1 ERROR", "level 2 WARN"}));

    // "OFF" keeps it registered; only the audit level is collected then.
    logger.setLevel("OFF");
    EXPECT_TRUE(logger.isEnabled());
    EXPECT_EQ(logger.getLevel(), 0);
    logLine(1, "error after off");
    logLine(0, "audit after off");
    ASSERT_TRUE(pumpUntil([&] { return kept().size() >= 4; }, 20s, 1.0f));
    EXPECT_EQ(kept().back().message, "audit after off");
    EXPECT_EQ(kept().size(), 4u);
}

TEST_F(ServerLoggerTest, ALoggerWithoutAnIdentityOrALevelNeverRegisters) {
    ServerLogger orphan(nullptr);
    orphan.setLevel("DEBUG");
    EXPECT_EQ(orphan.getPath(), "");
    EXPECT_FALSE(orphan.isEnabled());

    ServerLogger quiet(identity);
    quiet.setLevel("VERBOSE");
    EXPECT_FALSE(quiet.isEnabled());
    for (int i = 0; i < 12; ++i) logLine(0, "unheard");
    testing_support::pumpFrames(12, 1.0f);
    // An empty collection starts nothing.
    quiet.flush(false);
    EXPECT_EQ(uploads(), 0u);
}

TEST_F(ServerLoggerTest, ARefusalStopsItForGoodAndOtherFailuresLoseOnlyTheirBatch) {
    struct Case {
        const char* name;
        std::vector<ScriptedAnswer> answers;
        bool stops;
    };
    const std::vector<Case> cases = {
        {"403", {ScriptedAnswer::code(403, R"({"error": "not a test device"})")}, true},
        {"503", {ScriptedAnswer::code(503, "busy")}, true},
        {"401 twice", {ScriptedAnswer::code(401), ScriptedAnswer::code(401)}, true},
        {"cut", {ScriptedAnswer::cutConnection()}, false},
        {"an answer body that is not JSON", {ScriptedAnswer::code(200, "<html>")}, false},
        // Last: the held request is let through once the delay ends.
        {"past the time-out", {ScriptedAnswer::slow(30s)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cloud.reset();
        ServerLogger logger(identity);
        // The logger's own lines about the failure are at WARNING: DEBUG
        // would collect them, were they not its own.
        logger.setLevel("DEBUG");
        cloud.script("POST", route, c.answers);
        cloud_test::TimeoutFor timeout(c.answers);
        for (int i = 0; i < 10; ++i) logLine(1, "first " + std::to_string(i));
        if (c.stops) {
            ASSERT_TRUE(pumpUntil([&] { return uploadsAnswered(c.answers.size()); }, 20s, 0.0f));
            ASSERT_TRUE(pumpUntil([&] { return logger.isStopped(); }, 20s, 0.0f));
            EXPECT_FALSE(logger.isEnabled());
            const size_t sent = uploads();
            for (int i = 0; i < 10; ++i) logLine(1, "later " + std::to_string(i));
            testing_support::pumpFrames(12, 1.0f);
            logger.flush(false);
            EXPECT_EQ(uploads(), sent);
            continue;
        }
        // The batch is lost; the next one goes once that upload has failed.
        ASSERT_TRUE(cloud.waitForRequests(c.answers.size(), 20s));
        for (int i = 0; i < 10; ++i) logLine(1, "second " + std::to_string(i));
        ASSERT_TRUE(pumpUntil([&] { return kept().size() >= 10; }, 20s, 1.0f));
        EXPECT_EQ(keptMessages().front(), "second 0");
        EXPECT_FALSE(logger.isStopped());
        // Nothing the upload path logged came back as an entry.
        for (const auto& record : cloud.journal(route)) {
            EXPECT_EQ(record.body.find("\"ServerLogger\""), std::string::npos);
            EXPECT_EQ(record.body.find("HTTP Exception"), std::string::npos);
        }
    }
}

TEST_F(ServerLoggerTest, ALogStormFromEightThreadsHasOneUploadInFlightAndABoundedBuffer) {
    ServerLogger logger(identity);
    logger.setLevel("ERROR");
    // Slow answers, so the storm outruns the uploads.
    cloud.script("POST", route, std::vector<ScriptedAnswer>(5, ScriptedAnswer::slow(200ms)));
    const size_t threadsBefore = threadCount();
    std::atomic<int> writersDone{0};
    constexpr int PER_THREAD = 2000;
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t)
        writers.emplace_back([t, &writersDone] {
            for (int i = 0; i < PER_THREAD; ++i)
                logLine(1, "storm " + std::to_string(t) + " " + std::to_string(i));
            ++writersDone;
        });
    size_t mostInFlight = 0, mostThreads = 0;
    auto sample = [&] {
        const auto journal = cloud.journal(route);
        mostInFlight = std::max<size_t>(
            mostInFlight, size_t(std::count_if(journal.begin(), journal.end(), [](const auto& r) { return r.status == 0; })));
        mostThreads = std::max(mostThreads, threadCount());
    };
    while (writersDone < 8) {
        sample();
        std::this_thread::sleep_for(1ms);
    }
    for (auto& w : writers) w.join();
    // Whatever stayed behind goes with the flushes; the storm was cut to the
    // buffer's size while the uploads were slow.
    ASSERT_TRUE(pumpUntil(
        [&] {
            sample();
            return uploads() >= 2 && uploadsAnswered(uploads());
        },
        20s, 1.0f));
    testing_support::pumpFrames(6, 1.0f);
    ASSERT_TRUE(pumpUntil(
        [&] {
            sample();
            return uploadsAnswered(uploads());
        },
        20s, 1.0f));
    EXPECT_LE(mostInFlight, 1u);
    // The eight writers and the one uploader; the margin is for the cloud's
    // threads and the HTTP layer's resolver threads. A thread per batch of
    // ten would be hundreds here.
    EXPECT_LE(mostThreads, threadsBefore + 8 + 1 + 40);
    EXPECT_LT(kept().size(), size_t(8 * PER_THREAD));
    EXPECT_GE(kept().size(), 10u);
}

}  // namespace
