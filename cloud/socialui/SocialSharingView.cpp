/*
 * Forwards the public dialog class to its implementation, which keeps the implementation's header
 * out of the callers' code. A null manager is replaced by the shared one here, so the
 * implementation can hold a reference.
 */
#include "cloud/socialui/SocialSharingView.h"

#include "cloud/social/SocialServiceManager.h"
#include "cloud/socialui/SocialSharingViewImpl.h"

namespace social {

SocialSharingView::SocialSharingView(int32_t x, int32_t y, int32_t width, int32_t height, const SharingRequest& request,
                                     SocialServiceManager* manager)
    : m_impl(std::make_unique<SocialSharingViewImpl>(x, y, width, height, request,
                                                     manager ? *manager : *SocialServiceManager::sharedInstance())) {}

// Defined here because unique_ptr needs the complete implementation type to delete it.
SocialSharingView::~SocialSharingView() = default;

void SocialSharingView::setCallbacks(Started started, Completed completion) {
    m_impl->setCallbacks(std::move(started), std::move(completion));
}

}  // namespace social
