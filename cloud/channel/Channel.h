#pragma once

#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cloud/channel/ChannelViewListener.h"
#include "cloud/social/SharingRequest.h"
#include "cloud/social/SharingResponse.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/event/Event.h"
#include "engine/lang/event/Link.h"

namespace game {
class Resources;
}

namespace qcs {
class Configuration;
class Identity;
}  // namespace qcs

namespace channel {

class ChannelAnalyticsLogger;
class ChannelConfiguration;
class ChannelDeepLinkHandler;
class ChannelListener;
class ChannelModel;
class ChannelRequests;
class ChannelSharingDialog;
class ChannelTesselAudioEngine;
class ChannelView;
class HalvernChannelAudioEngine;
struct VideoInfo;

// The video channel's controller: owns the channel's configuration, watch
// state, requests, analytics, deep links and sounds and at most one view;
// decides on each open whether to show the front page, play one video,
// follow a deep link or send the player to the web site; reports to its
// owner. Main thread only; held through lang::Ptr.
//
// Work that ends on the main thread later (the configuration fetch, the
// requests' callbacks) reaches the controller through a handle that it
// clears when it goes, so a late answer finds no controller rather than a
// freed one, and no worker touches the controller's fields.
class Channel : public lang::Object, public ChannelViewListener {
public:
    enum State { Idle = 0, Loading = 1, LoadedInactive = 2, Open = 3, Closed = 4, Released = 5 };
    enum UpdateOption { IfDue = 0, Now = 1 };

    // Posted 1/60 s after a close or a failed load; the view goes then.
    static inline const lang::event::Event<void()> TIMER_EVENT;
    static constexpr float CLOSE_TIMER_DELAY = 1.0f / 60;
    static constexpr int NEW_CONTENT_UPDATE_INTERVAL = 43200;
    // A full list older than this is fetched again on activation.
    static constexpr int ALL_CONTENT_UPDATE_INTERVAL = 86399;
    static constexpr int VIEW_TIMEOUT_SECONDS = 60;
    static constexpr const char* IMAGES_PATH = "halverndata/images/channel";
    // Failed new-content requests of the process; a success does not reset it.
    static inline int s_failedUpdates = 0;

    using Clock = std::function<std::time_t()>;

    // resources: not owned, may be null (then the channel has no sounds).
    // identity: not owned, must outlive the controller.
    Channel(ChannelListener* listener, game::Resources* resources, qcs::Identity* identity);
    ~Channel() override;
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    void initialize(ChannelListener* listener, HalvernChannelAudioEngine* audioEngine,
                    qcs::Identity* identity, const std::string& unused);

    void openChannelView(const std::string& locale, int width, int height, const std::string& opening,
                         const std::string& entryPoint, bool playerFlag, const std::string& clientId,
                         const std::string& channelId, const std::string& videoId,
                         const std::string& groupId);
    void fetchServicesConfiguration(const std::string& locale, int width, int height,
                                    const std::string& opening, const std::string& entryPoint,
                                    bool playerFlag, const std::string& clientId);
    void openChannelViewWithUrl(const std::string& url, int width, int height, const std::string& locale,
                                const std::string& opening, const std::string& entryPoint, bool playerFlag,
                                const std::string& clientId, const std::string& deepLinkFlagText);
    void handledWithVideoId(const std::string& url, int width, int height);
    void loadSingleVideo(int width, int height);

    // True when a load, or the configuration fetch of an open, was
    // cancelled; the open then shows nothing.
    bool cancelChannelViewLoading();
    bool isChannelViewOpened() const { return m_view != nullptr; }
    bool updateNewContent(UpdateOption option);
    int numOfNewContent() const;
    void activate(bool active);
    static std::string getServiceName() { return "channel"; }

