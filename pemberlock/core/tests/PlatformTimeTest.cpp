// The scripts' dates and times: local time tables and their differences.
#include <gtest/gtest.h>

#include <string>

#include "pemberlock/core/tests/PlatformApiTestSupport.h"

namespace {

using gametest::PlatformApiTest;

// Stores the result in a script variable first, so the expression runs once and all six fields
// come from the same table. Numbers are joined without padding: midnight reads "0:0:0".
std::string fields(gametest::Game& game, const std::string& table) {
    game.run("__t = " + table);
    return game.eval("__t.year .. '-' .. __t.month .. '-' .. __t.day .. ' ' .. __t.hour .. ':' .. __t.minutes .. ':' .. __t.seconds");
}

TEST_F(PlatformApiTest, CurrentTimeIsTheLocalTimeOfTheClockInSummerAndWinter) {
    start();
    struct Case {
        double stamp;
        const char* local;
    };
    // The fixture's zone rule gives the offsets: 10:20:30 UTC becomes 12:20:30 in July and
    // 11:20:30 in January. The last two stamps are one second apart and cross the local new year,
    // an hour before it in UTC.
    const Case cases[] = {
        {1373883630.0, "2013-7-15 12:20:30"},  // daylight-saving time, UTC+2
        {1358245230.0, "2013-1-15 11:20:30"},  // standard time, UTC+1
        {1388530799.0, "2013-12-31 23:59:59"},
        {1388530800.0, "2014-1-1 0:0:0"},
    };
    for (const Case& c : cases) {
        // The clock's source reads this member at each call, so the running game sees the new time
        // at once.
        now = c.stamp;
        EXPECT_EQ(fields(*game, "getCurrentTime()"), c.local) << c.stamp;
    }
}

TEST_F(PlatformApiTest, TimeDifferenceIsAbsoluteAndSplitIntoDaysHoursMinutesSeconds) {
    start();
    game->run("a = {year = 2013, month = 1, day = 1, hour = 0, minutes = 0, seconds = 0}"
              " b = {year = 2013, month = 1, day = 2, hour = 1, minutes = 1, seconds = 1}");
    // The split form ignores the order of its arguments, while the form in seconds below is the
    // first minus the second. One day, hour, minute and second are 86400 + 3600 + 60 + 1 = 90061.
    for (const char* order : {"a, b", "b, a"}) {
        game->run(std::string("d = getTimeDifference(") + order + ")");
        EXPECT_EQ(game->eval("d.days .. ' ' .. d.hours .. ' ' .. d.minutes .. ' ' .. d.seconds"), "1 1 1 1") << order;
    }
    EXPECT_EQ(game->eval("getTimeDifferenceInSeconds(b, a)"), "90061");
    EXPECT_EQ(game->eval("getTimeDifferenceInSeconds(a, b)"), "-90061");
}

TEST_F(PlatformApiTest, MissingOrNonNumberClockFieldsCountAsMidnight) {
    start();
    struct Case {
        const char* a;
        const char* b;
        const char* seconds;
    };
    // A text does not count as a number here, so hour = '5' is 0. Fractions are dropped: 1.9 hours
    // and 0.5 minutes make 3600 s.
    const Case cases[] = {
        {"{year = 2013, month = 3, day = 2}", "{year = 2013, month = 3, day = 1, hour = 0, minutes = 0, seconds = 0}",
         "86400"},
        {"{year = 2013, month = 3, day = 1, hour = '5', minutes = true, seconds = {}}", "{year = 2013, month = 3, day = 1}",
         "0"},
        {"{year = 2013, month = 3, day = 1, hour = 1.9, minutes = 0.5}", "{year = 2013, month = 3, day = 1}", "3600"},
        // The calendar is read as standard time all year: a summer day is still 86400 s long.
        {"{year = 2013, month = 7, day = 2}", "{year = 2013, month = 7, day = 1}", "86400"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(game->eval(std::string("getTimeDifferenceInSeconds(") + c.a + ", " + c.b + ")"), c.seconds) << c.a;
}

TEST_F(PlatformApiTest, LargeDifferencesInSecondsLoseWholeSecondsAsSinglePrecision) {
    start();
    // 2^24 + 1 seconds is not a single-precision number: it comes back as 2^24.
    game->run("a = {year = 2013, month = 1, day = 1, seconds = 16777217} b = {year = 2013, month = 1, day = 1}");
    EXPECT_EQ(game->eval("getTimeDifferenceInSeconds(a, b)"), "16777216");
    game->run("d = getTimeDifference(a, b)");
    // The split form keeps the odd second: 194 days, 4 hours and 20 minutes are 16777200 s, and 17
    // remain.
    EXPECT_EQ(game->eval("d.days .. ' ' .. d.hours .. ' ' .. d.minutes .. ' ' .. d.seconds"), "194 4 20 17");
}

TEST_F(PlatformApiTest, NewTimeFormatTakesTheCurrentYearAndMonth) {
    start();
    EXPECT_EQ(fields(*game, "toNewTimeFormat({d = 5, h = 6, m = 7, s = 8})"), "2013-7-5 6:7:8");
    // Here a text of digits is accepted for the day, and absent clock fields become 0.
    EXPECT_EQ(fields(*game, "toNewTimeFormat({d = '9'})"), "2013-7-9 0:0:0");
}

TEST_F(PlatformApiTest, TimeFunctionsRefuseArgumentsThatAreNotTables) {
    start();
    struct Case {
        const char* call;
        const char* error;
    };
    // The position in the message is that of the first argument that is not a table. With no
    // argument at all, only the text up to the found type is compared.
    const Case cases[] = {
        {"getTimeDifference({}, 5)", "Excepted type TABLE at stack position 2 but found NUMBER"},
        {"getTimeDifferenceInSeconds(nil, {})", "Excepted type TABLE at stack position 1 but found NIL"},
        {"getTimeDifferenceInSeconds()", "Excepted type TABLE at stack position 1 but found "},
        {"toNewTimeFormat('x')", "Excepted type TABLE at stack position 1 but found STRING"},
    };
    for (const Case& c : cases) {
        try {
            game->run(c.call);
            ADD_FAILURE() << c.call << " raised nothing";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.call << ": " << e.what();
        }
    }
}

}  // namespace
