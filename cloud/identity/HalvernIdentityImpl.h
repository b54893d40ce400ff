#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "cloud/core/Configuration.h"
#include "cloud/identity/HalvernIdentity.h"
#include "cloud/identity/IdentityLevel2.h"
#include "cloud/identity/QuilmDeviceIdentity.h"
#include "cloud/identity/Tokens.h"

namespace social {
class HalvernSocialManager;
}

namespace util {
class JSON;
}

namespace qcs {

class IdentityLink;
class LoginInterface;
class SocialNetworkLoginProvider;

// The account implementation: an account-level identity whose login is the
// session login ("/session/1/apps/<client>/sessions" with the device
// credentials and the stored refresh token), with the asynchronous logins
// around it.
//
// Each login gets a context of its own (its callbacks and a flag), bound
// when it starts: the first outcome of that login is delivered, once, and
// nothing later (a failed renewal of another worker, a second failure
// report) reaches its callbacks. Workers hold the Impl by shared ownership.
//
// After a failed session login, renewals that other workers run within
// BACKOFF fail at once with the same failure instead of each waiting on
// the server in turn; a login the player starts always tries again.
//
// A social login (methods 2 to 5) goes through the social manager and the
// identity service's exchange; its tokens complete the login on a worker:
// the account profile is fetched with them and both are applied under the
// token mutex, so no renewal of the old session lands in between.
//
// A logout wins over a login under way: a login the player started (login,
// or the login interface's tokens) counts the logouts when it begins, and
// one that a logout followed stores nothing, posts neither LOGGED_IN nor
// LOGIN_FAILED and reports -1 "Logged out during the login". LOGGED_IN and
// LOGGED_OUT are posted under one lock, so a login that passed its check
// announces itself before the logout that then clears it.
//
// The login interface (main thread only) is owned here and reaches this
// identity only through a link that holds no count (link()), so the two
// form no cycle: the last release of the identity ends both. When that
// release comes on a worker (a login's, or a request of the interface's),
// the interface and the social login are handed to the main thread to end
// there.
class HalvernIdentity::Impl : public IdentityLevel2 {
public:
    static constexpr std::chrono::seconds BACKOFF{5};

    // socialManager is not owned and outlives the identity; null takes the
    // process's (social::HalvernSocialManager::getInstance).
    explicit Impl(const lang::Ptr<QuilmDeviceIdentity>& device, social::HalvernSocialManager* socialManager = nullptr);
    ~Impl() override;

    // Main thread: starts a login by method on a worker; returns at once.
    void login(int method, const SuccessCallback& onSuccess, const FailureCallback& onFailure);
    // Main thread: replaces an open login interface with a new one on the
    // view (LoginView); its tokens complete the login on a worker as a
    // social login's do.
    void loginWithUI(int view, const SuccessCallback& onSuccess, const FailureCallback& onFailure);
    // The session login, synchronous; throws CloudServiceException.
    void login() override;
    void logout() override;
    std::string getRefreshTokenKey() override;
    // Throws the login-required exception.
    void automaticLogin() override;

    // Main thread, when the game lets go of the identity: releases what
    // belongs to the main thread (the login interface and the social
    // login) at once, whoever holds the rest.
    void releaseMainThreadParts();

    // Reports a failure of the current login once, on the main thread.
    void callOnFailure(int code, const std::string& message);

    // What the login interface holds of this identity: no count.
    const std::shared_ptr<IdentityLink>& link() const { return m_link; }

    Configuration& getConfiguration() { return *m_configuration; }

private:
    struct LoginContext {
        SuccessCallback onSuccess;
        FailureCallback onFailure;
        // The logouts when the login began (logoutCount).
        uint64_t logouts = 0;
        // Set by the first outcome delivered.
        std::atomic<bool> reported{false};
        // A success was delivered, or the interface's cancel: the player's
        // close of the interface is told once, also after a failure.
        std::atomic<bool> succeeded{false};
        std::atomic<bool> cancelled{false};
    };