    // The view's reports.
    void onChannelViewLoaded(bool success) override;
    void onShowCredits() override;
    void onChannelViewClosed() override;
    void setViewData(const util::JSON& data) override;
    void onVideoStarted(const std::string& videoId, const std::string& videoName,
                        const std::string& playbackQuery) override;
    void onVideoEnded(const std::string& videoId, const std::string& videoName, bool skip, float position,
                      float duration, bool firstOfDay) override;
    void onVideoQuartile(const std::string& videoId, const std::string& quartile) override;
    void onAllVideosWatched() override;
    void onAllEpisodesWatched() override;
    void logEvent(const std::string& name, const std::map<std::string, std::string>& parameters) override;
    void shareVideo(const VideoInfo& video) override;

    void onAllVideosFetched(const std::string& answer);
    void onSharingCompleted(const std::vector<social::SharingResponse>& responses);
    void onSharingViewDismissed();

    State getState() const { return m_state; }
    // An open waits for the session configuration.
    bool isFetchingConfiguration() const { return m_fetching > 0; }
    ChannelView* getView() const { return m_view.get(); }
    ChannelModel* getModel() const { return m_model.get(); }
    ChannelConfiguration* getConfiguration() const { return m_channelConfiguration.get(); }
    ChannelRequests* getRequests() const { return m_requests.get(); }
    const std::string& getGroupId() const { return m_groupId; }
    const social::SharingRequest& getSharingRequest() const { return m_sharingRequest; }
    // Seconds since 1970; the system clock unless set (tests).
    void setClock(Clock clock);

private:
    struct OpenArguments {
        std::string locale;
        int width = 0;
        int height = 0;
        std::string opening;
        std::string entryPoint;
        bool playerFlag = false;
        std::string clientId;
    };
    // Cleared when the controller goes: what posted work holds.
    using Handle = std::shared_ptr<Channel*>;

    void onServicesConfigurationFetched(const OpenArguments& arguments);
    void applySocialSettings();
    void showChannelView(const OpenArguments& arguments);
    void redirect(const std::string& address);
    void onCloseTimer();
    void saveChannelData();
    void applyGroupLink(const std::string& url);
    void onDeepLinkVideoFetched(const std::string& answer);
    void playDeepLinkVideo(const VideoInfo& video, int width, int height);
    void logQuartile(const std::string& videoId, const std::string& quartile);
    void fetchAllVideos();
    void releaseView();
    std::time_t now() const;

    State m_state = Idle;
    std::shared_ptr<ChannelConfiguration> m_channelConfiguration;
    std::shared_ptr<qcs::Configuration> m_sessionConfiguration;
    qcs::Identity* m_identity = nullptr;
    social::SharingRequest m_sharingRequest;
    bool m_appActive = true;
    bool m_contentUpdateInProgress = false;
    bool m_playerFlag = false;
    bool m_configurationLoaded = false;
    bool m_deepLinkFlag = false;
    lang::Ptr<ChannelDeepLinkHandler> m_deepLinkHandler;
    lang::Ptr<ChannelModel> m_model;
    lang::Ptr<ChannelView> m_view;
    lang::Ptr<ChannelRequests> m_requests;
    lang::Ptr<ChannelAnalyticsLogger> m_logger;
    lang::Ptr<ChannelTesselAudioEngine> m_ownAudioEngine;
    std::vector<lang::Ptr<lang::event::Link>> m_links;
    std::unique_ptr<ChannelSharingDialog> m_sharingView;
    ChannelListener* m_listener = nullptr;
    HalvernChannelAudioEngine* m_audioEngine = nullptr;
    std::string m_channelId;
    std::string m_videoId;
    std::string m_groupId;
    std::string m_deepLinkUrl;

    Handle m_handle;
    // Each open that waits for the configuration carries the number it
    // drew; a cancel moves it on, so the waiting open shows nothing.
    uint64_t m_open = 0;
    int m_fetching = 0;  // configuration fetches running
    // The video started that the watch state did not list yet.
    std::string m_firstTimeVideo;
    Clock m_clock;
};

}  // namespace channel
