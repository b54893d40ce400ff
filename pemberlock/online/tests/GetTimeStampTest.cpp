/*
 * Checks the time stamp fetch at three levels: the parsing of a comma-separated body, the building
 * of the request address, and whole fetches against a local HTTP server. A fetch starts when it is
 * constructed, so a test polls hasResult() and then calls getTimeStamp(), which returns the stamp
 * or throws. The server plays scripted answers to provoke bad statuses, a cut connection, an
 * oversized body and an answer that does not come in time.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "pemberlock/online/GetTimeStamp.h"
#include "testing/cloud/CloudServices.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/ScriptedAnswer.h"

namespace {

// One parser case. The date and seconds fields count only when code is 0; in a failing row they
// are fillers that no check reads.
struct Parsed {
    const char* body;
    int32_t code;
    int32_t year, month, day, secondsToNext;
};

// Polls every 2 ms and gives up after 20 s, so a stuck fetch fails its test instead of hanging it.
// True means that the fetch has ended, not that it succeeded: the failure tests wait here too.
bool waitFor(const GetTimeStamp& fetch) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fetch.hasResult()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace

TEST(GetTimeStamp, ReadsTheTokens) {
    // Date fields are cut at fixed offsets, whatever stands between them. In "20140531" the year
    // is characters 0 to 3, the month characters 5 and 6 ("53"), and the day would begin at 8,
    // past the end, so it stays 0. A repeated keyword overwrites the earlier value, and seconds
    // too large for an int32 stop at 2147483647.
    const Parsed cases[] = {
        {"today,2014-05-31,seconds-to-next,3600", 0, 2014, 5, 31, 3600},
        {"seconds-to-next,42", 0, 0, 0, 0, 42},
        {"seconds-to-next,42,today", 0, 0, 0, 0, 42},   // a last keyword has no value
        {"seconds-to-next,42,today,", 0, 0, 0, 0, 42},  // nor has it after a last comma
        {"today,2014-5", -3, 0, 0, 0, 0},               // a date too short
        {"today,20140531", 0, 2014, 53, 0, 0},         // fields read where they stand
        {"today,2014-05-3", 0, 2014, 5, 3, 0},          // nine characters: the day is cut, never overread
        {"today,2014-05-31,today,2015-01-02", 0, 2015, 1, 2, 0},
        {"x,,seconds-to-next,,today,2014-05-31", 0, 2014, 5, 31, 0},
        {"seconds-to-next,99999999999", 0, 0, 0, 0, 2147483647},
        {"seconds-to-next,-5x", 0, 0, 0, 0, -5},
        {"", 0, 0, 0, 0, 0},
    };
    for (const Parsed& c : cases) {
        GetTimeStamp::TimeStamp stamp;
        const int32_t code = GetTimeStamp::parse(c.body, stamp);
        EXPECT_EQ(code, c.code) << c.body;
        // A refused body promises nothing about the stamp, so its fields are not compared.
        if (code != 0) continue;
        EXPECT_EQ(stamp.year, c.year) << c.body;
        EXPECT_EQ(stamp.month, c.month) << c.body;
        EXPECT_EQ(stamp.day, c.day) << c.body;
        EXPECT_EQ(stamp.secondsToNext, c.secondsToNext) << c.body;
    }
}

// An empty id leaves the address untouched; otherwise the id is joined with "&", which relies on
// the address having a query already.
TEST(GetTimeStamp, AppendsTheUserId) {
    EXPECT_EQ(GetTimeStamp::requestUrl("http://h/t?a=1", ""), "http://h/t?a=1");
    EXPECT_EQ(GetTimeStamp::requestUrl("http://h/t?a=1", "u1"), "http://h/t?a=1&uid=u1");
}

// GoogleTest builds a new fixture for each test, so every test has its own server and its own
// request journal.
class GetTimeStampCloud : public ::testing::Test {
protected:
    void SetUp() override {
        localcloud::addCloudServices(cloud);
        cloud.start();
        url = cloud.address() + "/timestamp/1.0/today?v=1";
    }
    localcloud::LocalCloud cloud;
    std::string url;
};

TEST_F(GetTimeStampCloud, FetchesOverHttp) {
    GetTimeStamp fetch(url, "u1");
    ASSERT_TRUE(waitFor(fetch));
    const GetTimeStamp::TimeStamp stamp = fetch.getTimeStamp();
    EXPECT_GE(stamp.year, 2024);
    // The count lies above 0 and may reach 86400, the seconds of a whole day, which is why the
    // upper bound is inclusive.
    EXPECT_GT(stamp.secondsToNext, 0);
    EXPECT_LE(stamp.secondsToNext, 86400);
    // Exactly one request: a fetch that succeeds must not ask twice.
    ASSERT_EQ(cloud.journal("/timestamp").size(), 1u);
    EXPECT_EQ(cloud.journal("/timestamp")[0].query, "v=1&uid=u1");
}

// A 201 with a well-formed body must fail like a 503, so success is not the whole 2xx range. The
// short date arrives with 200 and fails in the parser, hence the other error code.
TEST_F(GetTimeStampCloud, FailuresAreBadReturns) {
    struct Failure {
        const char* what;
        localcloud::ScriptedAnswer answer;
        int code;
    };
    const Failure failures[] = {
        {"503", localcloud::ScriptedAnswer::code(503, "today,2014-05-31"), GetTimeStamp::ERROR_HTTP},
        {"201", localcloud::ScriptedAnswer::code(201, "today,2014-05-31"), GetTimeStamp::ERROR_HTTP},
        {"cut", localcloud::ScriptedAnswer::cutConnection(), GetTimeStamp::ERROR_HTTP},
        {"short date", localcloud::ScriptedAnswer::code(200, "today,2014-5"), GetTimeStamp::ERROR_OTHER},
    };
    for (const Failure& f : failures) {
        cloud.script("GET", "/timestamp/1.0/today", {f.answer});
        GetTimeStamp fetch(url, "");
        ASSERT_TRUE(waitFor(fetch)) << f.what;
        try {
            fetch.getTimeStamp();
            // Reached only when getTimeStamp() returned normally, which is itself the failure
            // here.
            ADD_FAILURE() << f.what << ": no failure";
        } catch (const GetTimeStamp::BadReturnException& e) {
            EXPECT_EQ(std::string(e.what()), "Error code " + std::to_string(f.code)) << f.what;
        }
    }
    cloud.clearScripts();
    // One byte over the limit, with status 200, so the HTTP status cannot be what makes this fetch
    // fail.
    cloud.script("GET", "/timestamp/1.0/today",
                 {localcloud::ScriptedAnswer::code(200, std::string(GetTimeStamp::MAX_BODY_BYTES + 1, 'x'))});
    GetTimeStamp tooLarge(url, "");
    ASSERT_TRUE(waitFor(tooLarge));
    EXPECT_THROW(tooLarge.getTimeStamp(), GetTimeStamp::BadReturnException);
}

// A fetch held by a slow answer never makes the caller wait: asking for its
// result says it is not there yet, and dropping it returns at once.
TEST_F(GetTimeStampCloud, ASlowAnswerNeverBlocksTheCaller) {
    cloud.script("GET", "/timestamp/1.0/today", {localcloud::ScriptedAnswer::slow(std::chrono::minutes(10))});
    auto slow = std::make_unique<GetTimeStamp>(url, "");
    // Waits until the server has the request; otherwise the checks below could run before the
    // worker is really held by the slow answer.
    ASSERT_TRUE(cloud.waitForRequests(1, std::chrono::seconds(20)));
    // Each call runs beside a watchdog: a join or a wait on the worker would
    // hold it for the ten minutes of the answer.
    auto calls = std::async(std::launch::async, [&] {
        EXPECT_FALSE(slow->hasResult());
        EXPECT_THROW(slow->getTimeStamp(), GetTimeStamp::NotYetStartedException);
        slow.reset();
    });
    ASSERT_EQ(calls.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // A new fetch must finish although the answer to the dropped one is still outstanding.
    GetTimeStamp next(url, "");
    ASSERT_TRUE(waitFor(next));
    EXPECT_NO_THROW(next.getTimeStamp());
}
