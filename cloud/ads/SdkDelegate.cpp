/*
 * Routes the network's reports to the adapters: fetch results fan out through forEach, while a
 * showing's reports go to m_currentDelegate, which the presenting adapter sets and which is
 * cleared once its ad is gone.
 */
#include "cloud/ads/SdkDelegate.h"

#include "cloud/ads/UnityAdsSdk.h"

namespace qcs::ads {

void SdkDelegate::removeDelegate(UnityAdsSdk* adapter) {
    eraseDelegate(adapter);
    // Otherwise a later report of the showing would go to an adapter that has left.
    if (m_currentDelegate == adapter) m_currentDelegate = nullptr;
}

void SdkDelegate::onUnityAdsFetchCompleted() {
    forEach([](UnityAdsSdk* a) { a->onFetchCompleted(); });
}

void SdkDelegate::onUnityAdsFetchFailed() {
    UnityAdsSdk* current = m_currentDelegate;
    forEach([current](UnityAdsSdk* a) {
        if (a != current) a->onFetchFailed();
    });
}

void SdkDelegate::onUnityAdsVideoCompleted(bool skipped) {
    if (m_currentDelegate) m_currentDelegate->onVideoCompleted(skipped);
}

void SdkDelegate::onUnityAdsWillShow() {
    if (m_currentDelegate) m_currentDelegate->onWillShow();
}

void SdkDelegate::onUnityAdsWillHide() {
    if (m_currentDelegate) m_currentDelegate->onWillHide();
}

void SdkDelegate::onUnityAdsDidHide() {
    // Runs while m_currentDelegate is still set, so the adapter whose ad just closed is skipped
    // and only the others hear that no ad is left.
    if (!UnityAdsNetwork::shared().canShow()) onUnityAdsFetchFailed();
    m_currentDelegate = nullptr;
}

}  // namespace qcs::ads
