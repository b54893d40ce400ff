/*
 * Routes Vungle's calls to the adapters. Availability, from Vungle or from the poll timer, goes to
 * the registered ones, while reports about a showing go to the one active adapter until that
 * showing ends.
 */
#include "cloud/ads/GlobalVungleDelegate.h"

#include "cloud/ads/VungleSdkAdapter.h"

namespace qcs::ads {

void GlobalVungleDelegate::removeDelegate(VungleSdkAdapter* adapter) {
    eraseDelegate(adapter);
    // Otherwise a later report would call an adapter that has been removed.
    if (m_activeDelegate == adapter) m_activeDelegate = nullptr;
    if (!hasDelegates()) stopTimer();
}

void GlobalVungleDelegate::setActiveDelegate(VungleSdkAdapter* adapter) {
    if (m_activeDelegate == nullptr) m_activeDelegate = adapter;
}

void GlobalVungleDelegate::clearActiveDelegate(VungleSdkAdapter* adapter) {
    if (m_activeDelegate == adapter) m_activeDelegate = nullptr;
}

void GlobalVungleDelegate::startTimer() {
    if (m_timer.isPending()) return;
    m_timer.start(POLL_SECONDS, [this] { timerCallback(); });
}

void GlobalVungleDelegate::stopTimer() {
    m_timer.cancel();
}

void GlobalVungleDelegate::timerCallback() {
    if (VungleNetwork::shared().isAdPlayable())
        onVungleCachedAdAvailable();
    else
        reportAdUnavailable();
}

void GlobalVungleDelegate::reportAdUnavailable() {
    forEach([](VungleSdkAdapter* a) { a->adUnavailable(); });
}

void GlobalVungleDelegate::onVungleCachedAdAvailable() {
    forEach([](VungleSdkAdapter* a) { a->cachedAdAvailable(); });
}

void GlobalVungleDelegate::onVungleWillShow() {
    if (m_activeDelegate) m_activeDelegate->willShow();
}

void GlobalVungleDelegate::onVungleWillClose(bool completed, bool productSheet) {
    // Copied and cleared before the call, so that the adapter may already claim the next showing
    // from inside it. With a product sheet the showing goes on, and the adapter stays active until
    // onVungleProductSheetWillClose().
    VungleSdkAdapter* active = m_activeDelegate;
    if (!productSheet) m_activeDelegate = nullptr;
    if (active) active->willClose(completed, productSheet);
}

void GlobalVungleDelegate::onVungleProductSheetWillClose() {
    VungleSdkAdapter* active = m_activeDelegate;
    m_activeDelegate = nullptr;
    if (active) active->productSheetWillClose();
}

}  // namespace qcs::ads
