#pragma once

#include <cstdint>

namespace qcs::ads {

// How a network adapter reports. Hidden results: 0 closed without being
// completed, 2 completed, 4 not shown.
class AdsSdkInterfaceDelegate {
public:
    virtual void onAdReady(bool ready) = 0;
    virtual void onAdShown() = 0;
    virtual void onAdHidden(int32_t result) = 0;
    virtual void onClick() = 0;
    // Pixels.
    virtual void onAdSizeChanged(int32_t width, int32_t height) = 0;

protected:
    ~AdsSdkInterfaceDelegate() = default;
};

}  // namespace qcs::ads
