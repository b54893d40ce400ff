#pragma once

#include <memory>
#include <string>

#include "cloud/ads/AdsVideoOverlayDelegate.h"
#include "cloud/ads/VideoProgressView.h"
#include "cloud/loginui/Button.h"
#include "cloud/loginui/Label.h"
#include "cloud/loginui/SImageButton.h"
#include "cloud/loginui/View.h"

namespace qcs::ads {

// What lies over a playing video ad: a skip button with a countdown in the
// top right corner, a link button in the bottom right corner, an
// "advertisement" label along the bottom and a progress strip with the
// remaining time, which taps show and hide. It follows the ad's properties
// (a JSON text: "userClosable", "minViewTimeSeconds", "linkDisabled",
// "rewardable", "showAdsLabel"); the countdown follows the playback time the
// player reports, not the wall clock. The images are named by
// AdsUtils::pathToImage; the buttons keep their names. A button whose image
// the bundle lacks is drawn as a dim box with a sign ("X" close, ">>" skip,
// ">" link). Main thread.
class AdsVideoOverlay : public ui::View {
public:
    AdsVideoOverlay();

    // Defaults (skippable at once, link shown, no label, not rewarded), then
    // the text's members; a member of the wrong type or a text that is no
    // JSON ends the reading, keeping what was read before it.
    void setProperties(const std::string& json);
    void setFrame(const ui::Rect& frame);
    void updateProgressViewFrame(const ui::Rect& frame);
    void updateControls();
    // Opens the labels' fonts and measures their texts now, so that the
    // first frame the overlay shows does not load them.
    void prepareFonts();
    void updateSkipImages(bool close);

    // Playback reports of the player, in seconds.
    void onStart(double duration);
    void onUpdate(double current, double duration);
    // A tap on the video (not on a control); ignored unless it plays.
    void onTap(bool playing);
    // The player was hidden or the program left the foreground.
    void onHidden();
    void onEnd();
    // The video stalled: the viewer may leave at once.
    void enableSkipButton();

    // The control actions (what a touch on the buttons runs).
    void skipTapped();
    void linkTapped();

    AdsVideoOverlayDelegate* delegate() const { return m_delegate; }
    void setDelegate(AdsVideoOverlayDelegate* delegate) { m_delegate = delegate; }

    // What is shown, for the player and for tests.
    ui::Label& skipLabel() const { return *m_skipLabel; }
    ui::Label& adsLabel() const { return *m_adsLabel; }
    ui::Button& skipButton() const { return *m_skipButton; }
    ui::Button& linkButton() const { return *m_linkButton; }
    VideoProgressView& progressView() const { return *m_progressView; }
    // The skip button's images (normal, pressed): the skip or the close pair.
    const std::string& skipImage() const { return m_skipImage; }
    const std::string& skipImagePressed() const { return m_skipImagePressed; }
    bool isSkippable() const { return m_skippable; }
    int skipCountdownSecs() const { return m_skipCountdownSecs; }
    bool isLinkDisabled() const { return m_linkDisabled; }
    bool shouldShowProgress() const { return m_shouldShowProgress; }
    bool isRewarded() const { return m_rewarded; }

    static constexpr float STRIP_SLIDE_SECONDS = 0.5f;

private:
    float progressHeight() const;
    void setSkipCountdownShown(int left);

    bool m_linkDisabled = false;
    bool m_skippable = true;
    bool m_showAdsLabel = false;
    int m_skipCountdownSecs = 0;
    bool m_shouldShowProgress = false;
    bool m_didOpenLink = false;
    bool m_skipIsClose = false;
    bool m_rewarded = false;
    std::string m_skipImage;
    std::string m_skipImagePressed;
    std::shared_ptr<ui::Label> m_skipLabel;
    std::shared_ptr<ui::Label> m_adsLabel;
    std::shared_ptr<SImageButton> m_skipButton;
    std::shared_ptr<SImageButton> m_linkButton;
    std::shared_ptr<VideoProgressView> m_progressView;
    AdsVideoOverlayDelegate* m_delegate = nullptr;
};

}  // namespace qcs::ads
