#pragma once

#include <string>

#include "cloud/ads/AdColonyNetwork.h"
#include "cloud/ads/AdsSdkInterface.h"
#include "cloud/ads/LoopTimer.h"

namespace qcs::ads {

// The AdColony adapter. Its configuration: "appId" and "zoneId" (zone ids
// separated by commas and spaces; the first is this adapter's). The first
// adapter configures the network with all its zones; later ones ask for
// their zone's status, and each waits at most WAIT_SECONDS for an
// availability answer. A configuration that cannot be read or lacks a key
// is logged and reported as not ready. Main thread.
class AdColonySdk : public AdsSdkInterface, public AdColonyNetwork::AdDelegate {
public:
    static constexpr double WAIT_SECONDS = 60;

    AdColonySdk() = default;
    ~AdColonySdk() override;

    void setDelegate(AdsSdkInterfaceDelegate* delegate) override;
    void load(const std::string& config) override;
    void present() override;
    void dismiss() override;

    // From the fan-out delegate.
    void onAvailabilityChange(bool available, const std::string& zone);
    // AdColonyNetwork::AdDelegate
    void onAdColonyAdStarted() override;
    void onAdColonyAdAttemptFinished(bool shown) override;

    const std::string& zoneId() const { return m_zoneId; }

private:
    void timerTarget();

    AdsSdkInterfaceDelegate* m_delegate = nullptr;
    std::string m_zoneId;
    bool m_waitTimerEvent = false;
    LoopTimer m_timer;
};

}  // namespace qcs::ads
