/*
 * Puts the dialog's controller into the key window and turns its notices into the caller's two
 * callbacks. The constructor already shows the dialog, so setCallbacks should follow at once: a
 * notice that finds its callback empty is dropped, not kept for later.
 */
#include "cloud/socialui/SocialSharingViewImpl.h"

#include "cloud/loginui/KeyWindow.h"
#include "cloud/social/SocialService.h"
#include "engine/pf/DevicePlatform.h"

namespace social {

SocialSharingViewImpl::SocialSharingViewImpl(int32_t x, int32_t y, int32_t width, int32_t height,
                                             const SharingRequest& request, SocialServiceManager& manager)
    : m_manager(manager) {
    float scale = pf::DevicePlatform::get()->getScreenScale();
    // Written as a negation so that NaN also becomes 1, like zero and negative scales. At scale 2,
    // a width of 960 pixels gives 480 points.
    if (!(scale > 0)) scale = 1;
    const qcs::ui::Rect frame{float(x) / scale, float(y) / scale, float(width) / scale, float(height) / scale};
    m_controller = SharingViewController::create(frame, request, manager);
    m_controller->setDelegate(this);
    // Without a key window the controller exists but its view is never shown.
    if (std::shared_ptr<qcs::ui::Window> window = qcs::ui::KeyWindow::get()) {
        window->addSubview(m_controller->sharingView());
        m_controller->animateViewWillAppear();
    }
}

SocialSharingViewImpl::~SocialSharingViewImpl() {
    m_controller->sharingView()->removeFromSuperview();
    // The controller is shared and may outlive this object, so it must not keep the pointer.
    m_controller->setDelegate(nullptr);
}

void SocialSharingViewImpl::setCallbacks(Started started, Completed completion) {
    m_startedCallback = std::move(started);
    m_completionCallback = std::move(completion);
}

void SocialSharingViewImpl::onClose() {
    if (!m_completionCallback) return;
    std::vector<SharingResponse> responses;
    for (const std::string& name : m_manager.serviceNames()) {
        SharingResponse r;
        r.result = 0;
        r.service = serviceFromName(name);
        r.socialNetworkReturnCode = -32767;
        responses.push_back(r);
    }
    // The callback may delete the dialog, and this with it.
    Completed callback = m_completionCallback;
    callback(responses);
}

void SocialSharingViewImpl::onStartSharing() {
    if (!m_startedCallback) return;
    // Called through a copy, as in onClose, because assigning or destroying the member during the
    // call would destroy the running function.
    Started callback = m_startedCallback;
    callback();
}

void SocialSharingViewImpl::onShare(const std::vector<SharingResponse>& responses) {
    if (!m_completionCallback) return;
    Completed callback = m_completionCallback;
    callback(responses);
}

}  // namespace social
