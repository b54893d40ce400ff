/*
 * Turns the availability and play callbacks of one ad zone into the ready, shown and hidden
 * reports of an adapter. load() picks the zone, registers with the process-wide fan-out delegate
 * and starts a timer; an availability change for the zone or the timer then settles the wait.
 * present() hands this object to the network as ad delegate, so the start and end of the play come
 * back here.
 */
#include "cloud/ads/AdColonySdk.h"

#include <vector>

#include "cloud/ads/AdNetworkConfig.h"
#include "cloud/ads/GlobalAdColonyDelegate.h"

namespace qcs::ads {

namespace {

const char* const TAG = "Ads/AdColony";

// The comma added to the text closes the last zone, and empty pieces are skipped: "a, b" gives "a"
// and "b", while " ," gives an empty list.
std::vector<std::string> zoneList(const std::string& text) {
    std::vector<std::string> zones;
    std::string zone;
    for (char c : text + ",") {
        if (c == ',' || c == ' ') {
            if (!zone.empty()) zones.push_back(zone);
            zone.clear();
        } else {
            zone += c;
        }
    }
    return zones;
}

}  // namespace

AdColonySdk::~AdColonySdk() {
    if (GlobalAdColonyDelegate* fanOut = GlobalAdColonyDelegate::shared()) fanOut->removeDelegate(this);
    // The network keeps a bare pointer to its ad delegate, so it must drop this one before the
    // object is gone.
    AdColonyNetwork::shared().forget(this);
}

void AdColonySdk::setDelegate(AdsSdkInterfaceDelegate* delegate) {
    m_delegate = delegate;
    if (delegate == nullptr)
        if (GlobalAdColonyDelegate* fanOut = GlobalAdColonyDelegate::shared()) fanOut->removeDelegate(this);
}

void AdColonySdk::load(const std::string& config) {
    if (config.empty()) return;
    m_zoneId.clear();
    const AdNetworkConfig read = AdNetworkConfig::read(TAG, config, {"appId", "zoneId"});
    const std::string appId = read.value("appId");
    const std::vector<std::string> zones = zoneList(read.value("zoneId"));
    if (appId.empty() || zones.empty()) {
        AdNetworkConfig::incomplete(TAG, config, m_delegate);
        return;
    }
    m_zoneId = zones.front();
    AdColonyNetwork& network = AdColonyNetwork::shared();
    // An existing fan-out delegate means that an earlier adapter has configured the network. The
    // zone may have become active before this adapter registered, so its status is asked for here.
    if (GlobalAdColonyDelegate::shared() != nullptr) {
        if (network.zoneStatus(m_zoneId) == AdColonyNetwork::ZONE_STATUS_ACTIVE && m_delegate)
            m_delegate->onAdReady(true);
    } else {
        network.configure(appId, zones, &GlobalAdColonyDelegate::create());
    }
    GlobalAdColonyDelegate::shared()->addDelegate(this);
    // Started even after a ready report: timerTarget() stays silent when the zone is active at
    // that time.
    m_waitTimerEvent = true;
    m_timer.start(WAIT_SECONDS, [this] { timerTarget(); });
}

void AdColonySdk::timerTarget() {
    if (m_waitTimerEvent && AdColonyNetwork::shared().zoneStatus(m_zoneId) != AdColonyNetwork::ZONE_STATUS_ACTIVE) {
        m_waitTimerEvent = false;
        if (m_delegate) m_delegate->onAdReady(false);
    }
}

void AdColonySdk::onAvailabilityChange(bool available, const std::string& zone) {
    if (zone != m_zoneId) return;
    // An answer for the zone, good or bad, ends the wait, so the timer cannot add a second report.
    m_waitTimerEvent = false;
    m_timer.cancel();
    if (m_delegate) m_delegate->onAdReady(available);
}

void AdColonySdk::present() {
    AdColonyNetwork::shared().playVideoAd(m_zoneId, this);
}

void AdColonySdk::dismiss() {
    AdColonyNetwork::shared().cancelAd();
}

void AdColonySdk::onAdColonyAdStarted() {
    if (m_delegate) m_delegate->onAdShown();
}

void AdColonySdk::onAdColonyAdAttemptFinished(bool shown) {
    if (m_delegate) m_delegate->onAdHidden(shown ? 2 : 4);
}

}  // namespace qcs::ads
