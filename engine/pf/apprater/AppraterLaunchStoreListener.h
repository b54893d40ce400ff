#pragma once

#include "engine/pf/StoreListener.h"

namespace apprater {

// The rating page's outcome to the launch-result callback: failed 1, shown 0.
class AppraterLaunchStoreListener : public pf::StoreListener {
public:
    void onStoreFailed() override;
    void onStoreShown() override;
    void onStoreClosed() override {}
};

}  // namespace apprater
