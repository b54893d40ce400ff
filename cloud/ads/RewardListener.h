#pragma once

#include <cstdint>
#include <string>

namespace qcs::ads {

// Hears how rewarded ads end. Main thread.
class RewardListener {
public:
    enum Result {
        NOT_COMPLETED = 0,   // progress below 96 per cent
        COMPLETED = 2,       // progress of 96 per cent or more; or a held-back impression went out
        CONFIRMED = 3,       // the tracking request confirming it succeeded (voucher id, may be "")
        NOT_CONFIRMED = 4,   // that request failed
    };

    virtual void onRewardResult(const std::string& placement, int32_t result, const std::string& voucherId) = 0;

protected:
    ~RewardListener() = default;
};

}  // namespace qcs::ads
