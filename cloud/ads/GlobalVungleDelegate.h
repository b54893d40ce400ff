#pragma once

#include "cloud/ads/FanOut.h"
#include "cloud/ads/LoopTimer.h"
#include "cloud/ads/VungleNetwork.h"

namespace qcs::ads {

class VungleSdkAdapter;

// The one delegate Vungle calls, made by the first adapter and kept for the
// life of the process. Cached-ad news goes to every registered adapter; the
// showing's reports to the active adapter, the first that asked. While an
// adapter waits for an ad it polls every POLL_SECONDS. Main thread.
class GlobalVungleDelegate final : public VungleNetwork::Delegate, public FanOut<GlobalVungleDelegate, VungleSdkAdapter> {
public:
    static constexpr double POLL_SECONDS = 60;

    void removeDelegate(VungleSdkAdapter* adapter);
    // Only when none is active: the first asker wins.
    void setActiveDelegate(VungleSdkAdapter* adapter);
    void clearActiveDelegate(VungleSdkAdapter* adapter);
    VungleSdkAdapter* activeDelegate() const { return m_activeDelegate; }
    // One pending at a time.
    void startTimer();
    void stopTimer();
    bool isTimerActive() const { return m_timer.isPending(); }
    void reportAdUnavailable();

    void onVungleCachedAdAvailable() override;
    void onVungleWillShow() override;
    void onVungleWillClose(bool completed, bool productSheet) override;
    void onVungleProductSheetWillClose() override;

private:
    void timerCallback();

    VungleSdkAdapter* m_activeDelegate = nullptr;
    LoopTimer m_timer;
};

}  // namespace qcs::ads
