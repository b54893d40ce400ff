/*
 * Runs the sharing dialog from its slide-in to the owner's last notice, as delegate of the view it
 * creates. Closing slides the dialog out and then reports onClose. Sharing slides it out while the
 * posts are under way, reports onStartSharing when the slide ends, and then has finishSharing show
 * a banner and report onShare. Responses that come before the slide ends are held, so the owner
 * gets the two notices in that order.
 */
#include "cloud/socialui/SharingViewController.h"

#include "cloud/loginui/KeyWindow.h"
#include "cloud/social/SocialLog.h"
#include "cloud/social/SocialServiceUtils.h"

namespace social {

namespace {
// One flag for all controllers, set when sharing starts and cleared in finishSharing.
bool g_networkActivity = false;
}

// The controller must be owned by a shared_ptr, because its callbacks rely on weak_from_this.
std::shared_ptr<SharingViewController> SharingViewController::create(const qcs::ui::Rect& frame,
                                                                      const SharingRequest& request,
                                                                      SocialServiceManager& manager) {
    return std::shared_ptr<SharingViewController>(new SharingViewController(frame, request, manager));
}

SharingViewController::SharingViewController(const qcs::ui::Rect& frame, const SharingRequest& request,
                                             SocialServiceManager& manager)
    : m_frame(frame), m_sharingRequest(request), m_manager(manager) {
    m_sharingView =
        std::make_shared<SharingView>(frame, SocialServiceUtils::convertSharingRequest(m_sharingRequest), manager);
    m_sharingView->setDelegate(this);
}

SharingViewController::~SharingViewController() {
    SOCIAL_LOG("Social", lang::log::LEVEL_DEBUG, "SharingViewController - dealloc");
    // The view may be held elsewhere and outlive the controller, and it keeps only a plain pointer
    // to its delegate.
    m_sharingView->setDelegate(nullptr);
}

bool SharingViewController::isNetworkActivityShown() { return g_networkActivity; }

void SharingViewController::animateViewWillAppear() {
    std::shared_ptr<qcs::ui::Window> window = qcs::ui::KeyWindow::get();
    if (!window) return;
    qcs::ui::View& content = m_sharingView->sharingContentView();
    // The resting frame is read before the content moves, as it is the target of the slide. In a
    // view 600 high the content starts at y = 600, just below the lower edge, and rises to its old
    // place.
    const qcs::ui::Rect rest = content.frame();
    content.setFrame({rest.x, m_sharingView->frame().height, rest.width, rest.height});
    m_sharingView->dimView().setAlpha(0);
    window->tweens().animate(content.shared_from_this(), SLIDE_SECONDS, {rest, std::nullopt});
    window->tweens().animate(m_sharingView->dimView().shared_from_this(), SLIDE_SECONDS, {std::nullopt, 1.0f});
}

// Runs the completion at once when there is no key window, otherwise when the slide ends, finished
// or not. Of the two animations only the content's carries it, so it runs once.
void SharingViewController::dismissSharingView(std::function<void()> completion) {
    std::shared_ptr<qcs::ui::Window> window = qcs::ui::KeyWindow::get();
    if (!window) {
        if (completion) completion();
        return;
    }
    qcs::ui::View& content = m_sharingView->sharingContentView();
    const qcs::ui::Rect f = content.frame();
    // Sliding out, the dialog takes no more touches.
    m_sharingView->setUserInteractionEnabled(false);
    window->tweens().animate(m_sharingView->dimView().shared_from_this(), SLIDE_SECONDS, {std::nullopt, 0.0f});
    window->tweens().animate(content.shared_from_this(), SLIDE_SECONDS,
                             {qcs::ui::Rect{f.x, m_sharingView->frame().height, f.width, f.height}, std::nullopt},
                             [completion = std::move(completion)](bool) {
                                 if (completion) completion();
                             });
}

void SharingViewController::sharingViewDidClose(SharingView&) {
    // A weak reference, so that a running slide does not keep the controller alive after its owner
    // lets it go.
    std::weak_ptr<SharingViewController> weak = weak_from_this();
    dismissSharingView([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->m_sharingView->removeFromSuperview();
        if (self->m_delegate) self->m_delegate->onClose();
    });
}

void SharingViewController::sharingViewStartSharing(SharingView&) {
    g_networkActivity = true;
    // Must be set before the dismissal: without a key window the completion runs inside that call
    // and clears the flag, and setting it afterwards would hold the responses for good.
    m_startPending = true;
    std::weak_ptr<SharingViewController> weak = weak_from_this();
    dismissSharingView([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->m_sharingView->removeFromSuperview();
        // Cleared before the notice, so that responses arriving from now on go straight to
        // finishSharing.
        self->m_startPending = false;
        if (self->m_delegate) self->m_delegate->onStartSharing();
        // The owner may have let this go in its notice.
        self.reset();
        // With the callback's own reference dropped, this lock succeeds only if somebody else
        // still holds the controller.
        self = weak.lock();
        if (!self || !self->m_heldResponses) return;
        // The responses are moved out and the member emptied first, so they are delivered once.
        std::vector<SocialServiceResponse> held = std::move(*self->m_heldResponses);
        self->m_heldResponses.reset();
        self->finishSharing(held);
    });
}

void SharingViewController::sharingViewDidShare(SharingView&, const std::vector<SocialServiceResponse>& responses) {
    // The posts can be answered while the dialog is still sliding out; the completion above then
    // delivers the copy kept here.
    if (m_startPending) {
        m_heldResponses = responses;
        return;
    }
    finishSharing(responses);
}

void SharingViewController::finishSharing(const std::vector<SocialServiceResponse>& responses) {
    g_networkActivity = false;
    // One record for each response at the same index, failed ones included.
    std::vector<SharingResponse> records(responses.size());
    std::vector<std::string> failed;
    for (size_t i = 0; i < responses.size(); ++i) {
        const SocialServiceResponse& r = responses[i];
        // A duplicate post is not named as a failure in the banner, but its record still goes to
        // the owner.
        if (r.error && r.error->code != DUPLICATE_POST)
            if (std::shared_ptr<BaseSocialService> service = m_manager.socialServiceForName(r.serviceName))
                failed.push_back(service->displayName());
        SocialServiceUtils::convertSocialServiceResponse(r, &records[i]);
        // get_if yields null when the response holds another kind of result, and the converter is
        // called with that null.
        SocialServiceUtils::convertSocialSharingResult(std::get_if<SocialSharingResult>(&r.result), &records[i]);
    }
    if (!failed.empty())
        showErrorView(failed);
    else
        showConfirmationView();
    // Last: the owner may let this controller go.
    if (m_delegate) m_delegate->onShare(records);
}

void SharingViewController::showConfirmationView() {
    // Color takes channels from 0 to 1, so the byte values are divided by 255; argbColor turns
    // them back into bytes.
    SharingBannerView::showWithWidth(m_frame.width, "Sharing was successful!",
                                     {54 / 255.0f, 105 / 255.0f, 29 / 255.0f, 1}, CONFIRMATION_SECONDS);
}

// Commas separate all but the last name, which follows "and": one name gives "A", two give "A and
// B", three give "A, B and C". An empty list gives an empty text.
std::string SharingViewController::joinNames(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i == 0)
            text = names[i];
        else if (i + 1 < names.size())
            text += ", " + names[i];
        else
            text += " and " + names[i];
    }
    return text;
}

void SharingViewController::showErrorView(const std::vector<std::string>& names) {
    if (names.empty()) return;
    SharingBannerView::showWithWidth(
        m_frame.width, "Sorry, there was an error while sharing the video to " + joinNames(names) + ". Please try again!",
        {188 / 255.0f, 0, 0, 1}, ERROR_SECONDS);
}

}  // namespace social
