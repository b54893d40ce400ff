#pragma once

#include <string>
#include <vector>

namespace qcs::ads {

// The stand-in of the MoPub client package (banners and interstitials),
// answered as tests script it, or else as the ad networks' file says for
// the ad unit (AdNetworkScript): loaded or failed after the delay, a stuck
// interstitial closing without appearing. A unit without an entry fails at
// once. Main thread; one per process.
class MoPubNetwork {
public:
    class BannerDelegate {
    public:
        virtual void onBannerLoaded() = 0;
        virtual void onBannerFailed() = 0;

    protected:
        ~BannerDelegate() = default;
    };
    class InterstitialDelegate {
    public:
        virtual void onInterstitialLoaded() = 0;
        virtual void onInterstitialFailed() = 0;
        virtual void onInterstitialWillAppear() = 0;
        virtual void onInterstitialDidDisappear() = 0;

    protected:
        ~InterstitialDelegate() = default;
    };

    static MoPubNetwork& shared();

    void loadBanner(const std::string& unitId, BannerDelegate* delegate);
    void loadInterstitial(const std::string& unitId, InterstitialDelegate* delegate);
    void showInterstitial(InterstitialDelegate* delegate);
    // A delegate that goes hears nothing more.
    void forget(const void* delegate);

    // The script.
    bool scripted = false;
    // A loaded banner's content size in points, and the screen's scale.
    float contentWidth = 320;
    float contentHeight = 50;
    float screenScale = 1;
    void finishBannerLoad(bool loaded);
    void finishInterstitialLoad(bool loaded);
    void interstitialAppears();
    void interstitialDisappears();
    void reset();

    // What was asked.
    std::vector<std::string> bannerLoads;
    std::vector<std::string> interstitialLoads;
    int interstitialShows = 0;

private:
    void answerLoad(const std::string& unitId, bool banner);

    std::string m_interstitialUnit;
    BannerDelegate* m_banner = nullptr;
    InterstitialDelegate* m_interstitial = nullptr;
};

}  // namespace qcs::ads
