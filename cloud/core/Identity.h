#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include "engine/lang/Object.h"

namespace qcs {

// Who a cloud call is made for: the server it goes to, the application's
// client id and the tokens it carries. Every operation may be called from
// any worker thread; an identity serialises its own token renewal.
class Identity : public lang::Object {
public:
    ~Identity() override = default;

    // Obtains new tokens from the identity service, synchronously; throws
    // qcs::CloudServiceException on failure.
    virtual void login() = 0;
    // The access token of `level` (the callers pass 0 or 1); logs in first
    // when the stored token is empty or about to expire.
    virtual std::string getAccessToken(int level) = 0;
    // The segments of the current tokens (the "Quilm-Sgs" header line).
    virtual std::string getSegments() = 0;
    // Forgets the access token, so that the next getAccessToken logs in.
    virtual void clearAccessToken() = 0;
    // Scheme and host of the cloud servers, without a trailing "/".
    virtual std::string getServerAddress() = 0;
    // The application's client id (the segment after "/apps/").
    virtual std::string getClientId() = 0;
    // The id of the signed-in account (its user profile's); "" for an
    // identity without an account, as the device identity. The storage
    // names its hash cache after it.
    virtual std::string getAccountId() { return std::string(); }
    // Whether the cloud offers the service of that name ("ads", ...) to this
    // identity. The device identity offers every one and the account
    // identity whatever its device identity offers; an identity of no
    // level offers none.
    virtual bool isServiceAvailable(const std::string& /*name*/) { return false; }

    // The authenticated client's back-off for a service that refuses even
    // fresh tokens (a 401 again after the new login): after two such calls
    // in a row, a 401 from that address brings no new login for a pause
    // that doubles each time (60 s up to an hour); an answer other than
    // 401 to a repeat ends it.
    bool mayLoginAgainFor(const std::string& address);
    void noteRepeatAnswer(const std::string& address, bool refusedAgain);

private:
    struct Refusals {
        int inARow = 0;
        std::chrono::steady_clock::time_point pauseUntil;
    };
    std::mutex m_refusalsMutex;
    std::map<std::string, Refusals> m_refusals;
};

}  // namespace qcs
