#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cloud/core/Identity.h"
#include "cloud/identity/Tokens.h"
#include "engine/lang/Mutex.h"

namespace qcs {

// The token level a caller asks getAccessToken for.
enum IdentityLevel : int {
    // The identity's own token, no fall-back.
    IDENTITY_LEVEL_OWN = 0,
    // An account identity that needs an interactive login may answer with
    // its device identity's token instead.
    IDENTITY_LEVEL_DEVICE_FALLBACK = 1,
};

// The base of the identity levels: the current tokens, renewed by logging in
// again when they have expired. Levels implement login() (holding a
// RenewalLock for the whole run and storing the result with updateTokens)
// and the client data.
//
// Two locks: the tokens' own, held only for a copy or an assignment, and the
// renewal lock (recursive), held across a login's requests. Every operation
// may be called from any thread; only getAccessToken and getRefreshToken on
// expired tokens, and login itself, take the renewal lock, so isLoggedIn,
// logout and the getCurrent... readers never wait on the network. Renewal is
// serialised: a caller takes the renewal lock, tests the expiry again and
// logs in only when the tokens are still expired, so however many workers
// find them expired at once, one login runs and the others use its tokens.
//
// A logout during a login wins: the tokens that login stores afterwards are
// refused (updateTokens throws), so a player who logged out stays so.
class TokenIdentity : public Identity {
public:
    TokenIdentity();
    ~TokenIdentity() override;
    TokenIdentity(const TokenIdentity&) = delete;
    TokenIdentity& operator=(const TokenIdentity&) = delete;

    // Clears all tokens (three empty strings, no expiry).
    virtual void logout();
    // An access token is held; the expiry is not looked at.
    virtual bool isLoggedIn();
    // The access token, after a login when the tokens have expired. A failed
    // login reaches the caller and leaves the access token empty. The level
    // is not looked at here.
    std::string getAccessToken(int level) override;
    // The refresh token, after a login when the tokens have expired.
    virtual std::string getRefreshToken();
    // Never renews.
    std::string getSegments() override;
    virtual std::string getCurrentAccessToken();
    virtual std::string getCurrentRefreshToken();
    // Empties the access token only: refresh token, segments and expiry stay.
    void clearAccessToken() override;
    virtual std::string getDistributionChannel() = 0;
    virtual bool isAvailable() = 0;
    // Replaces the tokens (IdentityImpl::updateTokens); levels may override
    // it to keep what they must. Within a login that a logout overtook it
    // stores nothing and throws CloudServiceException (-1).
    virtual void updateTokens(const Tokens& tokens);
    // Empties the refresh token only.
    virtual void clearRefreshToken();

    // A copy of the current tokens.
    Tokens getTokens();
    // How many logouts there have been: a login taking this when it begins
    // is overtaken by any logout after (RenewalLock).
    uint64_t logoutCount();

    // The token state: the mutex and the tokens it guards.
    class IdentityImpl {
    public:
        lang::Mutex mutex;
        Tokens tokens;
        // Under mutex: logouts so far, and the count when the outermost
        // renewal now running began (renewals > 0).
        uint64_t logouts = 0;
        uint64_t renewalStart = 0;
        int renewals = 0;
        // Held across a login's requests; never taken by isLoggedIn or logout.
        lang::Mutex renewalMutex;

        // The single writer of a whole token set, under the mutex: new
        // tokens without segments keep the segments known before. False,
        // and nothing stored, when a logout overtook the running renewal.
        bool updateTokens(const Tokens& update);
        bool overtaken() const { return renewals > 0 && logouts != renewalStart; }
    };

    // Held by a level's login for its whole run (recursive on one thread).
    class RenewalLock {
    public:
        explicit RenewalLock(TokenIdentity& identity);
        // A login that began before it took the lock (one the player started
        // on the main thread, whose worker waited here): a logout since
        // logoutsSeen (logoutCount then) overtakes it too. Only the
        // outermost lock of a thread sets where its renewal began.
        RenewalLock(TokenIdentity& identity, uint64_t logoutsSeen);
        ~RenewalLock();
        RenewalLock(const RenewalLock&) = delete;
        RenewalLock& operator=(const RenewalLock&) = delete;

    private:
        IdentityImpl& m_impl;
    };

protected:
    // A logout happened since the running renewal began: what it fetched
    // belongs to no one any more.
    bool renewalOvertaken();

private:
    std::unique_ptr<IdentityImpl> m_impl;
};

}  // namespace qcs
