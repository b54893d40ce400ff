#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "cloud/ads/ActivitySpinner.h"
#include "cloud/ads/AdsVideoOverlay.h"
#include "cloud/ads/AdsVideoOverlayDelegate.h"
#include "cloud/ads/HVTVideoPlayerControllerDelegate.h"
#include "cloud/ads/LoopTimer.h"
#include "cloud/ads/VideoEndCard.h"
#include "cloud/loginui/MovieView.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/event/Link.h"
#include "engine/pf/video/MovieBackend.h"

namespace qcs::ads {

// The full-screen player of video ads: plays one video (a file path or an
// address) through the engine's movie back end (the simulated movie on
// this build), lays the ad overlay over it in the key window (drawn over the
// game by the host while the player is on screen), sends the tracking events while
// it plays, shows an optional end card after a completed video and reports
// the end, clicks and tracking events to its delegate.
//
// Load states: 0 none, 1 loading, 2 ready, 3 failed (a failed load, or no
// readiness within LOAD_TIMEOUT_SECONDS). A showing runs from present to the
// moment the player has left the screen after dismiss; presenting and
// dismissing take TRANSITION_SECONDS, and an end reached meanwhile is
// handled once the player has appeared. A video counts as completed from
// COMPLETION_THRESHOLD percent. Progress is checked every second; every
// quartile the playback has passed is sent, in order, also when several
// fall within one check (so that short videos send all three).
//
// Main thread only: the movie's reports and the timers run on the host's
// main loop, which must exist while the controller does.
class HVTVideoPlayerController final : public pf::MovieBackend::Observer,
                                 public AdsVideoOverlayDelegate,
                                 public VideoEndCard::Listener {
public:
    static constexpr double LOAD_TIMEOUT_SECONDS = 10.0;
    static constexpr double PROGRESS_SECONDS = 1.0;
    static constexpr double TRANSITION_SECONDS = 0.3;
    static constexpr float COMPLETION_THRESHOLD = 96.0f;
    static constexpr int MODE_OVERLAY = 2;

    enum LoadState { LOAD_NONE = 0, LOAD_LOADING = 1, LOAD_READY = 2, LOAD_FAILED = 3 };

    explicit HVTVideoPlayerController(HVTVideoPlayerControllerDelegate* delegate);
    ~HVTVideoPlayerController();
    HVTVideoPlayerController(const HVTVideoPlayerController&) = delete;
    HVTVideoPlayerController& operator=(const HVTVideoPlayerController&) = delete;

    // Mode 2 makes the overlay (when there is none) and hands it the
    // properties; any other mode removes it.
    void setMode(int mode, const std::string& properties);
    // Accepted in load states 0 and 3 with a usable address.
    bool load(const std::string& urlOrPath);
    void loadEndCard(const std::string& content, const std::string& standard);
    void present();
    void dismiss();
    // Nothing more reaches the delegate.
    void resetDelegate() { m_delegate = nullptr; }

    // A single tap on the video (not on a control).
    void handleTap();
    // The program leaves the foreground, and comes back.
    void applicationWillResignActive();
    void applicationDidBecomeActive();
    // The screen the player fills, in points.
    void setScreenSize(float width, float height);

    // What is on screen, for the host's drawing and for tests.
    int loadState() const { return m_loadState; }
    bool isPresented() const { return m_presented; }
    bool isInTransition() const { return m_inTransition; }
    // The player's own view is in the window (and not covered by the end card).
    bool isViewOnScreen() const { return m_viewOnScreen && !m_viewHidden; }
    bool isSpinnerAnimating() const { return m_spinner; }
    // The large white busy indicator over the picture, under the overlay,
    // centred on whole pixels; drawn while the video loads (null before the
    // player's first showing).
    ActivitySpinner* spinner() const { return m_spinnerView.get(); }
    bool isPlaying() const { return m_playing; }
    bool isEndCardVisible() const { return m_endCardIsVisible; }
    AdsVideoOverlay* overlay() const { return m_overlay.get(); }
    ui::MovieView* movieView() const { return m_movieView.get(); }
    pf::MovieBackend* movie() const { return m_movie.get(); }
    float percentCompleted() const;

    // pf::MovieBackend::Observer
    void movieLoadStateChanged(pf::MovieBackend* movie) override;
    void moviePlaybackStateChanged(pf::MovieBackend* movie) override;
    void moviePlaybackDidFinish(pf::MovieBackend* movie, int reason, const pf::MovieBackend::Error* error) override;
    // AdsVideoOverlayDelegate
    void onSkipped() override;
    void onLinkTapped() override;
    // VideoEndCard::Listener
    void onEndCardLoaded(bool success) override;
    void onEndCardLinkClicked(const std::string& url) override;
    void onEndCardTrackEvent(const std::string& type, const std::string& id) override;
    void onEndCardClosed() override;

private:
    void track(const char* event);
    void cancelLoadTimeout();
    void loadingFailed();
    void itemReady();
    void startPlaying();
    void doUpdate();
    void handleVideoEnd(bool error, bool skipPressed, float percent);
    void presentEndCard();
    void destroyEndCard();
    void viewWillAppear();
    void viewDidAppear();
    void viewWillDisappear();
    void viewDidDisappear();
    void fullyStop();
    // Puts the overlay into the key window (what the host draws over the
    // game) or takes it out.
    void placeOverlay(bool onScreen);
    void setSpinner(bool running);
    HVTVideoPlayerControllerDelegate* m_delegate;
    lang::Ptr<pf::MovieBackend> m_movie;
    std::shared_ptr<AdsVideoOverlay> m_overlay;
    std::shared_ptr<ui::MovieView> m_movieView;
    std::shared_ptr<ActivitySpinner> m_spinnerView;
    std::unique_ptr<VideoEndCard> m_endCard;
    LoopTimer m_progressTimer;
    LoopTimer m_loadTimeout;
    LoopTimer m_transitionTimer;
    bool m_presented = false;
    bool m_inTransition = false;
    bool m_shouldDismissWhenVisible = false;
    bool m_playing = false;
    bool m_showEndCard = false;
    bool m_endCardIsVisible = false;
    bool m_completedEmitted = false;
    bool m_spinner = false;
    bool m_viewOnScreen = false;
    bool m_viewHidden = false;
    int m_quartile = 0;
    int m_loadState = LOAD_NONE;
    float m_width = 960;
    float m_height = 640;
    std::function<void()> m_onVideoEndedCallback;
    lang::Ptr<lang::event::Link> m_activeLink;
    // Timer tasks check it: none runs after the controller is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace qcs::ads
