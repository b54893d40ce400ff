#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "cloud/core/Configuration.h"
#include "cloud/identity/HalvernIdentity.h"
#include "cloud/identity/IdentityLevel2.h"
#include "cloud/identity/QuilmDeviceIdentity.h"

namespace util {
class JSON;
}

namespace qcs {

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
class HalvernIdentity::Impl : public IdentityLevel2 {
public:
    static constexpr std::chrono::seconds BACKOFF{5};

    Impl(const lang::Ptr<QuilmDeviceIdentity>& device);
    ~Impl() override;

    // Main thread: starts a login by method on a worker; returns at once.
    void login(int method, const SuccessCallback& onSuccess, const FailureCallback& onFailure);
    // The session login, synchronous; throws CloudServiceException.
    void login() override;
    void logout() override;
    std::string getRefreshTokenKey() override;
    // Throws the login-required exception.
    void automaticLogin() override;

    // Reports a failure of the current login once, on the main thread.
    void callOnFailure(int code, const std::string& message);

    Configuration& getConfiguration() { return *m_configuration; }

private:
    struct LoginContext {
        SuccessCallback onSuccess;
        FailureCallback onFailure;
        // Set by the first outcome delivered.
        std::atomic<bool> reported{false};
    };

    std::shared_ptr<LoginContext> currentLogin();
    // The session login; with force the back-off does not apply.
    void sessionLogin(bool force);
    void loginRequest(const std::shared_ptr<LoginContext>& context);
    // The 200 answer: read whole, then tokens, profile and its cached text
    // applied together. Throws CloudServiceException with code -1.
    void applySession(const std::string& body);

    const lang::Ptr<QuilmDeviceIdentity> m_device;
    std::unique_ptr<Configuration> m_configuration;

    std::mutex m_loginMutex;
    std::shared_ptr<LoginContext> m_login;

    // Under the token mutex.
    bool m_sessionWithoutRefreshToken = false;
    bool m_failed = false;
    std::chrono::steady_clock::time_point m_failedAt;
    int m_failureCode = 0;
    std::string m_failureMessage;
};

}  // namespace qcs
