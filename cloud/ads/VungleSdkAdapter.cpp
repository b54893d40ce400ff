/*
 * Connects one ad slot to the Vungle client, which is shared by the whole process. The first
 * successful load creates the fan-out delegate and starts the network with it; later adapters join
 * that delegate. The network's reports come back through the fan-out and are turned into ready,
 * shown and hidden calls on m_delegate, which may be null. The fan-out's timer is started while no
 * ad is playable and again after each one closes.
 */
#include "cloud/ads/VungleSdkAdapter.h"

#include "cloud/ads/AdNetworkConfig.h"
#include "cloud/ads/GlobalVungleDelegate.h"
#include "cloud/ads/VungleNetwork.h"

namespace qcs::ads {

namespace {
const char* const TAG = "Ads/Vungle";
}

// The fan-out holds a plain pointer to this adapter, so it has to be removed before the object
// goes.
VungleSdkAdapter::~VungleSdkAdapter() {
    if (GlobalVungleDelegate* fanOut = GlobalVungleDelegate::shared()) fanOut->removeDelegate(this);
}

void VungleSdkAdapter::setDelegate(AdsSdkInterfaceDelegate* delegate) {
    m_delegate = delegate;
    // An adapter without a delegate has no one to report to, so it leaves the fan-out as well.
    if (delegate == nullptr)
        if (GlobalVungleDelegate* fanOut = GlobalVungleDelegate::shared()) fanOut->removeDelegate(this);
}

void VungleSdkAdapter::load(const std::string& config) {
    GlobalVungleDelegate* fanOut = GlobalVungleDelegate::shared();
    if (fanOut == nullptr) {
        const std::string appId = AdNetworkConfig::read(TAG, config, {"appId"}).value("appId");
        // Checked before the fan-out is created, so a load with a missing id leaves nothing behind
        // and a later one can still start the network.
        if (appId.empty()) {
            AdNetworkConfig::incomplete(TAG, config, m_delegate);
            return;
        }
        fanOut = &GlobalVungleDelegate::create();
        // Joined before start, so that a report made during that call already finds this adapter.
        fanOut->addDelegate(this);
        VungleNetwork::shared().start(appId, fanOut);
    } else {
        fanOut->addDelegate(this);
    }
    m_isAdVisible = false;
    if (VungleNetwork::shared().isAdPlayable()) {
        if (m_delegate) m_delegate->onAdReady(true);
    } else {
        fanOut->startTimer();
    }
}

void VungleSdkAdapter::cachedAdAvailable() {
    if (GlobalVungleDelegate* fanOut = GlobalVungleDelegate::shared()) fanOut->stopTimer();
    // While this adapter's own ad is on screen, news of another cached ad is not passed on.
    if (!m_isAdVisible && m_delegate) m_delegate->onAdReady(true);
}

void VungleSdkAdapter::adUnavailable() {
    if (m_delegate) m_delegate->onAdReady(false);
}

void VungleSdkAdapter::present() {
    VungleNetwork& network = VungleNetwork::shared();
    GlobalVungleDelegate* fanOut = GlobalVungleDelegate::shared();
    if (!network.isAdPlayable() || fanOut == nullptr) {
        // The owner gets a closing report, with 0 for not completed, even though nothing was
        // shown.
        if (m_delegate) m_delegate->onAdHidden(0);
        return;
    }
    // Named before playAd, so that the active adapter is already known when the network reports
    // the showing.
    fanOut->setActiveDelegate(this);
    network.playAd();
}

void VungleSdkAdapter::willShow() {
    if (GlobalVungleDelegate* fanOut = GlobalVungleDelegate::shared()) fanOut->stopTimer();
    m_isAdVisible = true;
    if (m_delegate) m_delegate->onAdShown();
}

void VungleSdkAdapter::willClose(bool completed, bool productSheet) {
    m_isVideoFullyWatched = completed;
    // With a store page still to come, the end is left to productSheetWillClose. A video broken
    // off but followed by that page therefore ends as completed, with 2.
    if (!productSheet) finished();
}

void VungleSdkAdapter::productSheetWillClose() {
    m_isVideoFullyWatched = true;
    finished();
}

void VungleSdkAdapter::finished() {
    m_isAdVisible = false;
    // The owner may delete the adapter during this call; the lines after it use only the shared
    // fan-out and no member.
    if (m_delegate) m_delegate->onAdHidden(m_isVideoFullyWatched ? 2 : 0);
    if (GlobalVungleDelegate* fanOut = GlobalVungleDelegate::shared()) {
        fanOut->stopTimer();
        fanOut->startTimer();
    }
}

}  // namespace qcs::ads
