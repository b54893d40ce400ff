#pragma once

#include <string>

#include "cloud/ads/AdsSdkInterfaceDelegate.h"

namespace qcs::ads {

// One outside ad network behind the network SDK view. Main thread.
class AdsSdkInterface {
public:
    virtual ~AdsSdkInterface() = default;
    // Null detaches the adapter (from its network's fan-out too).
    virtual void setDelegate(AdsSdkInterfaceDelegate* delegate) = 0;
    // The network's configuration, a JSON text.
    virtual void load(const std::string& config) = 0;
    virtual void present() = 0;
    virtual void dismiss() = 0;
};

}  // namespace qcs::ads
