/*
 * Loads and shows one zone's ad through the shared network and reports the outcome to m_delegate.
 * The first load with a complete config creates the shared SdkDelegate and starts the network with
 * it; later loads only join that fan-out. The answer to a load comes at once, from a fetch report
 * or from the timer. present makes this adapter the current one, so that the showing's reports
 * come back to it.
 */
#include "cloud/ads/UnityAdsSdk.h"

#include "cloud/ads/AdNetworkConfig.h"
#include "cloud/ads/SdkDelegate.h"
#include "cloud/ads/UnityAdsNetwork.h"

namespace qcs::ads {

namespace {
const char* const TAG = "Ads/UnityAds";
}

UnityAdsSdk::~UnityAdsSdk() {
    // The fan-out keeps raw pointers, so an adapter must leave it before it dies.
    if (SdkDelegate* fanOut = SdkDelegate::shared()) fanOut->removeDelegate(this);
}

void UnityAdsSdk::setDelegate(AdsSdkInterfaceDelegate* delegate) {
    m_delegate = delegate;
    if (delegate == nullptr)
        if (SdkDelegate* fanOut = SdkDelegate::shared()) fanOut->removeDelegate(this);
}

void UnityAdsSdk::load(const std::string& config) {
    if (config.empty()) return;
    m_zoneId.clear();
    const AdNetworkConfig read = AdNetworkConfig::read(TAG, config, {"appId", "zoneId"});
    const std::string appId = read.value("appId");
    m_zoneId = read.value("zoneId");
    if (appId.empty() || m_zoneId.empty()) {
        AdNetworkConfig::incomplete(TAG, config, m_delegate);
        return;
    }
    UnityAdsNetwork& network = UnityAdsNetwork::shared();
    if (SdkDelegate* fanOut = SdkDelegate::shared()) {
        fanOut->addDelegate(this);
        // The network has already fetched, so no new report needs to be awaited.
        if (network.canShow()) {
            onFetchCompleted();
            return;
        }
    } else {
        SdkDelegate::create().addDelegate(this);
        network.start(appId, SdkDelegate::shared());
    }
    // If no fetch report comes within WAIT_SECONDS, the network's state at that moment decides the
    // answer. An earlier report cancels this timer, so the wait is not answered a second time.
    if (!network.canShow())
        m_timer.start(WAIT_SECONDS, [this] {
            if (UnityAdsNetwork::shared().canShow())
                onFetchCompleted();
            else
                onFetchFailed();
        });
}

void UnityAdsSdk::onFetchCompleted() {
    m_timer.cancel();
    if (m_delegate) m_delegate->onAdReady(true);
}

void UnityAdsSdk::onFetchFailed() {
    m_timer.cancel();
    if (m_delegate) m_delegate->onAdReady(false);
}

void UnityAdsSdk::present() {
    UnityAdsNetwork& network = UnityAdsNetwork::shared();
    if (!network.canShow()) return;
    SdkDelegate* fanOut = SdkDelegate::shared();
    // Must precede show(): the showing's reports reach only the current adapter.
    if (fanOut) fanOut->setCurrentDelegate(this);
    // Clears the 2 that an earlier completed showing may have left.
    m_adStatus = 0;
    network.setZone(m_zoneId);
    // A refused show brings no reports, so the current adapter is cleared and the end is reported
    // here, with 0.
    if (!network.show()) {
        if (fanOut) fanOut->setCurrentDelegate(nullptr);
        if (m_delegate) m_delegate->onAdHidden(0);
    }
}

void UnityAdsSdk::dismiss() {
    UnityAdsNetwork::shared().hide();
}

void UnityAdsSdk::onVideoCompleted(bool skipped) {
    // Only stored here; onWillHide passes it on. A full video thus ends in onAdHidden(2), a
    // skipped one in onAdHidden(0).
    if (!skipped) m_adStatus = 2;
}

void UnityAdsSdk::onWillShow() {
    if (m_delegate) m_delegate->onAdShown();
}

void UnityAdsSdk::onWillHide() {
    if (m_delegate) m_delegate->onAdHidden(m_adStatus);
}

}  // namespace qcs::ads
