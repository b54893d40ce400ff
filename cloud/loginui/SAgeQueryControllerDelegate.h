#pragma once

#include <cstdint>
#include <string>

namespace qcs {

// What the age gate's screen tells when it ends.
class SAgeQueryControllerDelegate {
public:
    virtual ~SAgeQueryControllerDelegate() = default;
    // age in full years; dateOfBirth "YYYY-MM-DD"; gender 0 none, 1 male,
    // 2 female (always 0 below 13).
    virtual void onCompletedWithAge(int32_t age, const std::string& dateOfBirth, int32_t gender) = 0;
    virtual void onCancelled() = 0;
};

}  // namespace qcs