    std::shared_ptr<LoginContext> currentLogin();
    // A new current login with these callbacks.
    std::shared_ptr<LoginContext> beginLogin(const SuccessCallback& onSuccess, const FailureCallback& onFailure);
    // The first outcome of a login is posted to its callback; later ones
    // are dropped.
    static void reportSuccess(const std::shared_ptr<LoginContext>& context);
    static void reportFailure(const std::shared_ptr<LoginContext>& context, int code, const std::string& message);
    // Runs body on a detached worker holding this identity; a worker that
    // does not start fails the login with -1.
    void startWorker(const std::shared_ptr<LoginContext>& context, std::function<void()> body);
    // Worker: completes a social login with the exchange's tokens; a
    // failure reports 5 "Failed to login".
    void onSocialNetworkLoggedIn(const Tokens& tokens, const std::shared_ptr<LoginContext>& context);
    // Main thread, the login interface's callbacks: its tokens complete the
    // login on a worker (a failure reports the fetch's code and "Unable to
    // fetch user profile"); its cancel reports 1 "User cancelled login".
    void onLoginInterfaceSucceeded(const Tokens& tokens, const std::shared_ptr<LoginContext>& context);
    static void onLoginInterfaceCancelled(const std::shared_ptr<LoginContext>& context);
    // Worker: completes a login whose tokens came from elsewhere (the social
    // exchange, the login interface), begun when there had been logoutsSeen
    // logouts. A failure posts LOGIN_FAILED with its code and reports
    // failureCode and failureMessage; failureCode 0 reports the exception's
    // own code. A logout since it began: the overtaken report only.
    void completeLogin(const Tokens& tokens, const std::shared_ptr<LoginContext>& context, uint64_t logoutsSeen,
                       int failureCode, const std::string& failureMessage);
    // The session login, begun when there had been logoutsSeen logouts; with
    // force the back-off does not apply. A context is reported its success
    // together with LOGGED_IN.
    void sessionLogin(bool force, uint64_t logoutsSeen, const std::shared_ptr<LoginContext>& context = nullptr);
    // Under the renewal lock, once the login stored everything: throws the
    // overtaken failure when a logout came since it began, else posts
    // LOGGED_IN (with postLoggedIn) and reports context's success, under the
    // lock the logout posts LOGGED_OUT under.
    void announceLogin(const std::shared_ptr<LoginContext>& context, bool postLoggedIn);
    void clearBackoff();
    void loginRequest(const std::shared_ptr<LoginContext>& context);
    // The 200 answer: read whole, then tokens, profile and its cached text
    // applied together. Throws CloudServiceException with code -1.
    void applySession(const std::string& body);

    const lang::Ptr<QuilmDeviceIdentity> m_device;
    social::HalvernSocialManager* const m_socialManager;
    std::unique_ptr<Configuration> m_configuration;
    // Made on the first social login; main thread only.
    std::unique_ptr<SocialNetworkLoginProvider> m_socialLoginProvider;
    // Expires when the identity goes: a call the interface posted finds it
    // and does nothing.
    std::shared_ptr<char> m_alive = std::make_shared<char>();
    // Cleared first in the destructor.
    const std::shared_ptr<IdentityLink> m_link;
    // The open login interface; main thread only. Last, so that it goes
    // first.
    std::unique_ptr<LoginInterface> m_loginUI;

    std::mutex m_loginMutex;
    std::shared_ptr<LoginContext> m_login;

    // Under the renewal lock.
    bool m_sessionWithoutRefreshToken = false;
    // LOGGED_IN after a login's overtaken check, and LOGGED_OUT, are posted
    // under it: a short hold, never across a request.
    std::mutex m_announceMutex;
    // The back-off: short holds, so a logout never waits on a login.
    std::mutex m_backoffMutex;
    bool m_failed = false;
    std::chrono::steady_clock::time_point m_failedAt;
    int m_failureCode = 0;
    std::string m_failureMessage;
};

}  // namespace qcs
