#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/event/Link.h"
#include "engine/pf/video/ExtraButton.h"
#include "engine/pf/video/ExtraLayer.h"
#include "engine/pf/video/MovieBackend.h"
#include "engine/pf/video/TSVideoPlayerView.h"

namespace pf {

class VideoPlayerImplBase;

// The movie player view: plays one movie at a time full screen over a dark
// underlay with a spinner and a close button, lays overlay buttons and
// pictures over it, retries a movie that does not become playable in time
// (20 s, then once more with 40 s, then end reason 4), polls the position
// every 0.1 s for cue points, and reports to its observer, the video
// player's implementation. Timers run on the host's main loop.
//
// Reports may release this object (the observer closes the player): it
// keeps itself alive until each of its operations returns, and once
// detached reports nothing. Main thread only.
class TSVideoPlayerDelegate : public lang::Object, private MovieBackend::Observer {
public:
    static constexpr double LOAD_TIMEOUT_SECONDS = 20.0;
    static constexpr double RETRY_LOAD_TIMEOUT_SECONDS = 40.0;
    static constexpr double CUE_POINT_INTERVAL_SECONDS = 0.1;
    static constexpr double HIDE_ANIMATION_SECONDS = 0.3;
    static constexpr double TAP_ANIMATION_SECONDS = 0.3;
    static constexpr float OVERLAY_MARGIN = 10;
    static constexpr float LAYER_ROW_Y = 68;

    // initWithObserver: the underlay (screen bounds), spinner, close button.
    explicit TSVideoPlayerDelegate(VideoPlayerImplBase* observer);
    ~TSVideoPlayerDelegate() override;
    TSVideoPlayerDelegate(const TSVideoPlayerDelegate&) = delete;
    TSVideoPlayerDelegate& operator=(const TSVideoPlayerDelegate&) = delete;

    void addExtraButtonWithIdentifier(const std::string& id, const std::string& image, int position);
    // The text is not drawn.
    void addExtraLayer(const std::string& image, const std::string& text, int position, float seconds);
    void clearExtraLayers();
    void firstAttempt() { m_playbackRetries = 0; }
    void playMovieAtURL(const std::string& url, VideoPlayerImplBase* observer, bool userControl, float startPos);
    void showThePlayer();
    void hideThePlayer();
    void closePlayer();
    void pause();
    void resume();
    bool isPaused() const;
    // The observer goes: the movie closes and nothing more is reported.
    void detach();

    // Input on the player's views.
    void closeButtonClicked();
    // A single tap on the movie (only while its recognizers are on it).
    void onTap();
    void onDoubleTap() {}
    // A press of the overlay button with that id (a hidden one takes no touch).
    void onButtonPressed(const std::string& id);
    void applicationDidBecomeActive();

    // The model, for tests and a drawing layer.
    const TSVideoPlayerView& getView() const { return m_underView; }
    const std::vector<lang::Ptr<ExtraButton>>& getExtraButtons() const { return m_extraButtons; }
    const std::vector<lang::Ptr<ExtraLayer>>& getExtraLayers() const { return m_extraLayers; }
    MovieBackend* getMovie() const { return m_player.get(); }
    bool isUnderViewHidden() const { return m_underViewHidden; }
    bool areGesturesInstalled() const { return m_gesturesInstalled; }
    bool isObserving() const { return m_observing; }
    bool hasLoadTimeout() const { return m_checkLoadingStatusTimeout != 0; }
    bool hasCuePointTimer() const { return m_cuePointTimer != 0; }
    int getPlaybackRetries() const { return m_playbackRetries; }
    const std::string& getPath() const { return m_path; }

    // Every delegate alive, oldest first: what a drawing layer shows.
    static const std::vector<TSVideoPlayerDelegate*>& liveDelegates();

    // The bounds of the host's window in points; 480 x 320 without one.
    static TSVideoPlayerView::Frame screenBounds();
    // The path inside the bundle that a "file:" URL names; false when the
    // URL is not one or its path would leave the bundle.
    static bool bundlePathOfFileURL(const std::string& url, std::string& path);

private:
    void movieLoadStateChanged(MovieBackend* movie) override;
    void moviePlaybackStateChanged(MovieBackend* movie) override;
    void moviePlaybackDidFinish(MovieBackend* movie, int reason, const MovieBackend::Error* error) override;

    void checkLoadState();
    void checkLoadStateTimeout();
    void checkCuePoints();
    void deallocPlayer();
    // Where the movie stood, then pause it and let it go (for the end report).
    void dropMovie(float& position, float& duration);
    void stopPlayerTimers();
    void stopLoadTimeout();
    void stopCuePointTimer();
    void startObserving();
    void stopObserving();
    void showExtraLayers();
    void showExtraButtons();
    void reportMissingFile();
    void cancelTasks();

    VideoPlayerImplBase* m_observer;
    lang::Ptr<MovieBackend> m_player;
    TSVideoPlayerView m_underView;
    uint64_t m_checkLoadingStatusTimeout = 0;
    uint64_t m_cuePointTimer = 0;
    uint64_t m_hideTask = 0;
    uint64_t m_missingTask = 0;
    TSVideoPlayerView::Frame m_frameBeforeHide;
    std::string m_path;
    float m_startPositionSeconds = 0;
    bool m_playingStartedCallbackCalled = false;
    bool m_underViewHidden = true;
    bool m_enableUserControl = false;
    int m_playbackRetries = 0;
    std::vector<lang::Ptr<ExtraLayer>> m_extraLayers;
    std::vector<lang::Ptr<ExtraButton>> m_extraButtons;
    bool m_gesturesInstalled = false;
    bool m_observing = false;
    lang::Ptr<lang::event::Link> m_activeLink;
    int m_reportingMissing = 0;
};

}  // namespace pf
