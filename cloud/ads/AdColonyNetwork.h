#pragma once

#include <map>
#include <string>
#include <vector>

namespace qcs::ads {

// The stand-in of the AdColony client package: what the adapter asks of the
// network and the callbacks it gets back. Unless a test scripts it (scripted
// = true), it answers as the ad networks' file says (AdNetworkScript): a
// configured zone becomes available (or not) after its delay and a ready
// one plays; every other zone is unavailable one loop turn after
// configuring, and a play attempt that cannot play finishes without
// showing. Main thread; one per process.
class AdColonyNetwork {
public:
    static constexpr int ZONE_STATUS_ACTIVE = 3;

    class Delegate {
    public:
        virtual void onAdColonyAdAvailabilityChange(bool available, const std::string& zone) = 0;

    protected:
        ~Delegate() = default;
    };
    class AdDelegate {
    public:
        virtual void onAdColonyAdStarted() = 0;
        virtual void onAdColonyAdAttemptFinished(bool shown) = 0;

    protected:
        ~AdDelegate() = default;
    };

    static AdColonyNetwork& shared();

    void configure(const std::string& appId, const std::vector<std::string>& zones, Delegate* delegate);
    int zoneStatus(const std::string& zone) const;
    void playVideoAd(const std::string& zone, AdDelegate* adDelegate);
    void cancelAd();
    // An ad delegate that goes hears nothing more.
    void forget(AdDelegate* adDelegate) {
        if (m_adDelegate == adDelegate) m_adDelegate = nullptr;
    }

    // The script: tests play the network's part with these.
    bool scripted = false;
    void setZoneStatus(const std::string& zone, int status) { statuses[zone] = status; }
    void announceAvailability(bool available, const std::string& zone);
    void startAd();
    void finishAttempt(bool shown);
    // Forgets everything (tests).
    void reset();

    // What was asked.
    int configureCount = 0;
    std::string appId;
    std::vector<std::string> zones;
    std::vector<std::string> plays;
    int cancels = 0;

private:
    std::map<std::string, int> statuses;
    Delegate* m_delegate = nullptr;
    AdDelegate* m_adDelegate = nullptr;
};

}  // namespace qcs::ads
