/*
 * Runs the server time query against a local cloud and checks the value it returns and the way it
 * fails. The fixture starts the cloud with a time service and an identity that draws its tokens
 * from it; tests then shift the cloud's clock or script its answers before calling fetch(). An
 * answer without a readable time gives 0 and a log line, whereas a transport or status failure is
 * thrown.
 */
#include <chrono>
#include <climits>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "cloud/core/CloudServiceException.h"
#include "cloud/core/ServerTimeQuery.h"
#include "cloud/core/tests/CloudTestSupport.h"
#include "testing/LogCapture.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/TestIdentity.h"
#include "testing/cloud/TimeService.h"

namespace {

using namespace std::chrono_literals;
using localcloud::LocalCloud;
using localcloud::ScriptedAnswer;
using localcloud::TestIdentity;
using qcs::ServerTimeQuery;

class ServerTimeQueryTest : public ::testing::Test {
protected:
    ServerTimeQueryTest() {
        cloud.addService(std::make_unique<localcloud::TimeService>());
        cloud.start();
        identity = std::make_unique<TestIdentity>(
            cloud.address(), "app1", [this] { return cloud.tokens().issue("access", "dev1", 1, 3600s).value; });
    }

    LocalCloud cloud;
    // Declared after the cloud and so destroyed before it, as its token callback uses the cloud.
    std::unique_ptr<TestIdentity> identity;
};

TEST_F(ServerTimeQueryTest, TheServerClockInSecondsAlsoAfter2038) {
    // 2100-01-01: beyond what 32 signed bits hold.
    const int64_t in2100 = 4102444800;
    // The offset is in milliseconds: the wanted time minus the current one, so the cloud's clock
    // then reads 2100.
    cloud.setClockOffset(in2100 * 1000 - cloud.now());
    // The clock is read before and after the fetch, so the answer must lie between the two and no
    // tolerance is needed.
    const int64_t before = cloud.now() / 1000;
    const int64_t time = ServerTimeQuery(identity.get()).fetch();
    const int64_t after = cloud.now() / 1000;
    EXPECT_GT(time, int64_t(INT32_MAX));
    EXPECT_GE(time, before);
    EXPECT_LE(time, after);

    const auto journal = cloud.journal("/identity/2.0/time");
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].method, "GET");
    // The query asks the identity for a token exactly once, at level 1.
    EXPECT_EQ(identity->levelsAsked(), std::vector<int>{1});
}

TEST_F(ServerTimeQueryTest, AnAnswerWithoutAReadableTimeGivesZeroAndALogLine) {
    struct Case {
        std::string body;
        int64_t time;
    };
    // A fraction is cut off, not rounded: 1400000000.75 gives 1400000000. A number inside quotes
    // is not accepted as a time.
    const std::vector<Case> cases = {
        {R"({"time": 1400000000})", 1400000000},
        {R"({"time": 1400000000.75, "zone": "UTC"})", 1400000000},
        {"not json", 0},
        {"{}", 0},
        {R"({"time": "1400000000"})", 0},
        {R"({"time": null})", 0},
        {"[1400000000]", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // A new capture for each case, so that a line logged by an earlier one is not counted.
        testing_support::LogCapture log;
        cloud.script("GET", "/identity/2.0/time", {ScriptedAnswer::code(200, c.body)});
        EXPECT_EQ(ServerTimeQuery(identity.get()).fetch(), c.time);
        // Checks both directions: the line must appear when the result is 0 and must be absent
        // when a time was read.
        EXPECT_EQ(log.contains("ServerTimeQuery", 2, "The server time answer has no readable \"time\""), c.time == 0);
    }
}

TEST_F(ServerTimeQueryTest, TransportAndStatusFailuresReachTheCaller) {
    for (const auto& c : cloud_test::scriptedFailures()) {
        SCOPED_TRACE(c.name);
        cloud.script("GET", "/identity/2.0/time", c.answers);
        cloud_test::TimeoutFor timeout(c.answers);
        try {
            ServerTimeQuery(identity.get()).fetch();
            // Reached only if fetch() returned normally, which would hide the failure from the
            // caller.
            ADD_FAILURE() << "no failure";
        } catch (const qcs::CloudServiceException& e) {
            EXPECT_EQ(e.getErrorCode(), c.code);
        }
        cloud.script("GET", "/identity/2.0/time", {});
    }
    // A token the server no longer knows is renewed once.
    identity->setAccessToken("stale");
    // An unreadable answer would give 0, so a positive value shows that the request got through
    // with a renewed token.
    EXPECT_GT(ServerTimeQuery(identity.get()).fetch(), 0);
}

}  // namespace
