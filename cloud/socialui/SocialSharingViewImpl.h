#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "cloud/social/SharingRequest.h"
#include "cloud/social/SharingResponse.h"
#include "cloud/social/SocialServiceManager.h"
#include "cloud/socialui/SharingViewController.h"

namespace social {

// The sharing dialog behind SocialSharingView: shows it at once in the key
// window and passes its notices to the caller's callbacks.
class SocialSharingViewImpl : public SharingViewControllerDelegate {
public:
    using Started = std::function<void()>;
    using Completed = std::function<void(const std::vector<SharingResponse>& responses)>;

    // A rectangle in pixels, made points by the screen's scale.
    SocialSharingViewImpl(int32_t x, int32_t y, int32_t width, int32_t height, const SharingRequest& request,
                          SocialServiceManager& manager);
    ~SocialSharingViewImpl() override;

    void setCallbacks(Started started, Completed completion);
    void onClose() override;
    void onStartSharing() override;
    void onShare(const std::vector<SharingResponse>& responses) override;

    SharingViewController& controller() const { return *m_controller; }

private:
    SocialServiceManager& m_manager;
    std::shared_ptr<SharingViewController> m_controller;
    Started m_startedCallback;
    Completed m_completionCallback;
};

}  // namespace social
