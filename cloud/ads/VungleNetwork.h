#pragma once

#include <string>

namespace qcs::ads {

// The stand-in of the Vungle client package, answered as scripted.
// Unscripted (this build's network, which has no ads) it never has a
// cached ad. Main thread; one per process.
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
    void playAd() { ++plays; }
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
