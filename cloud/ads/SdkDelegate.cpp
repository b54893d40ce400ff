#include "cloud/ads/SdkDelegate.h"

#include <vector>

#include "cloud/ads/UnityAdsSdk.h"

namespace qcs::ads {

namespace {

std::unique_ptr<SdkDelegate>& instance() {
    static std::unique_ptr<SdkDelegate> shared;
    return shared;
}

}  // namespace

SdkDelegate* SdkDelegate::shared() {
    return instance().get();
}

SdkDelegate& SdkDelegate::create() {
    if (!instance()) instance() = std::make_unique<SdkDelegate>();
    return *instance();
}

void SdkDelegate::resetShared() {
    instance().reset();
}

void SdkDelegate::removeDelegate(UnityAdsSdk* adapter) {
    m_delegates.erase(adapter);
    if (m_currentDelegate == adapter) m_currentDelegate = nullptr;
}

template <class F>
void SdkDelegate::forEach(F&& f) {
    const std::vector<UnityAdsSdk*> snapshot(m_delegates.begin(), m_delegates.end());
    for (UnityAdsSdk* adapter : snapshot)
        if (m_delegates.count(adapter)) f(adapter);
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
    if (!UnityAdsNetwork::shared().canShow()) onUnityAdsFetchFailed();
    m_currentDelegate = nullptr;
}

}  // namespace qcs::ads
