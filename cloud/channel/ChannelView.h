#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cloud/channel/ChannelAdsManagerListener.h"
#include "cloud/channel/ChannelVideoPlayerListener.h"
#include "cloud/channel/ChannelWebViewListener.h"
#include "cloud/channel/VideoInfo.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/event/Event.h"
#include "engine/lang/event/Link.h"

namespace qcs {
class Identity;
}

namespace channel {

class ChannelAdsManager;
class ChannelConfiguration;
class ChannelModel;
class ChannelRequests;
class ChannelVideoPlayer;
class ChannelViewListener;
class ChannelWebView;
class HalvernChannelAudioEngine;

// The full-screen channel while it is open: the front page in a web view,
// the native video player and the channel's ads, driven by one state
// machine, with every outcome reported to the controller. Main thread only;
// held through lang::Ptr.
//
// The events the view posts to itself carry a number, not the view: each
// load and each ad on screen draws a fresh number from a process-wide
// counter, so a report of an earlier load (a late address, an old time-out)
// or of an ad already dealt with finds nothing to act on, and no report can
// reach a view that has gone.
class ChannelView : public lang::Object,
                    public ChannelAdsManagerListener,
                    public ChannelVideoPlayerListener,
                    public ChannelWebViewListener {
public:
    enum State : int32_t {
        Created = 0,
        Loading = 1,
        Ready = 2,
        Shown = 3,
        PreRoll = 4,
        Playing = 5,
        Failed = 6,
        Credits = 7,
        Closed = 8,
    };

    // The view of that serial closes when it fires (the page's close, 0.1 s later).
    static inline const lang::event::Event<void(uint64_t)> closeEvent;
    // The front page's address and the token it carries, for a load.
    static inline const lang::event::Event<void(std::string, std::string, uint64_t)> frontUrlEvent;
    // A load failed or timed out.
    static inline const lang::event::Event<void(uint64_t)> loadFailedEvent;
    // The ads manager hid the ad of a placement; for the view of that serial.
    static inline const lang::event::Event<void(std::string, uint64_t)> adHiddenEvent;
    // An ad on screen was never reported hidden.
    static inline const lang::event::Event<void(uint64_t)> adTimeoutEvent;

    static constexpr const char* SOUND_FOLDER = "halverndata/audio/sfx/channel/";
    static constexpr float CLOSE_DELAY_SECONDS = 0.1f;
    // Closes this view after CLOSE_DELAY_SECONDS (the page's close and the
    // game's): only this one, not every view that listens.
    void closeLater();
    uint64_t getSerial() const { return m_serial; }
    // An ad not reported hidden by then no longer holds the video back.
    static constexpr float AD_FALLBACK_SECONDS = 120.0f;
    // The client id whose views leave the back key alone.
    static constexpr const char* NO_BACK_KEY_CLIENT = "Zuruzov";

    // Pointers are not owned and must outlive the view; audioEngine,
    // identity, requests and listener may be null.
    ChannelView(ChannelViewListener* listener, HalvernChannelAudioEngine* audioEngine,
                ChannelConfiguration* configuration, ChannelModel* model, ChannelRequests* requests,
                qcs::Identity* identity, bool playerFlag, const std::string& clientId,
                const std::string& channelId, const std::string& groupId);
    ~ChannelView() override;
    ChannelView(const ChannelView&) = delete;
    ChannelView& operator=(const ChannelView&) = delete;

    void loadChannelView(const std::string& lastOpenedTimestamp, const std::string& channelId,
                         const std::string& groupId, bool showBackButton);
    void reloadData();
    void onActivated(bool active);
    void showBackButton();
    // Plays a video the controller chose (a deep link, a single video).
    void openVideo(const VideoInfo& video);
    // A share the view asked for has ended.
    void resumeAfterShare();

    const VideoInfo& getCurrentVideo() const { return m_currentVideo; }
    State getState() const { return m_state; }
    const std::string& getPrerollPlacement() const { return m_prerollPlacement; }
    const std::string& getMidrollPlacement() const { return m_midrollPlacement; }
    ChannelWebView* getWebView() const { return m_webView.get(); }
    ChannelVideoPlayer* getPlayer() const { return m_player.get(); }
    ChannelAdsManager* getAdsManager() const { return m_adsManager.get(); }

    // Any thread: the handling is posted to the main thread.
    void onAdHidden(const std::string& placement) override;

    void onVideoLoaded() override;
    void onCloseButtonPressed() override;
    void onVideoEnded(int reason, float position, float duration) override;
    void onPlayListEnded() override;
    void onShareButtonPressed() override;
    void onCuePointReached(const pf::VideoPlayerListener::CuePoint& cuePoint) override;

    void onWebViewPageLoaded(bool success, const std::string& title, pf::WebView* view) override;
    int onWebViewLinkClicked(const std::string& url, pf::WebView* view) override;
    void onWebViewCallFromJavaScript(const std::string& call, pf::WebView* view) override;

    virtual lang::Ptr<ChannelWebView> createWebView(int x, int y, int width, int height);
    virtual lang::Ptr<ChannelAdsManager> createAdsManager(qcs::Identity* identity, int width, int height);
    virtual lang::Ptr<ChannelVideoPlayer> createVideoPlayer(const std::string& imagesPath);

    // The layer image for an age rating ("FI_16" -> "/age_rate_16.png").
    static std::string getAgeRatingImage(const std::string& ageRating);

private:
    enum class AdBreak { None, PreRoll, MidRoll };

    void setState(State state);
    void enterReady();
    void enterShown();
    void enterPreRoll();
    void setUpAds();
    bool setCurrentChannel(const std::string& name);
    void playVideo(const VideoInfo& video);
    void openVideoAddress(const std::string& address);
    void startPlayback();
    void addQuartileCuePoints();
    // Playing without entry actions, from the start.
    void playFromStart();
    void onFrontUrl(const std::string& url, const std::string& token, uint64_t load);
    void onLoadFailed(uint64_t load);
    void adHidden(const std::string& placement);
    void adTimedOut(uint64_t ad);
    // Draws the number of the ad now on screen and arms its fallback; the
    // ads manager reports hidden no earlier than the next frame.
    void awaitAd(AdBreak kind);
    void playSound(const std::string& name);

    State m_state = Created;
    std::string m_lastOpenedTimestamp;
    ChannelConfiguration* m_configuration;
    ChannelModel* m_model;
    ChannelRequests* m_requests;
    qcs::Identity* m_identity;
    HalvernChannelAudioEngine* m_audioEngine;
    ChannelViewListener* m_listener;
    bool m_pausedBeforeShare = false;
    float m_resumePosition = 0;
    lang::Ptr<ChannelVideoPlayer> m_player;
    lang::Ptr<ChannelWebView> m_webView;
    lang::Ptr<ChannelAdsManager> m_adsManager;
    // Released first, so no event reaches a view being taken apart.
    std::vector<lang::Ptr<lang::event::Link>> m_links;
    VideoInfo m_currentVideo;
    std::string m_currentAdChannel;
    bool m_playerFlag;
    std::string m_clientId;
    std::string m_channelId;
    std::string m_groupId;
    std::string m_prerollPlacement;
    std::string m_midrollPlacement;
    bool m_showBackButtonOnLoad = false;

    const uint64_t m_serial;
    uint64_t m_load = 0;        // the current load's number
    std::string m_accessToken;  // fetched with the current load's address
    AdBreak m_adBreak = AdBreak::None;
    uint64_t m_ad = 0;  // the number of the ad on screen
};

}  // namespace channel
