#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud/loginui/UIRect.h"
#include "cloud/social/SharingRequest.h"
#include "cloud/social/SocialServiceManager.h"
#include "cloud/socialui/SharingBannerView.h"
#include "cloud/socialui/SharingView.h"
#include "cloud/socialui/SharingViewControllerDelegate.h"

namespace social {

// Owns the sharing dialog's view: slides it in and out, turns its events
// into the owner's notices (after the slide-out), converts the networks'
// answers into responses and shows the banner with the outcome. The slides
// run on the key window's frame clock. Main thread only.
class SharingViewController : public SharingViewDelegate,
                              public std::enable_shared_from_this<SharingViewController> {
public:
    static constexpr float SLIDE_SECONDS = 0.3f;
    static constexpr float CONFIRMATION_SECONDS = 1.5f;
    static constexpr float ERROR_SECONDS = 4;
    // The code of a post the network already has: not a failure to the player.
    static constexpr int DUPLICATE_POST = 2006;

    // The manager must outlive the controller.
    static std::shared_ptr<SharingViewController> create(const qcs::ui::Rect& frame, const SharingRequest& request,
                                                         SocialServiceManager& manager);
    ~SharingViewController() override;

    void setDelegate(SharingViewControllerDelegate* delegate) { m_delegate = delegate; }
    const qcs::ui::Rect& frame() const { return m_frame; }
    const SharingRequest& sharingRequest() const { return m_sharingRequest; }
    const std::shared_ptr<SharingView>& sharingView() const { return m_sharingView; }

    void animateViewWillAppear();
    void dismissSharingView(std::function<void()> completion);

    void sharingViewDidClose(SharingView& view) override;
    void sharingViewStartSharing(SharingView& view) override;
    void sharingViewDidShare(SharingView& view, const std::vector<SocialServiceResponse>& responses) override;

    void showConfirmationView();
    void showErrorView(const std::vector<std::string>& names);
    // "A", "A and B", "A, B and C".
    static std::string joinNames(const std::vector<std::string>& names);

    // Whether a post is being sent (the platform's network activity sign).
    static bool isNetworkActivityShown();

private:
    void finishSharing(const std::vector<SocialServiceResponse>& responses);

    SharingViewController(const qcs::ui::Rect& frame, const SharingRequest& request, SocialServiceManager& manager);

    qcs::ui::Rect m_frame;
    SharingRequest m_sharingRequest;
    SocialServiceManager& m_manager;
    std::shared_ptr<SharingView> m_sharingView;
    SharingViewControllerDelegate* m_delegate = nullptr;
    // Answers that came while the dialog was still sliding out wait for the
    // start notice, so that the owner always hears of the start first.
    bool m_startPending = false;
    std::optional<std::vector<SocialServiceResponse>> m_heldResponses;
};

}  // namespace social
