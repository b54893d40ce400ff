#pragma once

#include <vector>

#include "cloud/social/SharingResponse.h"

namespace social {

// What the sharing dialog's controller tells its owner.
class SharingViewControllerDelegate {
public:
    virtual ~SharingViewControllerDelegate() = default;
    virtual void onClose() = 0;
    virtual void onStartSharing() = 0;
    virtual void onShare(const std::vector<SharingResponse>& responses) = 0;
};

}  // namespace social
