#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "cloud/ads/ToInt.h"

namespace {

using qcs::ads::toInt;

TEST(ToIntTest, WholeDecimalIntegersOnly) {
    const std::pair<const char*, int32_t> cases[] = {
        {"42", 42},          {"  7", 7},          {"+5", 5},           {"-3", -3},
        {"\t-12", -12},      {"0", 0},            {"", 0},             {"abc", 0},
        {"3x", 0},           {"7 ", 0},           {"1.5", 0},          {"-", 0},
        {"+", 0},            {"--1", 0},          {"0x10", 0},         {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN}, {"2147483648", 0}, {"-2147483649", 0}, {"99999999999999999999999", 0},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(toInt(text), expected) << '"' << text << '"';
}

TEST(ToIntTest, AMissingKeyGivesTheFallback) {
    const std::map<std::string, std::string> d = {{"a", "9"}, {"b", "no"}};
    EXPECT_EQ(toInt(d, "a", 60), 9);
    EXPECT_EQ(toInt(d, "b", 60), 0);
    EXPECT_EQ(toInt(d, "c", 60), 60);
    EXPECT_EQ(toInt(d, "c"), 0);
}

}  // namespace
