#pragma once

#include <memory>

#include "cloud/identity/Tokens.h"

namespace qcs {

class Identity;

// One way of proving who the player is, turned into fresh tokens by one
// request to the identity service. Blocking: called on a worker thread.
// Failures leave as qcs::CloudServiceException.
class LoginProvider {
public:
    // Logs in to an existing account; the identity's own token (level 0)
    // authenticates the request. The tokens are the caller's.
    virtual std::unique_ptr<Tokens> login(Identity* identity) = 0;

protected:
    // Providers are used and destroyed as their concrete class.
    ~LoginProvider() = default;
};

}  // namespace qcs
