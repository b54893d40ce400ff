/*
 * Drives a video channel inside a host app, from an open request to the closed view. An open first
 * needs the session configuration, which a worker thread fetches once. The result is posted back
 * to the main thread, which then plays a single video, follows a deep link, loads the channel page
 * or redirects to the web. m_state tracks the view, and a timer releases it some time after it
 * closes. Callbacks that can outlive the controller hold a shared handle that the destructor
 * empties. The listener hears each outcome and stores the watch data.
 */
#include "cloud/channel/Channel.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "cloud/channel/ChannelAnalyticsLogger.h"
#include "cloud/channel/ChannelConfiguration.h"
#include "cloud/channel/ChannelConstants.h"
#include "cloud/channel/ChannelDeepLinkHandler.h"
#include "cloud/channel/ChannelListener.h"
#include "cloud/channel/ChannelModel.h"
#include "cloud/channel/ChannelRequests.h"
#include "cloud/channel/ChannelSharingDialog.h"
#include "cloud/channel/ChannelTesselAudioEngine.h"
#include "cloud/channel/ChannelUtils.h"
#include "cloud/channel/ChannelView.h"
#include "cloud/channel/ChannelWebView.h"
#include "cloud/channel/VideoInfo.h"
#include "cloud/core/Configuration.h"
#include "cloud/core/Identity.h"
#include "cloud/core/PlatformQueries.h"
#include "cloud/core/WebCache.h"
#include "cloud/social/SocialManager.h"
#include "cloud/social/SocialService.h"
#include "engine/lang/Functor.h"
#include "engine/lang/Log.h"
#include "engine/lang/Thread.h"
#include "engine/lang/event/Events.h"
#include "engine/pf/Launcher.h"
#include "engine/util/JSON.h"

