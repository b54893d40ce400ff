// The session manager end to end: events logged through the engine's
// analytics fan-out reach the local cloud's collector through the real
// worker, survive a collector that cannot be reached and a restart of the
// process, and stay in the file when the manager goes.
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>

#include "cloud/analytics/EventQueue.h"
#include "cloud/analytics/SessionManager.h"
#include "cloud/analytics/tests/AnalyticsTestSupport.h"
#include "engine/lang/Analytics.h"
#include "engine/pf/DeviceID.h"
#include "engine/pf/ScriptedDevicePlatform.h"

namespace {

using namespace analytics_test;
using qcs::analytics::SessionManager;

class SessionManagerTest : public ::testing::Test, public CloudFixture {
protected:
    SessionManagerTest() {
        lang::Ptr<pf::ScriptedDevicePlatform> device(new pf::ScriptedDevicePlatform());
        device->identifierForVendor = "vendor-id-1";
        pf::DevicePlatform::set(device);
    }
    ~SessionManagerTest() override { pf::DevicePlatform::set(nullptr); }

    // The collected events of this test's own names, in order.
    std::vector<localcloud::CollectorService::Event> testEvents() {
        std::vector<localcloud::CollectorService::Event> mine;
        for (auto& e : collector().events())
            if (e.name.rfind("Test ", 0) == 0) mine.push_back(e);
        return mine;
    }
    static void logTestEvents(int from, int to) {
        for (int i = from; i < to; ++i)
            lang::analytics::log("Test " + std::to_string(i), {{"zeta", "z"}, {"index", std::to_string(i)}, {"Alpha", "A"}});
    }
};

TEST_F(SessionManagerTest, OneHundredFiftyEventsOfTheFanOutArriveSortedUnderTheToken) {
    SessionManager manager(identity.get(), 60000, 5000000);
    manager.startSession();
    manager.startSession();  // once per session
    logTestEvents(0, 150);
    ASSERT_TRUE(waitUntil([&] { return testEvents().size() >= 150; })) << testEvents().size();
    auto events = testEvents();
    ASSERT_EQ(events.size(), 150u) << "each event once";
    using P = std::vector<std::pair<std::string, std::string>>;
    for (int i = 0; i < 150; ++i) {
        EXPECT_EQ(events[i].name, "Test " + std::to_string(i));
        EXPECT_EQ(events[i].parameters, (P{{"Alpha", "A"}, {"index", std::to_string(i)}, {"zeta", "z"}}));
        EXPECT_FALSE(events[i].timestamp.empty());
    }
    const std::string token = identity->getAccessToken(1);
    for (const auto& log : collector().logs()) {
        EXPECT_EQ(log.accessToken, token);
        EXPECT_EQ(log.subject, "dev1");
    }
    for (const auto& r : cloud.journal("/collector/1.0/events")) {
        EXPECT_EQ(r.header("Content-Encoding"), "gzip");
        EXPECT_EQ(r.header("X-Access-Token"), token);
    }
    // The session's own event, with the platform's identifiers.
    std::map<std::string, std::string> ids = lang::Ptr<pf::DeviceID>(new pf::DeviceID())->getPlatformIDs();
    ASSERT_FALSE(ids.empty());
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& e : collector().events())
            if (e.name == "PlatformIDs") return true;
        return false;
    }));
    for (const auto& e : collector().events()) {
        if (e.name != "PlatformIDs") continue;
        EXPECT_EQ(e.parameters, P(ids.begin(), ids.end()));
    }
    manager.stopSession();
    EXPECT_FALSE(manager.isStarted());
    // No longer listening.
    logTestEvents(150, 151);
    EXPECT_EQ(manager.getQueue()->size(), 0);
}

TEST_F(SessionManagerTest, EventsWaitForACollectorThatCannotBeReachedAcrossARestart) {
    // An address where nothing listens: every upload fails to connect.
    auto unreachable = identityAt("http://127.0.0.1:1");
    {
        SessionManager manager(unreachable.get(), 200, 5000000);
        manager.startSession();
        logTestEvents(0, 40);
        ASSERT_TRUE(waitUntil([&] { return storedEvents() >= 40 && manager.getQueue()->isEmpty(); }));
        manager.stopSession();
    }
    EXPECT_GE(storedEvents(), 40);
    EXPECT_TRUE(collector().events().empty());

    // The next run of the process reaches the cloud.
    SessionManager manager(identity.get(), 200, 5000000);
    manager.startSession();
    ASSERT_TRUE(waitUntil([&] { return testEvents().size() >= 40; }));
    auto events = testEvents();
    ASSERT_EQ(events.size(), 40u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(events[i].name, "Test " + std::to_string(i));
    ASSERT_TRUE(waitUntil([&] { return storedEvents() == 0; }));
}

TEST_F(SessionManagerTest, StoppingWritesTheQueueAndStartingAgainSendsIt) {
    SessionManager manager(identity.get(), 60000, 5000000);
    manager.startSession();
    // The first cycle comes only after 10 s (or 30 events): stop before.
    logTestEvents(0, 5);
    manager.stopSession();
    ASSERT_TRUE(waitUntil([&] { return storedEvents() == 5 + 1; })) << "five and PlatformIDs";
    EXPECT_TRUE(cloud.journal("/collector/").empty());
    manager.startSession();
    logTestEvents(5, 35);  // the 30th push wakes the worker
    ASSERT_TRUE(waitUntil([&] { return testEvents().size() >= 5; }));
    EXPECT_EQ(testEvents()[0].name, "Test 0");
}

TEST_F(SessionManagerTest, DestroyingTheManagerLeavesTheQueuedEventsInTheFile) {
    {
        SessionManager manager(identity.get(), 60000, 5000000);
        manager.startSession();
        logTestEvents(0, 7);
    }
    EXPECT_EQ(storedEvents(), 7 + 1);
    EXPECT_TRUE(cloud.journal("/collector/").empty());
    // Never started: nothing written, nothing sent.
    { SessionManager idle(identity.get()); }
    EXPECT_EQ(storedEvents(), 7 + 1);
}

}  // namespace
