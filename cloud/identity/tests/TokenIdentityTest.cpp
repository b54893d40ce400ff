/*
 * Exercises the token keeping and renewal of TokenIdentity through a subclass whose login stores
 * tokens made by a function of the test. Asking for a token goes through the base class, which
 * calls login() when the held token is missing or expired, and login() hands the new tokens back
 * through updateTokens(). The logins counter shows when a renewal really happened.
 */
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

#include "cloud/identity/TokenIdentity.h"
#include "engine/lang/MutexLock.h"
#include "engine/lang/Ptr.h"

namespace {

using qcs::Tokens;

// A level whose login stores whatever the test's function gives.
class ScriptedIdentity : public qcs::TokenIdentity {
public:
    explicit ScriptedIdentity(std::function<Tokens()> next) : m_next(std::move(next)) {}
    // The lock is held for the whole renewal. The counter goes up before m_next runs, so a login
    // that throws is counted too, and in that case updateTokens() is not reached and no new tokens
    // are stored.
    void login() override {
        RenewalLock lock(*this);
        ++logins;
        updateTokens(m_next());
    }
    std::string getServerAddress() override { return "http://127.0.0.1:1"; }
    std::string getClientId() override { return "app"; }
    std::string getDistributionChannel() override { return "c"; }
    bool isAvailable() override { return true; }

    std::atomic<int> logins{0};

private:
    std::function<Tokens()> m_next;
};

// An hour's lifetime keeps these tokens clear of expiry during a test. The refresh token is
// derived from the access token, so t1 goes with r-t1 and a mixed pair would show.
Tokens valid(const std::string& access, const std::string& segments = "") {
    return Tokens::withLifetime(access, "r-" + access, 3600, segments, Tokens::now());
}

TEST(TokenIdentityTest, RenewsOnlyWhenExpired) {
    int n = 0;
    lang::Ptr<ScriptedIdentity> identity(new ScriptedIdentity([&] { return valid("t" + std::to_string(++n)); }));
    EXPECT_FALSE(identity->isLoggedIn());
    EXPECT_EQ(identity->getAccessToken(0), "t1");
    EXPECT_EQ(identity->getAccessToken(1), "t1");
    EXPECT_EQ(identity->getRefreshToken(), "r-t1");
    EXPECT_EQ(identity->logins, 1);

    // Expired by time: the next call renews.
    identity->updateTokens(Tokens("old", "r-old", Tokens::now() + 600, ""));
    // Reading the current token does not renew, so the old one is still seen. The
    // getRefreshToken() call after it does renew, and getAccessToken() then finds t2 fresh, which
    // makes two logins in all.
    EXPECT_EQ(identity->getCurrentAccessToken(), "old");
    EXPECT_EQ(identity->getRefreshToken(), "r-t2");
    EXPECT_EQ(identity->getAccessToken(0), "t2");
    // No expiry: never renewed by time.
    identity->updateTokens(Tokens("kept", "r", 0, ""));
    EXPECT_EQ(identity->getAccessToken(0), "kept");
    EXPECT_EQ(identity->logins, 2);
}

TEST(TokenIdentityTest, ClearsKeepWhatTheyShould) {
    lang::Ptr<ScriptedIdentity> identity(new ScriptedIdentity([] { return valid("new"); }));
    identity->updateTokens(Tokens("a", "r", Tokens::now() + 7200, "3, 7"));
    // Drops the access token only; the refresh token and the segments stay.
    identity->clearAccessToken();
    Tokens tokens = identity->getTokens();
    EXPECT_EQ(tokens.accessToken, "");
    EXPECT_EQ(tokens.refreshToken, "r");
    EXPECT_EQ(tokens.segments, "3, 7");
    EXPECT_FALSE(identity->isLoggedIn());

    // An expiry of 5 is long past, yet reading through getTokens() does not renew, so the counter
    // is still 0 at the end.
    identity->updateTokens(Tokens("a", "r", 5, "1"));
    identity->clearRefreshToken();
    tokens = identity->getTokens();
    EXPECT_EQ(tokens.accessToken, "a");
    EXPECT_EQ(tokens.refreshToken, "");
    EXPECT_EQ(tokens.expiresAt, 5);

    identity->logout();
    tokens = identity->getTokens();
    EXPECT_EQ(tokens.accessToken + tokens.refreshToken + tokens.segments, "");
    EXPECT_EQ(tokens.expiresAt, 0);
    EXPECT_EQ(identity->logins, 0);
}

TEST(TokenIdentityTest, UpdatesWithoutSegmentsKeepTheKnownOnes) {
    lang::Ptr<ScriptedIdentity> identity(new ScriptedIdentity([] { return valid("x"); }));
    identity->updateTokens(Tokens("a", "r", 0, "3, 7"));
    // Empty segments mean that none were supplied, not that they should be erased. A later update
    // with "9" replaces the known ones.
    identity->updateTokens(Tokens("b", "r", 0, ""));
    EXPECT_EQ(identity->getSegments(), "3, 7");
    EXPECT_EQ(identity->getCurrentAccessToken(), "b");
    identity->updateTokens(Tokens("c", "r", 0, "9"));
    EXPECT_EQ(identity->getSegments(), "9");
}

TEST(TokenIdentityTest, AFailedLoginLeavesNoAccessTokenAndReachesTheCaller) {
    bool fail = true;
    lang::Ptr<ScriptedIdentity> identity(new ScriptedIdentity([&] {
        if (fail) throw std::runtime_error("down");
        return valid("t");
    }));
    // Expired by a second, so the next request for a token has to log in.
    identity->updateTokens(Tokens("stale", "r", Tokens::now() - 1, "5"));
    EXPECT_THROW(identity->getAccessToken(0), std::runtime_error);
    const Tokens tokens = identity->getTokens();
    // The stale access token is gone after the failed login, but the refresh token and segments
    // survive for another try.
    EXPECT_EQ(tokens.accessToken, "");
    EXPECT_EQ(tokens.refreshToken, "r");
    EXPECT_EQ(tokens.segments, "5");
    // The lambda captured this flag by reference, so the same identity now succeeds. The failed
    // attempt counts, hence two logins.
    fail = false;
    EXPECT_EQ(identity->getAccessToken(0), "t");
    EXPECT_EQ(identity->logins, 2);
}

}  // namespace
