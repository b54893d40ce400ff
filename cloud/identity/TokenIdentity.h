#pragma once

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

// The base of the identity levels: the current tokens behind a recursive
// token mutex of the identity's own, renewed by logging in again when they
// have expired. Levels implement login() (locking tokenMutex() for the whole
// run and storing the result with updateTokens) and the client data.
//
// Every operation may be called from any thread. Renewal is serialised: a
// caller takes the mutex, tests the expiry and logs in only when the tokens
// are still expired, so however many workers find them expired at once, one
// login runs and the others use its tokens.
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
    // it to keep what they must.
    virtual void updateTokens(const Tokens& tokens);
    // Empties the refresh token only.
    virtual void clearRefreshToken();

    // A copy of the current tokens.
    Tokens getTokens();

    // The token state: the mutex and the tokens it guards.
    class IdentityImpl {
    public:
        lang::Mutex mutex;
        Tokens tokens;

        // The single writer of a whole token set, under the mutex: new
        // tokens without segments keep the segments known before.
        void updateTokens(const Tokens& update);
    };

protected:
    // Held by a level's login for its whole run (recursive).
    lang::Mutex& tokenMutex();

private:
    std::unique_ptr<IdentityImpl> m_impl;
};

}  // namespace qcs
