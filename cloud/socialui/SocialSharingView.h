#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "cloud/social/SharingRequest.h"
#include "cloud/social/SharingResponse.h"

namespace social {

class SocialServiceManager;
class SocialSharingViewImpl;

// The sharing dialog for callers (the video channel): made with a
// rectangle in pixels and the item to share, it shows at once, sliding in
// over a dimmed background, in ui::KeyWindow. The player edits the text,
// logs networks in or out and shares or closes. The started callback hears
// when the post goes out; the completion callback gets one response per
// selected network after a share, or one of result 0 per registered
// network after a close. Deleting the view takes the dialog away without
// any callback. Main thread only.
class SocialSharingView {
public:
    using Started = std::function<void()>;
    using Completed = std::function<void(const std::vector<SharingResponse>& responses)>;

    // manager: null for SocialServiceManager::sharedInstance().
    SocialSharingView(int32_t x, int32_t y, int32_t width, int32_t height, const SharingRequest& request,
                      SocialServiceManager* manager = nullptr);
    virtual ~SocialSharingView();
    SocialSharingView(const SocialSharingView&) = delete;
    SocialSharingView& operator=(const SocialSharingView&) = delete;

    // Replaces both; an empty one switches its notice off.
    void setCallbacks(Started started, Completed completion);

    SocialSharingViewImpl& impl() const { return *m_impl; }

private:
    std::unique_ptr<SocialSharingViewImpl> m_impl;
};

}  // namespace social
