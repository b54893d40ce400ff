/*
 * Exercises the token store directly, without a server: issuing, checking, expiry, revoking,
 * saving and loading, and use from several threads. The fixture gives the store a clock that reads
 * an atomic member, so tests move time by adding milliseconds and never sleep. A token's raw value
 * comes out of issue; the saved state holds only digests, yet check must accept the same raw value
 * after a load.
 */
#include <atomic>
#include <gtest/gtest.h>
#include <set>
#include <thread>

#include "testing/cloud/TokenStore.h"

using namespace std::chrono_literals;
using localcloud::Token;
using localcloud::TokenStore;

namespace {

class TokenStoreTest : public ::testing::Test {
protected:
    // Declared before the store, whose clock function reads it, so it is built first and destroyed
    // last. It is atomic because the thread test reads it from four threads at once.
    std::atomic<int64_t> clock{1'700'000'000'000};
    TokenStore store{[this] { return clock.load(); }};
};

}  // namespace

TEST_F(TokenStoreTest, IssuedTokensAreRandomUrlSafeAndCarryTheirData) {
    Token t = store.issue("access", "dev1", 3, 60s, "s1,s2");
    EXPECT_EQ(t.value.size(), 43u);
    // The set has no plus, slash or equals sign, so a value can stand in a URL or a header without
    // escaping.
    EXPECT_EQ(t.value.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    EXPECT_EQ(t.expiresAtMs, clock + 60'000);
    std::optional<Token> back = store.check(t.value, "access");
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->value, t.value);
    EXPECT_EQ(back->subject, "dev1");
    EXPECT_EQ(back->level, 3);
    EXPECT_EQ(back->segments, "s1,s2");
    EXPECT_TRUE(store.check(t.value, "").has_value());  // any kind
    EXPECT_FALSE(store.check(t.value, "refresh").has_value());
    // An empty kind matches any kind, but an empty value matches no token.
    EXPECT_FALSE(store.check("", "access").has_value());
    std::set<std::string> values;
    // The arguments and the clock are the same each time, so the values can differ only through
    // randomness.
    for (int i = 0; i < 200; ++i) values.insert(store.issue("access", "x", 0, 1s).value);
    EXPECT_EQ(values.size(), 200u);
    EXPECT_THROW(store.issue("access", "x", 0, -1s), std::invalid_argument);
}

TEST_F(TokenStoreTest, ExpiryIsOnTheGivenClock) {
    Token t = store.issue("access", "d", 0, 10s);
    Token forever = store.issue("access", "d", 0, 0s);
    // A lifetime of zero means no expiry and is stored as 0, not as the current time. A negative
    // one is refused, as shown above.
    EXPECT_EQ(forever.expiresAtMs, 0);
    struct Step {
        int64_t advanceMs;
        // The advances add up to +0, +9999, +10000, +9999 and +100009999 ms. A ten-second token is
        // valid at 9999 and no longer at exactly 10000. Stepping back by 1 makes it valid again,
        // so a failed check must not delete the token.
        bool valid;
    } steps[] = {{0, true}, {9'999, true}, {1, false}, {-1, true}, {100'000'000, false}};
    for (const Step& s : steps) {
        clock += s.advanceMs;
        EXPECT_EQ(store.check(t.value, "access").has_value(), s.valid) << "at +" << clock - 1'700'000'000'000;
        EXPECT_TRUE(store.check(forever.value, "access").has_value());
    }
}

TEST_F(TokenStoreTest, RevokingOneOrEveryTokenOfASubject) {
    Token a1 = store.issue("access", "a", 0, 60s);
    Token a2 = store.issue("refresh", "a", 0, 60s);
    Token b = store.issue("access", "b", 0, 60s);
    // Only the subject's access tokens go; the empty kind below takes the rest.
    store.revokeSubject("a", "access");
    EXPECT_FALSE(store.check(a1.value, "").has_value());
    EXPECT_TRUE(store.check(a2.value, "").has_value());
    store.revokeSubject("a", "");
    EXPECT_FALSE(store.check(a2.value, "").has_value());
    store.revoke(b.value);
    EXPECT_FALSE(store.check(b.value, "").has_value());
    // Revoking an unknown value does nothing and doesn't throw. The size of 0 then shows that
    // revoked tokens are removed, not just marked.
    store.revoke("never-issued");
    EXPECT_EQ(store.size(), 0u);
}

TEST_F(TokenStoreTest, TheStateHoldsDigestsOnlyAndLoadsBack) {
    Token live = store.issue("access", "d", 1, 60s, "seg");
    Token expired = store.issue("access", "d", 0, 1s);
    // Now at +2000 ms, past the one-second token and well within the sixty-second one.
    clock += 2'000;
    nlohmann::json state = store.saveState();
    std::string text = state.dump();
    EXPECT_EQ(text.find(live.value), std::string::npos);
    ASSERT_EQ(state["tokens"].size(), 1u);  // the expired one is dropped

    TokenStore other([this] { return clock.load(); });
    uint64_t before = other.version();
    other.loadState(state);
    // Loading counts as a change of version. Only the difference matters, not the number.
    EXPECT_NE(other.version(), before);
    std::optional<Token> back = other.check(live.value, "access");
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->segments, "seg");
    EXPECT_EQ(back->expiresAtMs, live.expiresAtMs);
    EXPECT_FALSE(other.check(expired.value, "access").has_value());
}

TEST_F(TokenStoreTest, AStateOfAnotherShapeIsRefusedAndChangesNothing) {
    Token t = store.issue("access", "d", 0, 60s);
    // In turn: null, an array at the top, tokens that are no list, a digest of the wrong length,
    // an entry with fields absent, and a kind that is a number.
    nlohmann::json bad[] = {
        nullptr,
        nlohmann::json::array(),
        {{"tokens", 5}},
        {{"tokens", {{{"sha256", "short"}, {"kind", "a"}, {"subject", "s"}, {"level", 0}, {"segments", ""},
                      {"expiresAtMs", 0}}}}},
        {{"tokens", {{{"kind", "a"}}}}},
        {{"tokens", {{{"sha256", std::string(64, 'a')}, {"kind", 1}, {"subject", "s"}, {"level", 0},
                      {"segments", ""}, {"expiresAtMs", 0}}}}},
    };
    for (const auto& state : bad) {
        EXPECT_THROW(store.loadState(state), std::invalid_argument) << state.dump();
        // A load is all or nothing: the token issued before must outlive each refused state.
        EXPECT_TRUE(store.check(t.value, "access").has_value()) << state.dump();
    }
}

TEST_F(TokenStoreTest, ThreadsIssueAndCheckAtOnce) {
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            for (int k = 0; k < 300; ++k) {
                Token t = store.issue("access", "t" + std::to_string(i), 0, 60s);
                if (store.check(t.value, "access")) ++good;
                // Six saves per thread, at k = 0, 50 and so on up to 250, so that the store is
                // read as a whole while other threads add to it.
                if (k % 50 == 0) (void)store.saveState();
            }
        });
    for (auto& t : threads) t.join();
    // Four threads times 300 tokens. The threads only count, and the comparison waits until they
    // are joined.
    EXPECT_EQ(good.load(), 1200);
    EXPECT_EQ(store.size(), 1200u);
}
