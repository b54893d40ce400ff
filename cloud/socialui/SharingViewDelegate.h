#pragma once

#include <vector>

#include "cloud/social/SocialServiceResponse.h"

namespace social {

class SharingView;

// What the sharing card tells its owner.
class SharingViewDelegate {
public:
    virtual ~SharingViewDelegate() = default;
    // The close button.
    virtual void sharingViewDidClose(SharingView& view) = 0;
    // The share button, before the post is sent.
    virtual void sharingViewStartSharing(SharingView& view) = 0;
    // Every selected service answered: one response each.
    virtual void sharingViewDidShare(SharingView& view, const std::vector<SocialServiceResponse>& responses) = 0;
};

}  // namespace social
