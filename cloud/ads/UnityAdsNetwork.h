#pragma once

#include <string>
#include <vector>

namespace qcs::ads {

// The stand-in of the Unity Ads client package. Scripted by a test, it
// answers as told; else as the ad networks' file says (AdNetworkScript): the
// fetch completes when a zone has an ad (after the first such zone's delay)
// and fails otherwise (one loop turn after the start without any), and a
// show plays the last zone set when it is ready and is refused when not.
// Main thread; one per process.
class UnityAdsNetwork {
public:
    class Delegate {
    public:
        virtual void onUnityAdsFetchCompleted() = 0;
        virtual void onUnityAdsFetchFailed() = 0;
        virtual void onUnityAdsVideoCompleted(bool skipped) = 0;
        virtual void onUnityAdsWillShow() = 0;
        virtual void onUnityAdsWillHide() = 0;
        virtual void onUnityAdsDidHide() = 0;

    protected:
        ~Delegate() = default;
    };

    static UnityAdsNetwork& shared();

    void start(const std::string& gameId, Delegate* delegate);
    bool canShow() const { return canShowAds; }
    void setZone(const std::string& zone) { zones.push_back(zone); }
    // False when the network refuses.
    bool show();
    void hide() { ++hides; }
    Delegate* delegate() const { return m_delegate; }

    // The script.
    bool scripted = false;
    bool canShowAds = false;
    bool refuseShow = false;
    void reset();

    // What was asked.
    int starts = 0;
    std::string gameId;
    std::vector<std::string> zones;
    int shows = 0;
    int hides = 0;

private:
    Delegate* m_delegate = nullptr;
};

}  // namespace qcs::ads
