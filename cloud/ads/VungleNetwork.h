#pragma once

#include <string>

namespace qcs::ads {

// The stand-in of the Vungle client package, answered as tests script it
// (playable, the delegate's callbacks) or as the ad networks' file says for
// the app id (AdNetworkScript): its ad is cached after the delay and plays,
// completed when rewarded; a stuck one closes without showing. Without an
// entry it never has a cached ad. Main thread; one per process.
class VungleNetwork {
public:
    class Delegate {
    public:
        virtual void onVungleCachedAdAvailable() = 0;
        virtual void onVungleWillShow() = 0;
        // completed: the viewer watched the whole video.
        virtual void onVungleWillClose(bool completed, bool productSheet) = 0;
        virtual void onVungleProductSheetWillClose() = 0;

    protected:
        ~Delegate() = default;
    };

    static VungleNetwork& shared();

    void start(const std::string& appId, Delegate* delegate);
    bool isAdPlayable() const { return playable; }
    void playAd();
    Delegate* delegate() const { return m_delegate; }

    // The script.
    bool playable = false;
    void reset();

    // What was asked.
    int starts = 0;
    std::string appId;
    int plays = 0;

private:
    Delegate* m_delegate = nullptr;
};

}  // namespace qcs::ads
