/*
 * Requires writeShortestDouble to produce exactly the text std::to_chars gives in general format.
 * A table pins chosen forms, then a large set of generated doubles goes through both writers.
 * Strings are compared rather than values, so the sign of zero and the spelling of NaN count too.
 */
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

#include "engine/util/ShortestDouble.h"

namespace {

std::string ours(double d) {
    char buffer[util::SHORTEST_DOUBLE_CHARS];
    return std::string(buffer, util::writeShortestDouble(buffer, d));
}

std::string library(double d) {
    char buffer[64];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::general).ptr);
}

// Compares every value with the library's text; reports the first few that differ.
void expectLibraryText(const std::vector<double>& values) {
    int wrong = 0;
    for (double d : values) {
        const std::string a = ours(d), b = library(d);
        if (a == b) continue;
        // Counting goes on past ten, so the final check still reports the full number of
        // mismatches.
        if (++wrong <= 10) ADD_FAILURE() << "value " << b << " written as " << a;
    }
    EXPECT_EQ(wrong, 0) << "of " << values.size();
}

TEST(ShortestDouble, TheLibrarysFormsAtTheEdgesOfFixedNotation) {
    struct Case {
        double value;
        const char* text;
    };
    // Fixed notation holds for decimal exponents from -4 to 5: 999999.5 has exponent 5 and stays
    // fixed, 1234567.5 has 6 and turns scientific, as does 9.9999e-05 with -5.
    const Case cases[] = {
        {0.0001, "0.0001"},        {0.00015, "0.00015"},    {9.9999e-05, "9.9999e-05"}, {1e-05, "1e-05"},
        {0.1, "0.1"},              {12.5, "12.5"},          {999999.5, "999999.5"},     {123456.789012, "123456.789012"},
        {1234567.5, "1.2345675e+06"}, {1.5e16, "1.5e+16"},  {1e21, "1e+21"},            {-2.5e-7, "-2.5e-07"},
        {1.7976931348623157e308, "1.7976931348623157e+308"}, {5e-324, "5e-324"},        {-0.0, "-0"},
        {0.30000000000000004, "0.30000000000000004"},       {1e100, "1e+100"},           {-1e-100, "-1e-100"},
    };
    for (const Case& c : cases) EXPECT_EQ(ours(c.value), c.text) << c.text;
    EXPECT_EQ(ours(std::numeric_limits<double>::infinity()), library(std::numeric_limits<double>::infinity()));
    EXPECT_EQ(ours(std::numeric_limits<double>::quiet_NaN()), library(std::numeric_limits<double>::quiet_NaN()));
}

// Short decimals (the quick way), longer ones and arbitrary bit patterns (the
// library's way), and the neighbours of powers of ten, where the estimate of
// the decimal exponent can be one off.
TEST(ShortestDouble, WritesWhatTheLibraryWrites) {
    std::vector<double> values;
    // The fixed seed repeats the same values on each run; it must not be zero, or next would
    // return zero for ever.
    uint64_t x = 0x9E3779B97F4A7C15u;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    char text[64];
    for (int i = 0; i < 200000; ++i) {
        const int digits = 1 + static_cast<int>(next() % 17);
        uint64_t mantissa = next() % 100000000000000000u;
        // Drops low digits until at most the wanted number is left: for digits = 3 it divides 14
        // times, bringing a value below 10^17 under 1000.
        for (int d = 17; d > digits; --d) mantissa /= 10;
        const int exponent = static_cast<int>(next() % 60) - 20;
        std::snprintf(text, sizeof text, "%s%llue%d", next() % 2 ? "-" : "", static_cast<unsigned long long>(mantissa),
                      exponent);
        values.push_back(std::strtod(text, nullptr));
        uint64_t bits = next();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        values.push_back(any);
    }
    for (int k = -30; k <= 40; ++k) {
        // The last literal rounds to exactly 10.0, while the one before it stays just below.
        for (double base : {1.0, 2.5, 9.999999999999999, 9.9999999999999999}) {
            double d = base * std::pow(10.0, k);
            // Covers d from one representable value below to three above; later steps push some
            // values twice, which is harmless.
            for (int step = 0; step < 4; ++step) {
                values.push_back(d);
                values.push_back(std::nextafter(d, 0.0));
                d = std::nextafter(d, std::numeric_limits<double>::infinity());
            }
        }
    }
    expectLibraryText(values);
}

}  // namespace