namespace channel {

namespace {

const char* const SHARE_ENTRY_POINT = "videoplayer";
const char* const SHARE_TEXT = "Say something about this...";
// The Weibo services append it: the product's name in Chinese after an "@".
const char* const WEIBO_MENTION = "@\u9a6c\u535a\u7535\u89c6\u53f0";
// Replaces the caller's entry point in the view options when a linked video has to create the view
// itself.
const char* const DEEP_LINK_ENTRY_POINT = "deeplink";

// Queues the call as an event instead of running it on the caller's stack. The worker's result and
// the late destruction of a sharing dialog both depend on that.
void postToMain(std::function<void()> call) {
    lang::event::post(lang::event::CALL_FUNCTION, lang::event::Function(std::move(call)));
}

}  // namespace

// The handle is a shared cell holding this object's address. Callbacks copy the cell, not the
// address, so they can ask later whether the controller still exists.
Channel::Channel(ChannelListener* listener, game::Resources* resources, qcs::Identity* identity)
    : m_identity(identity), m_handle(std::make_shared<Channel*>(this)) {
    if (resources) m_ownAudioEngine = new ChannelTesselAudioEngine(resources);
    initialize(listener, m_ownAudioEngine.get(), identity, std::string());
}

// The order matters: saving still needs the listener and the model, so the listener must outlive
// this object. The handle is emptied before the dialog and the view go, so a callback arriving
// during or after their teardown finds null and does nothing.
Channel::~Channel() {
    saveChannelData();
    *m_handle = nullptr;
    m_links.clear();
    m_sharingView.reset();
    m_view = nullptr;
}

void Channel::setClock(Clock clock) {
    m_clock = std::move(clock);
}

// Every interval check and time stamp here reads the time through this method, so an installed
// clock moves them all. The close timer is the exception, because it runs on the event queue's
// delay.
std::time_t Channel::now() const {
    return m_clock ? m_clock() : std::time(nullptr);
}

// Puts the controller back to Idle and builds its helpers in order of need: the configuration
// before the requests that use it, the model before the deep link handler, and the requests before
// the first fetch at the end. The last parameter is ignored.
void Channel::initialize(ChannelListener* listener, HalvernChannelAudioEngine* audioEngine,
                         qcs::Identity* identity, const std::string&) {
    m_identity = identity;
    m_sessionConfiguration = std::make_shared<qcs::Configuration>(lang::Ptr<qcs::Identity>(identity));
    m_channelConfiguration = std::make_shared<ChannelConfiguration>(m_sessionConfiguration);
    m_configurationLoaded = false;
    m_state = Idle;
    m_appActive = true;
    m_contentUpdateInProgress = false;
    releaseView();
    m_listener = listener;
    m_audioEngine = audioEngine;
    m_channelId.clear();
    m_videoId.clear();
    m_deepLinkUrl.clear();
    m_deepLinkFlag = false;
    if (qcs::isIOSVersionBelow6()) qcs::setWebCacheEnabled(true);
    m_logger = new ChannelAnalyticsLogger();
    std::string data;
    try {
        if (m_listener) data = m_listener->getChannelData();
    } catch (const std::exception&) {
        data.clear();  // an empty watch state, not a controller that failed
    }
    m_model = new ChannelModel(data);
    m_deepLinkHandler = new ChannelDeepLinkHandler(m_model);
    m_requests = new ChannelRequests(m_channelConfiguration, lang::Ptr<qcs::Identity>(identity));
    // The old links go before the new one is added, so that a repeated initialize keeps a single
    // entry for the timer event.
    m_links.clear();
    m_links.push_back(lang::event::listen(TIMER_EVENT, [this] { onCloseTimer(); }));
    fetchAllVideos();
}

// Asks for the default group, whatever group is being shown. A failure has no handler: the model
// and its time stamp stay as they were, so an overdue list is still overdue at the next
// activation.
void Channel::fetchAllVideos() {
    Handle handle = m_handle;
    m_requests->getAllVideos(DEFAULT_GROUP_ID,
                             [handle](const std::string& answer) {
                                 if (*handle) (*handle)->onAllVideosFetched(answer);
                             },
                             {});
}

// A null m_view is how the other methods tell that there is no view to reuse, reload or notify.
void Channel::releaseView() {
    m_view = nullptr;
}

// ---- opening ---------------------------------------------------------------

void Channel::openChannelView(const std::string& locale, int width, int height, const std::string& opening,
                              const std::string& entryPoint, bool playerFlag, const std::string& clientId,
                              const std::string& channelId, const std::string& videoId,
                              const std::string& groupId) {
    // These are kept in members because the open may continue only after the configuration has
    // arrived, when the branch to take is chosen from them.
    m_playerFlag = playerFlag;
    m_channelId = channelId;
    m_videoId = videoId;
    m_groupId = groupId;
    // One missing dimension replaces both: 0 by 480 becomes the full screen size, not a mix of the
    // two.
    if (width == 0 || height == 0) {
        width = qcs::getScreenWidthPixels();
        height = qcs::getScreenHeightPixels();
    }
    fetchServicesConfiguration(locale, width, height, opening, entryPoint, playerFlag, clientId);
}

void Channel::fetchServicesConfiguration(const std::string& locale, int width, int height,
                                         const std::string& opening, const std::string& entryPoint,
                                         bool playerFlag, const std::string& clientId) {
    // Copies the caller's strings, whose references may no longer be valid when the main thread
    // picks the open up again.
    const OpenArguments arguments{locale, width, height, opening, entryPoint, playerFlag, clientId};
    // Once a configuration has loaded, later opens continue within this call, so the listener can
    // be called before the open method returns.
    if (m_configurationLoaded) {
        onServicesConfigurationFetched(arguments);
        return;
    }
    // The worker touches only the session configuration; what it found is
    // handed to the main thread, where the controller may be gone by then.
    const uint64_t open = m_open;
    // Counts the fetches under way, which tells cancelChannelViewLoading that there is something
    // to cancel. The value of m_open noted above identifies this open: if it was 3 and a cancel
    // makes it 4, the result no longer matches and shows nothing.
    ++m_fetching;
    Handle handle = m_handle;
    // The worker shares ownership, so the configuration stays alive even if the controller is
    // destroyed or initialized again during the fetch.
    std::shared_ptr<qcs::Configuration> session = m_sessionConfiguration;
    // Must be called exactly once per fetch, or m_fetching stays too high. It only copies the
    // handle; the handle is read inside the posted call.
    auto finish = [handle, open, arguments](bool loaded) {
        postToMain([handle, open, arguments, loaded] {
            Channel* channel = *handle;
            if (!channel) return;
            // Holds a reference until the call ends, since a listener may give up the owner's last
            // one from inside its callback.
            lang::Ptr<Channel> self(channel);
            // The count and the loaded flag are updated before the check for a cancel: a cancelled
            // fetch is over too, and its configuration serves the next open.
            --channel->m_fetching;
            if (loaded) channel->m_configurationLoaded = true;
            if (open != channel->m_open) return;  // cancelled meanwhile
            if (loaded)
                channel->onServicesConfigurationFetched(arguments);
            else if (channel->m_listener)
                channel->m_listener->onChannelLoadingFailed();
        });
    };
    // An exception must not leave the thread body, and finish has to run on either outcome, so a
    // failure becomes a false flag here.
    auto body = [session, finish] {
        bool loaded = false;
        try {
            session->fetchConfiguration();
            loaded = true;
        } catch (const std::exception&) {
            lang::log::write(LOG_TAG, __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                             "Channel::openChannelView failed to load configuration!");
        }
        finish(loaded);
    };
    // A thread that cannot be started is reported like a failed fetch, through the same posted
    // call, so the count still goes down and the listener is told.
    try {
        lang::Ptr<lang::Thread> thread(new lang::Thread(lang::Functor(body), false));
    } catch (const std::exception&) {
        finish(false);
    }
}

// The settings come first because they may replace m_groupId, which all three branches go by. A
// video id outranks a deep link, and the channel page is what remains.
void Channel::onServicesConfigurationFetched(const OpenArguments& arguments) {
    applySocialSettings();
    if (!m_videoId.empty())
        loadSingleVideo(arguments.width, arguments.height);
    else if (!m_deepLinkUrl.empty())
        handledWithVideoId(m_deepLinkUrl, arguments.width, arguments.height);
    else
        showChannelView(arguments);
}

void Channel::applySocialSettings() {
    std::vector<social::SocialService> services;
    if (m_channelConfiguration->showFacebook()) services.push_back(social::FACEBOOK);
    if (m_channelConfiguration->showTwitter()) services.push_back(social::TWITTER);
    if (m_channelConfiguration->showWeibo()) services.push_back(social::WEIBO);
    if (m_channelConfiguration->showOther()) services.push_back(social::OTHERS);
    try {
        social::SocialManager::getInstance()->configure(services);
    } catch (const std::exception&) {
        // Sharing then offers what it offered before.
    }
    sharingBaseUrl = m_channelConfiguration->getSharingUrl();
    // Settles the group for this open. An empty one becomes the default. With the feature enabled
    // and its group set to "7", a request for "7" stays but "9" falls back to the default; with it
    // disabled, "9" stays too.
    if (m_groupId.empty()) {
        m_groupId = DEFAULT_GROUP_ID;
    } else if (m_groupId != DEFAULT_GROUP_ID && m_channelConfiguration->isGvcEnabled() &&
               m_channelConfiguration->getGvcGroupId() != m_groupId) {
        m_groupId = DEFAULT_GROUP_ID;
    }
}

void Channel::showChannelView(const OpenArguments& arguments) {
    if (m_channelConfiguration->isEnabled(m_groupId)) {
        ChannelViewOptions options;
        options.width = arguments.width;
        options.height = arguments.height;
        options.timeoutSeconds = VIEW_TIMEOUT_SECONDS;
        options.locale = arguments.locale;
        options.imagesPath = IMAGES_PATH;
        options.entryPoint = arguments.entryPoint;
        options.opening = arguments.opening;
        // Stored before the view is created or loaded, because the view is given the configuration
        // rather than these options.
        m_channelConfiguration->setViewOptions(options);
        // An existing view is reused and only loads again. The player flag and the client id
        // therefore take effect only when a view is created.
        if (!m_view)
            m_view = new ChannelView(this, m_audioEngine, m_channelConfiguration.get(), m_model.get(),
                                     m_requests.get(), m_identity, arguments.playerFlag, arguments.clientId,
                                     m_channelId, m_groupId);
        m_view->loadChannelView(m_model->getLastOpenedTimestamp(), m_channelId, m_groupId, m_deepLinkFlag);
        // While this state lasts, updateNewContent refuses to run and cancelChannelViewLoading may
        // drop the view. onChannelViewLoaded ends it.
        m_state = Loading;
    } else if (m_channelConfiguration->isRedirectEnabled(m_groupId)) {
        // The web page takes the place of the view, so the count of new videos is cleared as if
        // the channel had been opened, and the listener learns that no view will appear.
        m_model->setNewVideosCount(0, true, now());
        if (m_listener) {
            m_listener->onNewChannelContentUpdated(0);
            m_listener->onChannelCancelled();
        }
        redirect(m_channelConfiguration->getRedirectUrl(m_groupId));
    }
}

// The callers have already reported the cancel to the listener, so a refused address leaves
// nothing but the log entry.
void Channel::redirect(const std::string& address) {
    // The address comes from the session configuration: only the web.
    if (!ChannelWebView::isWebAddress(address)) {
        lang::log::write(LOG_TAG, __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                         "Channel: the redirect address is not a web address");
        return;
    }
    lang::Ptr<pf::Launcher> launcher(new pf::Launcher());
    launcher->openURL(address);
}

// An open can be cancelled in two stages: while the view loads, by releasing it, or while the
// configuration is fetched, by making the pending result stale. Returns false, with no log or
// callback, when neither is under way, for example once the view is open.
bool Channel::cancelChannelViewLoading() {
    if (m_state == Loading) {
        releaseView();
        m_state = Released;
    } else if (m_fetching > 0) {
        ++m_open;  // the open that waits for the configuration shows nothing
    } else {
        return false;
    }
    m_logger->logPageCancel(m_groupId);
    if (m_listener) m_listener->onChannelCancelled();
    return true;
}

void Channel::onChannelViewLoaded(bool success) {
    lang::Ptr<Channel> self(this);
    if (success) {
        if (m_appActive) {
            m_state = Open;
            if (m_listener) m_listener->onChannelShown();
        } else {
            // The page finished while the app was in the background. The listener hears that the
            // channel is shown only when activate(true) moves this state to Open.
            m_state = LoadedInactive;
        }
        m_model->setNewVideosCount(0, !m_model->hasNewVideosInfo(), now());
        if (m_listener) m_listener->onNewChannelContentUpdated(0);
        m_logger->logPageVisited(m_channelConfiguration->getViewOptions().entryPoint, m_groupId);
    } else {
        // The view is not released within this call. The timer event brings that about later,
        // through onCloseTimer.
        m_state = Closed;
        lang::event::postDelay(CLOSE_TIMER_DELAY, TIMER_EVENT);
        if (m_listener) m_listener->onChannelLoadingFailed();
    }
    // The opening reaches the page once.
    ChannelViewOptions options = m_channelConfiguration->getViewOptions();
    options.opening.clear();
    m_channelConfiguration->setViewOptions(options);
}

void Channel::onChannelViewClosed() {
    // Only an open view can close, so a repeated report neither posts another timer nor tells the
    // listener twice.
    if (m_state != Open) return;
    m_state = Closed;
    lang::event::postDelay(CLOSE_TIMER_DELAY, TIMER_EVENT);
    if (m_listener) m_listener->onChannelClosed();
}

void Channel::onCloseTimer() {
    // The channel may have been opened again during the delay. That open reuses the view and sets
    // Loading or Open, and the late timer must then leave it alone.
    if (m_state != Closed) return;
    m_deepLinkFlag = false;
    releaseView();
    m_state = Released;
}

void Channel::onShowCredits() {
    if (m_listener) m_listener->onShowCredits();
}

void Channel::activate(bool active) {
    m_appActive = active;
    if (active) {
        if (m_state == LoadedInactive) {
            m_state = Open;
            if (m_listener) m_listener->onChannelShown();
        }
        // The stamp is renewed only by a successful fetch, so returning to the app often does not
        // fetch the list each time.
        if (now() - stringToTime(m_model->getLastAllContentUpdatedTimestamp()) > ALL_CONTENT_UPDATE_INTERVAL)
            fetchAllVideos();
        if (m_view && m_deepLinkFlag) m_view->showBackButton();
    } else {
        // Going inactive is a point to save at, as the system may end a background app without
        // running the destructor.
        saveChannelData();
        m_channelId.clear();
    }
    if (m_view) m_view->onActivated(active);
}

// Nothing is saved without a listener or a model. Exceptions stop here because the destructor
// calls this too, and one escaping from there would end the process.
void Channel::saveChannelData() {
    if (!m_listener || !m_model) return;
    try {
        m_listener->setChannelData(m_model->toString());
    } catch (const std::exception&) {
    }
}

// ---- deep links and single videos -----------------------------------------

void Channel::openChannelViewWithUrl(const std::string& url, int width, int height, const std::string& locale,
                                     const std::string& opening, const std::string& entryPoint,
                                     bool playerFlag, const std::string& clientId,
                                     const std::string& deepLinkFlagText) {
    m_channelId.clear();
    m_groupId.clear();
    // Any non-empty text sets the flag, whatever it says. It makes activate ask the view for its
    // back button and lasts until the close timer clears it.
    m_deepLinkFlag = !deepLinkFlagText.empty();
    if (url.find(GROUP_LINK_MARKER) != std::string::npos)
        applyGroupLink(url);
    else
        m_deepLinkUrl = url;
    fetchServicesConfiguration(locale, width, height, opening, entryPoint, playerFlag, clientId);
}

// Turns a group link into an ordinary channel page open by filling in both ids.
// applySocialSettings may still replace the group.
void Channel::applyGroupLink(const std::string& url) {
    const ChannelInfo info = m_deepLinkHandler->getChannelInfo(url);
    m_channelId = info.id;
    m_groupId = info.groupId;
}

// A link that already carries a content address plays at once. Otherwise the video is looked up,
// one lookup at a time: a link arriving while another is pending is dropped.
void Channel::handledWithVideoId(const std::string& url, int width, int height) {
    const VideoInfo video = m_deepLinkHandler->getVideoInfo(url);
    if (!video.id.empty()) {
        if (!video.contentUrl.empty()) {
            playDeepLinkVideo(video, width, height);
        } else if (!m_deepLinkHandler->hasPendingVideo()) {
            // Set before the request goes out, so that the answer finds it. It keeps the size for
            // the view, which the answer does not carry.
            m_deepLinkHandler->setPendingVideo({url, width, height});
            Handle handle = m_handle;
            m_requests->getVideos(
                video.id, video.groupId,
                [handle](const std::string& answer) {
                    if (*handle) (*handle)->onDeepLinkVideoFetched(answer);
                },
                [handle] {
                    // A failed fetch lets the next video link try again.
                    if (*handle) (*handle)->m_deepLinkHandler->clearPendingVideo();
                });
        }
    }
    // Cleared whatever came of the link, or the next open would follow it again.
    m_deepLinkUrl.clear();
}

void Channel::onDeepLinkVideoFetched(const std::string& answer) {
    if (!m_deepLinkHandler->hasPendingVideo()) return;
    const VideoInfo video = m_deepLinkHandler->parseVideoInfo(answer);
    const ChannelDeepLinkHandler::PendingVideo pending = m_deepLinkHandler->getPendingVideo();
    // The copy above is taken first, then the slot is freed even if the answer holds no playable
    // video, so that the next link can start its own lookup.
    m_deepLinkHandler->clearPendingVideo();
    if (!video.id.empty() && !video.contentUrl.empty())
        playDeepLinkVideo(video, pending.width, pending.height);
}

void Channel::loadSingleVideo(int width, int height) {
    if (m_channelConfiguration->isEnabled(m_groupId)) {
        Handle handle = m_handle;
        m_requests->getVideos(
            m_videoId, m_groupId,
            [handle, width, height](const std::string& answer) {
                Channel* channel = *handle;
                if (!channel) return;
                const VideoInfo video = channel->m_deepLinkHandler->parseVideoInfo(answer);
                // An answer that names no playable video opens no view.
                if (video.id.empty() || video.contentUrl.empty()) {
                    if (channel->m_listener) channel->m_listener->onChannelLoadingFailed();
                    return;
                }
                channel->playDeepLinkVideo(video, width, height);
            },
            [handle] {
                if (*handle && (*handle)->m_listener) (*handle)->m_listener->onChannelLoadingFailed();
            });
    } else if (m_channelConfiguration->isRedirectEnabled(m_groupId)) {
        m_model->setNewVideosCount(0, true, now());
        if (m_listener) {
            m_listener->onNewChannelContentUpdated(0);
            m_listener->onChannelCancelled();
        }
        std::string address = m_channelConfiguration->getRedirectUrl(m_groupId);
        // Extends the address only in the default group with a known channel: channel "12" and
        // video "34" add "/channels/12/34". Both ids are encoded so that they stay single path
        // segments.
        if (!m_channelId.empty() && m_groupId == DEFAULT_GROUP_ID)
            address += "/channels/" + encodePathSegment(m_channelId) + "/" + encodePathSegment(m_videoId);
        redirect(address);
    }
    // The id serves one open. Left in place, it would outrank the deep link and the channel page
    // next time.
    m_videoId.clear();
}

void Channel::playDeepLinkVideo(const VideoInfo& video, int width, int height) {
    lang::Ptr<Channel> self(this);
    // Noted before a view may be created below, because the log entry tells whether one was
    // already there.
    const bool opened = m_view != nullptr;
    if (!m_view) {
        ChannelViewOptions options = m_channelConfiguration->getViewOptions();
        options.x = 0;
        options.y = 0;
        options.width = width;
        options.height = height;
        options.entryPoint = DEEP_LINK_ENTRY_POINT;
        options.imagesPath = IMAGES_PATH;
        m_channelConfiguration->setViewOptions(options);
        m_view = new ChannelView(this, m_audioEngine, m_channelConfiguration.get(), m_model.get(),
                                 m_requests.get(), m_identity, m_playerFlag, std::string(), std::string(),
                                 std::string());
    }
    // A dialog still up was opened for the previous video.
    m_sharingView.reset();
    m_view->openVideo(video);
    // A linked video skips Loading: the view counts as open at once and the listener is told
    // directly.
    m_state = Open;
    if (m_listener) m_listener->onChannelShown();
    m_logger->logPlayingVideoFromDeepLinking(video.id, video.title, opened, m_groupId);
}

// ---- content updates and watch events -------------------------------------

bool Channel::updateNewContent(UpdateOption option) {
    // Returns true only if a request was sent. It is refused during another request, while the
    // view loads, or as long as the model has no new-video information. With a view present, its
    // data is reloaded instead.
    if (m_contentUpdateInProgress || m_state == Loading || !m_model->hasNewVideosInfo()) return false;
    if (m_view) {
        m_view->reloadData();
        return false;
    }
    // With a last update at 1000 and an interval of 600, say, a call at 1599 leaves 1 and is too
    // early, while one at 1600 leaves 0 and goes ahead. Other options skip this test.
    if (option == IfDue &&
        NEW_CONTENT_UPDATE_INTERVAL + stringToTime(m_model->getLastUpdatedTimestamp()) - now() > 0)
        return false;
    Handle handle = m_handle;
    m_requests->getNewContentCount(
        m_model->getLastOpenedTimestamp(),
        [handle](int count) {
            Channel* channel = *handle;
            if (!channel) return;
            channel->m_contentUpdateInProgress = false;
            channel->m_model->setNewVideosCount(count, true, channel->now());
            if (channel->m_listener) channel->m_listener->onNewChannelContentUpdated(count);
        },
        [handle] {
            Channel* channel = *handle;
            if (!channel) return;
            channel->m_contentUpdateInProgress = false;
            // Every third failure reports the stored count again and stamps
            // it, which puts the next due request off by the interval.
            if (s_failedUpdates++ >= 2) {
                // The first two failures see 0 and 1 and only count up; the third sees 2 and gets
                // here. The counter is not part of the controller, and a success does not reset
                // it.
                const int count = channel->m_model->getNewVideosCount();
                channel->m_model->setNewVideosCount(count, true, channel->now());
                if (channel->m_listener) channel->m_listener->onNewChannelContentUpdated(count);
                s_failedUpdates = 0;
            }
        });
    // Allows one request at a time. Both callbacks clear it, so a failure does not block later
    // updates.
    m_contentUpdateInProgress = true;
    return true;
}

int Channel::numOfNewContent() const {
    return m_model->getNewVideosCount();
}

void Channel::onAllVideosFetched(const std::string& answer) {
    // The stamp restarts the interval that activate checks.
    m_model->setContentVideos(answer, timeToString(now()));
}

void Channel::setViewData(const util::JSON& data) {
    // Data without a usable time leaves the stored one alone. That time is the starting point for
    // counting new content.
    if (data.isObject() && data.hasString("lastOpenedTimestamp") &&
        !data.getString("lastOpenedTimestamp").empty())
        m_model->setLastOpenedTimestamp(data.getString("lastOpenedTimestamp"));
}

void Channel::onVideoStarted(const std::string& videoId, const std::string& videoName,
                             const std::string& playbackQuery) {
    // Decided at the start because the watch is recorded before onVideoEnded runs, which would
    // make every video look watched. Empty means that this is not a first viewing.
    m_firstTimeVideo = m_model->isVideoWatched(videoId) ? std::string() : videoId;
    if (!m_firstTimeVideo.empty()) m_logger->logVideoFirstTimeStarted(videoName, m_groupId);
    if (!playbackQuery.empty()) m_requests->logVideoPlaybackStarted(playbackQuery, {}, {});
}

void Channel::onVideoEnded(const std::string& videoId, const std::string& videoName, bool skip,
                           float position, float duration, bool firstOfDay) {
    if (skip) return;
    // Rounds to the nearest second: 12.4 gives 12 and 12.5 gives 13.
    const int32_t seconds = static_cast<int32_t>(std::floor(position + 0.5f));
    // A video of no (or an unknown) length never counts as completed.
    float fraction = duration > 0 ? std::min(1.0f, position / duration) : 0.0f;
    // A negative position would give a negative share, which becomes 0. At the other end, 66 of 60
    // seconds was already capped at 1.
    if (!(fraction >= 0)) fraction = 0;
    m_logger->logVideoViewed(videoName, seconds, fraction, m_groupId);
    // The view has recorded the watch by now: whether it is the first one
    // was noted when the video started.
    if (videoId == m_firstTimeVideo && fraction >= 1.0f)
        m_logger->logVideoFirstTimeCompleted(videoName, m_groupId);
    if (firstOfDay) m_logger->logVideoViewedDaily(videoName, m_groupId);
    saveChannelData();
    // The end event needs less than a first completion does: 58 of 60 seconds is about 96.7
    // percent, which sends this event but does not log the video as completed.
    if (fraction * 100.0f >= 95.0f) logQuartile(videoId, EVENT_END);
}

void Channel::onVideoQuartile(const std::string& videoId, const std::string& quartile) {
    logQuartile(videoId, quartile);
}

// Both callbacks are empty, so a tracking event that fails to send is dropped without a retry.
void Channel::logQuartile(const std::string& videoId, const std::string& quartile) {
    m_requests->logTrackingEvent(videoId, quartile, {}, {});
}

void Channel::onAllVideosWatched() {
    m_logger->logAllVideosViewed(m_groupId);
}

void Channel::onAllEpisodesWatched() {
    m_logger->logAllEpisodesViewed(m_groupId);
}

void Channel::logEvent(const std::string& name, const std::map<std::string, std::string>& parameters) {
    m_logger->logEvent(name, parameters);
}

// ---- sharing -------------------------------------------------------------

namespace {

// The dialog may be on the stack reporting to us: it goes in a later frame.
void dropLater(std::unique_ptr<ChannelSharingDialog> dialog) {
    if (!dialog) return;
    // The queued call must be copyable, which a unique_ptr capture would prevent. The dialog is
    // destroyed together with the last copy of that call, while the caller's own pointer is empty
    // at once.
    std::shared_ptr<ChannelSharingDialog> dying(std::move(dialog));
    postToMain([dying] {});
}

}  // namespace

void Channel::shareVideo(const VideoInfo& video) {
    // One dialog at a time: a second share is ignored until the first has completed or been
    // dismissed.
    if (m_sharingView) return;
    m_sharingRequest.sharingType = 1;
    m_sharingRequest.title = video.marketingName;
    m_sharingRequest.text = SHARE_TEXT;
    m_sharingRequest.imageURL = video.thumbnailUrl;
    m_sharingRequest.url = video.sharingUrl;
    m_sharingRequest.weiboMention = WEIBO_MENTION;
    const ChannelViewOptions options = m_channelConfiguration->getViewOptions();
    Handle handle = m_handle;
    // Both callbacks go through the handle, since the dialog may report after the controller has
    // gone.
    m_sharingView = ChannelSharingDialog::create(
        0, 0, options.width, options.height, m_sharingRequest,
        [handle](const std::vector<social::SharingResponse>& responses) {
            if (*handle) (*handle)->onSharingCompleted(responses);
        },
        [handle] {
            if (*handle) (*handle)->onSharingViewDismissed();
        });
    if (!m_sharingView) {
        // No dialog to share with: the share ends at once, after the view
        // has paused its player.
        postToMain([handle] {
            if (*handle) (*handle)->onSharingViewDismissed();
        });
        return;
    }
    m_logger->logSharingViewOpened(SHARE_ENTRY_POINT, video.category, video.id, video.title, m_groupId);
}

void Channel::onSharingViewDismissed() {
    // A dismissed dialog is closed: the next share may open one again.
    dropLater(std::move(m_sharingView));
    if (m_view) m_view->resumeAfterShare();
}

// Sorts the services by result: 1 succeeded, 2 failed, and the share counts as cancelled only if
// every result is 0, or there are none. Results 1, 0 and 2 log a start with all three names, a
// completion with the first and an error with the last.
void Channel::onSharingCompleted(const std::vector<social::SharingResponse>& responses) {
    dropLater(std::move(m_sharingView));
    std::vector<std::string> all, succeeded, failed;
    bool cancelled = true;
    for (const social::SharingResponse& response : responses) {
        const std::string name = social::serviceName(static_cast<social::SocialService>(response.service));
        all.push_back(name);
        if (response.result == 1) succeeded.push_back(name);
        if (response.result == 2) failed.push_back(name);
        if (response.result != 0) cancelled = false;
    }
    // The log entries describe the view's current video, so without a view there is nothing to log
    // or resume.
    if (!m_view) return;
    const VideoInfo video = m_view->getCurrentVideo();
    if (cancelled) {
        m_logger->logSharingViewCancelled(SHARE_ENTRY_POINT, video.category, video.id, video.title,
                                          m_groupId);
    } else {
        m_logger->logSharingStarted(SHARE_ENTRY_POINT, all, video.category, video.id, video.title, m_groupId,
                                    0, false);
    }
    if (!succeeded.empty())
        m_logger->logSharingComplete(SHARE_ENTRY_POINT, succeeded, video.category, video.id, video.title,
                                     m_groupId, 0, false);
    if (!failed.empty())
        m_logger->logSharingError(SHARE_ENTRY_POINT, failed, video.category, video.id, video.title,
                                  m_groupId);
    m_view->resumeAfterShare();
}

}  // namespace channel
