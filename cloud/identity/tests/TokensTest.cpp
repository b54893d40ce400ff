/*
 * Checks the token record: when it counts as expired, how a lifetime becomes an expiry time and a
 * renewal margin, and how a session answer is read from JSON. The expiry tests pass the time in,
 * so they do not depend on the clock; the JSON constructor uses the real time and is checked
 * against bounds.
 */
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>

#include "cloud/identity/Tokens.h"
#include "engine/util/JSON.h"

namespace {

using qcs::Tokens;

// A fixed present for the tests that pass the time in.
constexpr int64_t kNow = 1'700'000'000;
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// A token with an expiry counts as expired once 600 seconds or less remain: with 601 left it is
// valid, with 600 it is not. An expiry of zero or below means never, but a missing access token
// overrides that. The rows near kMax need a comparison that does not overflow, as adding the
// margin to the time would.
TEST(TokensTest, ExpiryRule) {
    struct Case {
        std::string access;
        int64_t expiresAt;
        int64_t now;
        bool expired;
    } cases[] = {
        {"a", kNow + 601, kNow, false},
        {"a", kNow + 600, kNow, true},  // equality counts as expired
        {"a", kNow - 1, kNow, true},
        {"a", 0, kNow, false},          // no expiry: never
        {"a", -5, kNow, false},
        {"", 0, kNow, true},            // no access token: always
        {"", kNow + 100000, kNow, true},
        // Beyond 2038, where 32-bit seconds wrap.
        {"a", int64_t(1) << 33, (int64_t(1) << 33) - 601, false},
        {"a", int64_t(1) << 33, (int64_t(1) << 33) - 600, true},
        {"a", kMax, kMax, true},
        {"a", kMax, kMax - 601, false},
    };
    for (const Case& c : cases) {
        const Tokens tokens(c.access, "r", c.expiresAt, "");
        EXPECT_EQ(tokens.isExpired(c.now), c.expired) << c.access << " " << c.expiresAt << " " << c.now;
    }
}

// The margin is half the lifetime, but at most 600 seconds. A lifetime of 300 renews after 150 and
// one of 700 after 350, while 3600 uses the full margin and renews after 3000. Without the
// halving, a token that lives 300 seconds would count as expired at once.
TEST(TokensTest, ShortLifetimesRenewHalfWay) {
    struct Case {
        int64_t expiresIn;
        int64_t expiresAt;   // 0: never
        int64_t renewsAfter; // seconds from now at which it counts as expired
    } cases[] = {
        {0, 0, 0},
        {-30, 0, 0},
        {1, kNow + 1, 1},
        {300, kNow + 300, 150},
        {700, kNow + 700, 350},
        {3600, kNow + 3600, 3000},
        {kMax, kNow + Tokens::MAX_LIFETIME, Tokens::MAX_LIFETIME - 600},
    };
    for (const Case& c : cases) {
        const Tokens tokens = Tokens::withLifetime("a", "r", c.expiresIn, "s", kNow);
        EXPECT_EQ(tokens.expiresAt, c.expiresAt) << c.expiresIn;
        // Zero stands for no expiry, so even the largest time must not expire the token, and there
        // is no boundary to test.
        if (c.expiresAt == 0) {
            EXPECT_FALSE(tokens.isExpired(kMax)) << c.expiresIn;
            continue;
        }
        // Tested one second before the boundary and exactly on it, which pins the margin to the
        // second.
        EXPECT_FALSE(tokens.isExpired(kNow + c.renewsAfter - 1)) << c.expiresIn;
        EXPECT_TRUE(tokens.isExpired(kNow + c.renewsAfter)) << c.expiresIn;
    }
}

TEST(TokensTest, ConstructorsAndClear) {
    Tokens seed("refresh", "1, 2");
    EXPECT_TRUE(seed.accessToken.empty());
    EXPECT_EQ(seed.refreshToken, "refresh");
    EXPECT_EQ(seed.segments, "1, 2");
    EXPECT_EQ(seed.expiresAt, 0);
    // Expired although expiresAt is 0, because there is no access token. A seed like this leads to
    // a login.
    EXPECT_TRUE(seed.isExpired());

    Tokens full("a", "r", kNow, "s");
    // Set to a value other than the default, so that clear() can be seen to restore it.
    full.renewalMargin = 5;
    full.clear();
    EXPECT_EQ(full.accessToken + full.refreshToken + full.segments, "");
    EXPECT_EQ(full.expiresAt, 0);
    EXPECT_EQ(full.renewalMargin, Tokens::RENEWAL_MARGIN);
}

util::JSON parsed(const std::string& text) {
    util::JSON json;
    json.parse(text);
    return json;
}

TEST(TokensTest, ReadsASessionAnswer) {
    // The constructor reads the clock itself, so the expiry is checked between a time taken before
    // and one taken after.
    const int64_t before = Tokens::now();
    const Tokens tokens(parsed(R"({"segments":[1,22,333],"userAuth":{"accessToken":"a","refreshToken":"r",)"
                               R"("expiresIn":3600},"profile":{}})"));
    EXPECT_EQ(tokens.segments, "1, 22, 333");
    EXPECT_EQ(tokens.accessToken, "a");
    EXPECT_EQ(tokens.refreshToken, "r");
    EXPECT_GE(tokens.expiresAt, before + 3600);
    EXPECT_LE(tokens.expiresAt, Tokens::now() + 3600);

    // No special case in the answer itself, but a lifetime of 0 or less never expires.
    const Tokens forever(parsed(R"({"segments":[],"userAuth":{"accessToken":"a","refreshToken":"r","expiresIn":0}})"));
    EXPECT_EQ(forever.segments, "");
    EXPECT_EQ(forever.expiresAt, 0);
    // Numbers beyond int64 are clamped, not wrapped.
    const Tokens huge(parsed(R"({"segments":[1e300,-1e300,5.9],"userAuth":{"accessToken":"a","refreshToken":"r",)"
                             R"("expiresIn":1e300}})"));
    // Fractions are cut off, not rounded: 5.9 becomes 5.
    EXPECT_EQ(huge.segments, "9223372036854775807, -9223372036854775808, 5");
    EXPECT_EQ(huge.expiresAt - Tokens::now() <= Tokens::MAX_LIFETIME, true);
    // The lower bound leaves 60 seconds for the time that passes between the two clock readings.
    EXPECT_GT(huge.expiresAt, Tokens::now() + Tokens::MAX_LIFETIME - 60);
}

// Every text here is valid JSON; what is wrong is a missing member, a member of another kind or a
// root that is not an object. Strings are not converted to numbers, so "1" is refused both as a
// segment and as expiresIn.
TEST(TokensTest, ASessionAnswerOfAnotherShapeThrowsTheJsonErrors) {
    const char* const answers[] = {
        R"({"userAuth":{"accessToken":"a","refreshToken":"r","expiresIn":1}})",
        R"({"segments":[1]})",
        R"({"segments":"1","userAuth":{"accessToken":"a","refreshToken":"r","expiresIn":1}})",
        R"({"segments":["1"],"userAuth":{"accessToken":"a","refreshToken":"r","expiresIn":1}})",
        R"({"segments":[],"userAuth":"a"})",
        R"({"segments":[],"userAuth":{"accessToken":1,"refreshToken":"r","expiresIn":1}})",
        R"({"segments":[],"userAuth":{"accessToken":"a","refreshToken":"r","expiresIn":"1"}})",
        R"({"segments":[],"userAuth":{"accessToken":"a","refreshToken":"r"}})",
        R"([1])",
        R"(null)",
        R"([])",
    };
    for (const char* answer : answers)
        EXPECT_THROW(Tokens{parsed(answer)}, util::JSON::JSONException) << answer;
}

}  // namespace
