/*
 * Checks the text forms of numbers, booleans and the UTC offset; each offset case sets TZ in a
 * child process and gets the result back as the child's message.
 */
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <string>

#include "cloud/core/ValueFunctions.h"
#include "testing/ChildUsage.h"

namespace {

TEST(ValueFunctionsTest, Texts) {
    EXPECT_TRUE(qcs::isAvailable());
    EXPECT_EQ(qcs::uint64ToString(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
    EXPECT_EQ(qcs::uint64ToString(0), "0");
    EXPECT_EQ(qcs::boolToString(false), "false");
    EXPECT_EQ(qcs::boolToString(true), "true");
}

// The time zone is process-wide, so each runs in a child of its own.
TEST(ValueFunctionsTest, UtcOffsetIsLocalStandardTime) {
    // Offsets are seconds east of UTC, while a POSIX zone string counts west as positive:
    // "<+0530>-5:30" lies 5 h 30 min ahead, so 5 * 3600 + 30 * 60 = 19800.
    struct Case {
        const char* zone;
        const char* offset;
    } cases[] = {
        {"Europe/Berlin", "3600"},
        {"America/New_York", "-18000"},
        // Daylight saving time all year: still the standard offset.
        {"CET-1CEST,0/0,J365/25", "3600"},
        {"EST5EDT,0/0,J365/25", "-18000"},
        {"UTC0", "0"},
        {"<+0530>-5:30", "19800"},
    };
    for (const Case& c : cases) {
        const testing_support::ChildUsage child = testing_support::runInChild([&](std::string& message) {
            setenv("TZ", c.zone, 1);
            message = qcs::getUtcOffset();
            return 0;
        });
        ASSERT_TRUE(child.exited) << c.zone << ": " << child.message;
        EXPECT_EQ(child.message, c.offset) << c.zone;
    }
}

}  // namespace
