#pragma once

#include <string>

namespace qcs::ads {

// What the full-screen video ad player reports, on the main thread.
class HVTVideoPlayerControllerDelegate {
public:
    // The showing ended (after the player has gone from the screen).
    virtual void onVideoEnded(bool error, float percentCompleted) = 0;
    // control: "link".
    virtual void onCustomControlClicked(const std::string& control, float percentCompleted) = 0;
    // "Impression", "start", "firstQuartile", "midpoint", "thirdQuartile",
    // "complete", "skip", "Error".
    virtual void onVideoTrackEvent(const std::string& event) = 0;
    virtual void onEndCardReady(bool success) = 0;
    virtual void onEndCardClick(const std::string& url) = 0;
    virtual void onEndCardTrackEvent(const std::string& type, const std::string& id) = 0;

protected:
    ~HVTVideoPlayerControllerDelegate() = default;
};

}  // namespace qcs::ads
