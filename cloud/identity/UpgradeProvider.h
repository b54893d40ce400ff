#pragma once

#include <memory>

#include "cloud/identity/Tokens.h"

namespace qcs {

class Identity;

// Turns the account behind an identity into a stronger kind of account,
// keeping it. Blocking; failures leave as qcs::CloudServiceException.
class UpgradeProvider {
public:
    virtual std::unique_ptr<Tokens> upgrade(Identity* identity) = 0;

protected:
    ~UpgradeProvider() = default;
};

}  // namespace qcs
