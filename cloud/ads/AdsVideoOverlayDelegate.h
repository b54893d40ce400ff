#pragma once

namespace qcs::ads {

// What the video ad overlay reports: the skip (or close) and link taps.
class AdsVideoOverlayDelegate {
public:
    virtual void onSkipped() = 0;
    virtual void onLinkTapped() = 0;

protected:
    ~AdsVideoOverlayDelegate() = default;
};

}  // namespace qcs::ads
