/*
 * Runs the channel screen as a state machine over a web page, a video player and ads.
 * loadChannelView asks for the page's address; the page's own ready call leads through Ready to
 * Shown, and a failure or time-out leads to Failed. Calls from the page then open videos, with or
 * without an ad before them, and the player's reports lead back to Shown. Answers that may come
 * late or from another thread travel as events carrying a load, ad or view number, and a number
 * that is no longer current is ignored. Handlers hold a reference to the view while they call out,
 * because a listener may drop it.
 */
#include "cloud/channel/ChannelView.h"

#include "engine/lang/Log.h"

#include <atomic>
#include <exception>
#include <map>

#include "cloud/channel/ChannelAdsManager.h"
#include "cloud/channel/ChannelConfiguration.h"
#include "cloud/channel/ChannelConstants.h"
#include "cloud/channel/ChannelModel.h"
#include "cloud/channel/ChannelPageCalls.h"
#include "cloud/channel/ChannelRequests.h"
#include "cloud/channel/ChannelUtils.h"
#include "cloud/channel/ChannelVideoPlayer.h"
#include "cloud/channel/ChannelViewListener.h"
#include "cloud/channel/ChannelWebView.h"
#include "cloud/channel/HalvernChannelAudioEngine.h"
#include "engine/framework/App.h"
#include "engine/framework/Events.h"
#include "engine/lang/event/Events.h"
#include "engine/util/JSON.h"

namespace channel {

namespace {

struct Sound {
    const char* name;
    const char* file;
};
// The name is the key under which a sound is loaded, played and unloaded; the page may name one of
// these in its play-sound call.
const Sound SOUNDS[] = {
    {"channel_toggle_button", "channel_toggle_button.mp3"},
    {"channel_swipe", "channel_swipe.mp3"},
    {"marbo_transition", "marbo_transition.mp3"},
};

const char* const FIRST_AD_CHANNEL = "featured";
// A page call that names this channel leaves the ads' channel as it is.
const char* const IGNORED_CHANNEL = "channels";
const char* const AD_PARAMETER = "channel";
const char* const SHARE_BUTTON = "share";
const char* const SHARE_IMAGE = "/share_vid_player.png";
const int SHARE_POSITION = 1;
const float AGE_RATING_SECONDS = 3.0f;
const int AGE_RATING_POSITION = 3;

// Loads, ads and views draw from one counter, so no number is ever reused.
uint64_t nextNumber() {
    static std::atomic<uint64_t> counter{0};
    // The first number handed out is 1, so 0 never stands for a load, an ad or a view.
    return ++counter;
}

// The end reasons 3 to 6 count as failed playback; onVideoEnded does not mark such a video as
// watched.
bool isPlayerError(int reason) {
    return reason >= 3 && reason <= 6;
}

}  // namespace

ChannelView::ChannelView(ChannelViewListener* listener, HalvernChannelAudioEngine* audioEngine,
                         ChannelConfiguration* configuration, ChannelModel* model, ChannelRequests* requests,
                         qcs::Identity* identity, bool playerFlag, const std::string& clientId,
                         const std::string& channelId, const std::string& groupId)
    : m_configuration(configuration),
      m_model(model),
      m_requests(requests),
      m_identity(identity),
      m_audioEngine(audioEngine),
      m_listener(listener),
      m_playerFlag(playerFlag),
      m_clientId(clientId),
      m_channelId(channelId),
      m_groupId(groupId),
      m_serial(nextNumber()) {
    if (m_audioEngine) {
        for (const Sound& sound : SOUNDS) {
            // A sound file that is missing or bad leaves the view silent.
            try {
                m_audioEngine->loadSound(std::string(SOUND_FOLDER) + sound.file, sound.name);
            } catch (const std::exception&) {
            }
        }
    }
    // One client is left without back-key handling. For the others the key reaches the page only
    // while it is shown, not during a video or an ad.
    if (m_clientId != NO_BACK_KEY_CLIENT) {
        m_links.push_back(lang::event::listen(framework::KEY_UP, [this](framework::App::KeyType key) {
            if (key == framework::App::KEY_BACK && m_state == Shown && m_webView) m_webView->onBackKeyUp();
        }));
    }
    // Every living view hears this event, so each compares the serial and reacts only to a close
    // meant for itself. The state is set before the listener is told, so the listener already
    // finds the view closed.
    m_links.push_back(lang::event::listen(closeEvent, [this](uint64_t serial) {
        if (serial != m_serial) return;
        lang::Ptr<ChannelView> self(this);
        m_state = Closed;
        if (m_listener) m_listener->onChannelViewClosed();
    }));
    m_links.push_back(
        lang::event::listen(frontUrlEvent, [this](const std::string& url, const std::string& token,
                                                  uint64_t load) { onFrontUrl(url, token, load); }));
    m_links.push_back(lang::event::listen(loadFailedEvent, [this](uint64_t load) { onLoadFailed(load); }));
    // The ad events carry the view's serial for the same reason: another view may use the same
    // placement name.
    m_links.push_back(
        lang::event::listen(adHiddenEvent, [this](const std::string& placement, uint64_t serial) {
            if (serial == m_serial) adHidden(placement);
        }));
    m_links.push_back(lang::event::listen(adTimeoutEvent, [this](uint64_t ad) { adTimedOut(ad); }));
}

ChannelView::~ChannelView() {
    // The event handlers capture this, so they go first; left to the member's own destruction,
    // they would stay connected throughout this body.
    m_links.clear();
    if (m_audioEngine) {
        for (const Sound& sound : SOUNDS) {
            // An exception leaving a destructor ends the program, so a failed unload is swallowed,
            // and the remaining sounds still get their turn.
            try {
                m_audioEngine->unloadSound(sound.name);
            } catch (const std::exception&) {
            }
        }
    }
    // Parts someone else still holds report to no one from now on.
    if (m_player) m_player->setListener(nullptr);
    if (m_webView) m_webView->setListener(nullptr);
}

lang::Ptr<ChannelWebView> ChannelView::createWebView(int x, int y, int width, int height) {
    // The web view and the player report to this view through a plain pointer, which is why the
    // destructor clears it in both.
    return lang::Ptr<ChannelWebView>(new ChannelWebView(x, y, width, height, this));
}

lang::Ptr<ChannelAdsManager> ChannelView::createAdsManager(qcs::Identity* identity, int width, int height) {
    return lang::Ptr<ChannelAdsManager>(new ChannelAdsManager(identity, width, height, this));
}

lang::Ptr<ChannelVideoPlayer> ChannelView::createVideoPlayer(const std::string& imagesPath) {
    return lang::Ptr<ChannelVideoPlayer>(new ChannelVideoPlayer(imagesPath, this, m_playerFlag));
}

void ChannelView::playSound(const std::string& name) {
    if (!m_audioEngine || name.empty()) return;
    // A sound that fails must not break off the page call or the state change that asked for it.
    try {
        m_audioEngine->playSound(name);
    } catch (const std::exception&) {
    }
}

// ---- loading -------------------------------------------------------------

void ChannelView::loadChannelView(const std::string& lastOpenedTimestamp, const std::string& channelId,
                                  const std::string& groupId, bool showBackButton) {
    lang::Ptr<ChannelView> self(this);
    // The old video is closed before the state becomes Loading: should close() report back at once
    // and set Shown, the next line still has the last word.
    if ((m_state == PreRoll || m_state == Playing) && m_player) m_player->close();
    m_state = Loading;
    // The new number makes every address, failure or time-out event of an earlier load stale.
    m_load = nextNumber();
    m_accessToken.clear();
    // With no ad break open, a time-out still pending for an earlier ad does nothing.
    m_adBreak = AdBreak::None;
    m_channelId = channelId;
    m_groupId = groupId;
    m_lastOpenedTimestamp = lastOpenedTimestamp;
    m_showBackButtonOnLoad = showBackButton;

    // The gaming placements apply only when that feature is on and the requested group is the
    // configured one; without a configuration the ordinary names are used.
    const bool gaming =
        m_configuration && m_configuration->isGvcEnabled() && m_groupId == m_configuration->getGvcGroupId();
    m_prerollPlacement = gaming ? "ChannelGamingPreroll" : "ChannelInterstitial";
    m_midrollPlacement = gaming ? "ChannelGamingMidroll" : "ChannelMidroll";

    const ChannelViewOptions options =
        m_configuration ? m_configuration->getViewOptions() : ChannelViewOptions();
    // The web view is made once and serves later loads too, so position and size are taken from
    // the options of the first load.
    if (!m_webView) m_webView = createWebView(options.x, options.y, options.width, options.height);

    // The callbacks capture this copy and not the view: they may run on the request's worker,
    // after the view is gone. The posted event finds the view only if it still listens.
    const uint64_t load = m_load;
    if (m_requests) {
        m_requests->getChannelFrontUrl(
            [load](const std::string& url, const std::string& token) {
                lang::event::post(frontUrlEvent, url, token, load);
            },
            [load] { lang::event::post(loadFailedEvent, load); });
    } else {
        // Without a request object the load fails through the same event as a failed request.
        lang::event::post(loadFailedEvent, load);
    }
    // The time-out is posted for every load and never withdrawn; onLoadFailed ignores it once the
    // load has left Loading or been replaced. A negative setting counts as 0.
    lang::event::postDelay(static_cast<float>(options.timeoutSeconds > 0 ? options.timeoutSeconds : 0),
                           loadFailedEvent, load);
}

void ChannelView::onFrontUrl(const std::string& url, const std::string& token, uint64_t load) {
    // Drops an address that belongs to an earlier load or that comes after this one has already
    // failed or timed out.
    if (load != m_load || m_state != Loading || !m_webView) return;
    // Kept until the page reports ready, when enterReady hands it over.
    m_accessToken = token;
    // An address the web view refuses would only wait for the time-out.
    if (!m_webView->loadURL(url)) {
        lang::Ptr<ChannelView> self(this);
        setState(Failed);
    }
}

void ChannelView::onLoadFailed(uint64_t load) {
    // The first failure wins: it moves the state to Failed, so the time-out that follows for the
    // same load is ignored and the listener hears of it once.
    if (load != m_load || m_state != Loading) return;
    lang::log::write("Channel/ChannelView", __FILE__, "onLoadFailed", __LINE__, lang::log::LEVEL_WARNING,
                     "The channel's front page did not come (no address, or the time-out)");
    lang::Ptr<ChannelView> self(this);
    setState(Failed);
}

void ChannelView::reloadData() {
    if (m_webView) m_webView->reloadData();
}

void ChannelView::onActivated(bool active) {
    if (m_webView) m_webView->onActivated(active);
}

void ChannelView::showBackButton() {
    if (m_webView) m_webView->showBackButton();
}

// ---- states --------------------------------------------------------------

void ChannelView::setState(State state) {
    m_state = state;
    switch (state) {
        case Ready:
            enterReady();
            break;
        case Shown:
            enterShown();
            break;
        case PreRoll:
            enterPreRoll();
            break;
        case Playing:
            playFromStart();
            break;
        case Failed:
            if (m_listener) m_listener->onChannelViewLoaded(false);
            break;
        case Credits:
            if (m_webView) m_webView->hide();
            break;
        default:
            break;
    }
}

void ChannelView::enterReady() {
    if (!m_webView) return;
    const uint64_t load = m_load;
    m_webView->show();
    // The token came with the address, fetched on the request's worker:
    // asking the identity here could log in over the network on the main
    // thread.
    const std::string token = m_identity ? m_accessToken : std::string();
    // The page gets its configuration and watch state before it is told which channel to open.
    if (m_configuration && m_model)
        m_webView->onInitialized(*m_configuration, *m_model, m_lastOpenedTimestamp, token, m_clientId);
    // An empty channel id opens the default view of the group.
    if (!m_channelId.empty())
        m_webView->openChannel(m_channelId, m_groupId);
    else
        m_webView->openDefaultView(m_groupId);
    if (m_showBackButtonOnLoad) m_webView->showBackButton();
    // The timestamp belongs to this one opening and has been handed to the page above.
    m_lastOpenedTimestamp.clear();
    if (m_listener) m_listener->onChannelViewLoaded(true);
    // The listener may have started another load or closed the view.
    if (load != m_load || m_state != Ready) return;
    playSound("marbo_transition");
    setState(Shown);
}

void ChannelView::enterShown() {
    m_adBreak = AdBreak::None;
    // Without a page there is nothing to return to, so the view counts as closed and the listener
    // is told at once.
    if (!m_webView) {
        m_state = Closed;
        if (m_listener) m_listener->onChannelViewClosed();
        return;
    }
    m_webView->showPage();
    setUpAds();
}

void ChannelView::setUpAds() {
    // Ads are set up once, and only after the model knows of a watched video. Because enterShown
    // calls this on each return to the page, a viewer without history gets the ads manager on the
    // first return after a video has been recorded.
    if (!m_model || !m_model->hasWatchedVideos() || m_adsManager) return;
    const ChannelViewOptions options =
        m_configuration ? m_configuration->getViewOptions() : ChannelViewOptions();
    m_adsManager = createAdsManager(m_identity, options.width, options.height);
    if (!m_adsManager) return;
    m_adsManager->addPlacement(m_prerollPlacement);
    m_adsManager->addPlacement(m_midrollPlacement);
    // Comes last, since setCurrentChannel needs the manager in place and requests the first
    // pre-roll ad.
    setCurrentChannel(FIRST_AD_CHANNEL);
}

bool ChannelView::setCurrentChannel(const std::string& name) {
    // Naming the current channel again does nothing, so a page that repeats its call causes no
    // extra ad request. The result is true only when the channel changed.
    if (!m_adsManager || name == m_currentAdChannel) return false;
    m_currentAdChannel = name;
    const std::map<std::string, std::string> parameters{{AD_PARAMETER, name}};
    m_adsManager->setPlacementParameters(m_prerollPlacement, parameters);
    m_adsManager->setPlacementParameters(m_midrollPlacement, parameters);
    // Only the pre-roll is requested here; the mid-roll is requested in onVideoLoaded, once a
    // video that has cue points is running.
    m_adsManager->refresh(m_prerollPlacement);
    return true;
}

// Opens an ad break and arms a fallback, so that playback goes on even if the ad never reports
// that it was hidden. The fresh number keeps the fallback of an earlier ad from ending this one.
void ChannelView::awaitAd(AdBreak kind) {
    m_adBreak = kind;
    m_ad = nextNumber();
    lang::event::postDelay(AD_FALLBACK_SECONDS, adTimeoutEvent, m_ad);
}

// The close is carried out by the closeEvent handler set up in the constructor; the serial limits
// it to this view.
void ChannelView::closeLater() {
    lang::event::postDelay(CLOSE_DELAY_SECONDS, closeEvent, m_serial);
}

void ChannelView::enterPreRoll() {
    // The ad plays alone: the video played before it stops now.
    if (m_player) m_player->close();
    if (m_webView) m_webView->dimPage();
    if (m_adsManager) {
        // When the ad shows, the view stays in PreRoll and adHidden starts the video later.
        // Otherwise a new ad is requested for next time and the video starts now.
        if (m_adsManager->show(m_prerollPlacement)) {
            m_adsManager->setPlacementContext(m_prerollPlacement, {{AD_PARAMETER, m_currentVideo.category},
                                                                   {"videoId", m_currentVideo.id},
                                                                   {"videoName", m_currentVideo.title}});
            // Counted only when an ad was really shown. The path without one leaves the count
            // alone, so the next video may ask for an ad again.
            if (m_model) m_model->countAdFreeVideo();
            awaitAd(AdBreak::PreRoll);
            return;
        }
        m_adsManager->refresh(m_prerollPlacement);
    }
    playFromStart();
}

void ChannelView::playFromStart() {
    m_state = Playing;
    // Clears the position a mid-roll ad may have left behind, so that a new video does not start
    // in the middle.
    m_resumePosition = 0;
    startPlayback();
}

// ---- page calls ------------------------------------------------------------

void ChannelView::onWebViewPageLoaded(bool success, const std::string&, pf::WebView*) {
    // A page that has loaded is not yet usable: loading ends well only with the page's own ready
    // call. A failure counts only while loading.
    if (m_state != Loading || success) return;
    lang::log::write("Channel/ChannelView", __FILE__, "onWebViewPageLoaded", __LINE__, lang::log::LEVEL_WARNING,
                     "The channel's front page failed to load");
    lang::Ptr<ChannelView> self(this);
    setState(Failed);
}

int ChannelView::onWebViewLinkClicked(const std::string&, pf::WebView*) {
    // The state alone decides the answer; the address is not looked at.
    return m_state == Shown ? 0 : 1;
}

void ChannelView::onWebViewCallFromJavaScript(const std::string& call, pf::WebView*) {
    lang::Ptr<ChannelView> self(this);
    const PageCall kind = recognizePageCall(call);
    switch (kind) {
        case PageCall::None:
            break;
        case PageCall::Ready:
            // A ready call outside Loading is ignored, so a page that repeats it cannot run the
            // opening steps again.
            if (m_state == Loading) setState(Ready);
            break;
        case PageCall::PlaySound:
            playSound(parsePlaySound(call));
            break;
        case PageCall::SetViewData: {
            util::JSON data;
            // The argument is parsed first; one that does not parse never reaches the listener.
            if (parseJsonArgument(call, kind, data) && m_listener) m_listener->setViewData(data);
            break;
        }
        case PageCall::OpenVideo:
            if (m_state == Shown) openVideoAddress(quotedArgument(call, kind));
            break;
        case PageCall::LogEvent: {
            std::string name;
            std::map<std::string, std::string> parameters;
            parseLogEvent(call, name, parameters);
            if (!name.empty() && m_listener) m_listener->logEvent(name, parameters);
            break;
        }
        case PageCall::LogDebug:
            parseLogDebug(call);
            break;
        case PageCall::Close:
            // The close is delayed through an event, so the view is not closed from inside the
            // page's own call.
            closeLater();
            break;
        case PageCall::AllVideosWatched:
            if (m_listener) m_listener->onAllVideosWatched();
            break;
        case PageCall::AllEpisodesWatched:
            if (m_listener) m_listener->onAllEpisodesWatched();
            break;
        case PageCall::SetCurrentChannel: {
            const std::string name = parseCurrentChannel(call);
            if (!name.empty() && name != IGNORED_CHANNEL) setCurrentChannel(name);
            break;
        }
        case PageCall::OpenVideoV2:
            // This call may also replace a running video. The state is set directly, without the
            // entry work of Shown, because playVideo chooses the next state at once; if it refuses
            // the record, the view is left in Shown.
            if (m_state == Shown || m_state == Playing) {
                m_state = Shown;
                playVideo(parseOpenVideo(call));
            }
            break;
        case PageCall::Share:
            if (m_listener) m_listener->shareVideo(parseShareVideo(call));
            break;
        case PageCall::ShowCredits:
            setState(Credits);
            if (m_listener) m_listener->onShowCredits();
            break;
    }
}

// ---- playback --------------------------------------------------------------

void ChannelView::openVideo(const VideoInfo& video) {
    lang::Ptr<ChannelView> self(this);
    if (m_player) m_player->close();
    playVideo(video);
}

void ChannelView::resumeAfterShare() {
    // Playback resumes only if the share itself paused it: a video the viewer had already paused
    // stays paused. The flag is then cleared for the next share.
    if (m_player && m_state == Playing && !m_pausedBeforeShare) m_player->resume();
    m_pausedBeforeShare = false;
}

void ChannelView::playVideo(const VideoInfo& video) {
    if (video.id.empty() || video.contentUrl.empty()) return;
    // Works on a copy, so the caller's record stays as it was and opening it again does not add
    // the device query twice.
    m_currentVideo = video;
    m_currentVideo.started = false;
    prepareVideoUrls(m_currentVideo, m_configuration ? m_configuration->getDeviceQuery() : std::string());
    const bool watched = m_model && m_model->hasWatchedVideos();
    // An ad is due only when the model's count is 0 and something has been watched. With a count
    // of 2 the video starts at once and is counted. With 0 and noAds set it also starts at once
    // but is not counted, so the ad stays due for the next video.
    if (!m_model || m_model->getAdFreeVideos() != 0 || !watched) {
        playFromStart();
        if (m_model) m_model->countAdFreeVideo();
    } else if (m_currentVideo.noAds) {
        playFromStart();
    } else {
        setState(PreRoll);
    }
}

void ChannelView::openVideoAddress(const std::string& address) {
    std::string query;
    std::map<std::string, std::string> params;
    // For "v.mp4?id=7&name=A&noAds=1" this gives id "7", title "A" and no ad. Without exactly one
    // "?" the map stays empty; the video can still play, but without an id neither its start nor
    // its end is reported to the listener.
    parseUrlQuery(address, query, params);
    // A fresh record: nothing of the previous video (its cue points, length,
    // rating, share data) belongs to this one.
    VideoInfo video;
    video.playbackQuery = query;
    const auto id = params.find("id");
    if (id != params.end()) video.id = id->second;
    const auto name = params.find("name");
    if (name != params.end()) video.title = name->second;
    // The key alone counts, whatever its value, but it needs a "=" to be found at all.
    video.noAds = params.count("noAds") != 0;
    video.contentUrl = address + (address.find('?') != std::string::npos ? "&" : "?") +
                       (m_configuration ? m_configuration->getDeviceQuery() : std::string());
    m_currentVideo = video;
    if (video.noAds || !m_model || m_model->getAdFreeVideos() != 0 || !m_model->hasWatchedVideos())
        playFromStart();
    else
        setState(PreRoll);
}

void ChannelView::startPlayback() {
    if (m_currentVideo.contentUrl.empty()) return;
    const ChannelViewOptions options =
        m_configuration ? m_configuration->getViewOptions() : ChannelViewOptions();
    // The player is made at the first playback and reused afterwards.
    if (!m_player) m_player = createVideoPlayer(options.imagesPath);
    if (!m_player) return;
    m_player->setVideo(m_currentVideo.contentUrl, m_resumePosition);
    // The button needs both the video's own permission and the configuration's.
    if (m_currentVideo.shareable && m_configuration && m_configuration->isSharingEnabled())
        m_player->addExtraButton(SHARE_BUTTON, options.imagesPath + SHARE_IMAGE, SHARE_POSITION);
    if (m_configuration && m_configuration->isVideoAgeRatingEnabled())
        m_player->addExtraLayer(getAgeRatingImage(m_currentVideo.ageRating), AGE_RATING_SECONDS,
                                AGE_RATING_POSITION);
    // The reused player may still hold the previous video's points. The quartile points must be in
    // the record before the list is handed over two lines below.
    m_player->clearCuePoints();
    addQuartileCuePoints();
    m_player->setCuePoints(m_currentVideo.cuePoints);
    m_player->play();
    m_player->show();
}

void ChannelView::addQuartileCuePoints() {
    // Rebuilt on every start, so a record started again is not tracked twice.
    std::vector<CuePointInfo>& points = m_currentVideo.cuePoints;
    // Only the quartile points are removed; the points that came with the video stay.
    std::erase_if(points, [](const CuePointInfo& cue) { return cue.type == QUARTILE; });
    if (m_currentVideo.length <= 0) return;
    const double length = m_currentVideo.length;
    // The length is in milliseconds and cue times are in seconds, so each factor is the fraction
    // divided by 1000: a length of 120000 puts the points at 30, 60 and 90 seconds.
    points.push_back({EVENT_Q25, QUARTILE, static_cast<float>(length * 0.00025)});
    points.push_back({EVENT_Q50, QUARTILE, static_cast<float>(length * 0.0005)});
    points.push_back({EVENT_Q75, QUARTILE, static_cast<float>(length * 0.00075)});
}

std::string ChannelView::getAgeRatingImage(const std::string& ageRating) {
    // The names begin with "/" because addExtraLayer appends them directly to the image folder.
    static const std::map<std::string, std::string> images{{"FI_S", "/age_rate_s.png"},
                                                           {"FI_7", "/age_rate_7.png"},
                                                           {"FI_12", "/age_rate_12.png"},
                                                           {"FI_16", "/age_rate_16.png"},
                                                           {"FI_18", "/age_rate_18.png"}};
    const auto found = images.find(ageRating);
    return found != images.end() ? found->second : "/age_rate";
}

// ---- the player's reports ------------------------------------------------

void ChannelView::onVideoLoaded() {
    // One start is reported once: further load reports are dropped until the video has ended or
    // another record is opened.
    if (!m_player || m_state != Playing || m_currentVideo.started) return;
    lang::Ptr<ChannelView> self(this);
    m_currentVideo.started = true;
    if (m_webView) m_webView->showPage();
    if (m_listener && !m_currentVideo.id.empty())
        m_listener->onVideoStarted(m_currentVideo.id, m_currentVideo.title, m_currentVideo.playbackQuery);
    // Requests the mid-roll ad early, so that it can be ready when a cue point is reached.
    // Quartile points count here as well.
    if (m_adsManager && !m_currentVideo.cuePoints.empty()) m_adsManager->refresh(m_midrollPlacement);
}

void ChannelView::onCloseButtonPressed() {
    lang::Ptr<ChannelView> self(this);
    // Entering Shown brings the page back and gives setUpAds another chance.
    setState(Shown);
}

void ChannelView::onVideoEnded(int reason, float position, float duration) {
    lang::Ptr<ChannelView> self(this);
    m_currentVideo.started = false;
    // This report leaves the state alone; the return to the page comes with onPlayListEnded or the
    // close button.
    if (m_currentVideo.id.empty()) return;
    // Reason 4 gives the page a player error and leaves the model untouched. Reason 2, closed by
    // the user, still counts as watched, and the page is told so with false as the second
    // argument; only reason 0 gives true.
    const bool skip = isPlayerError(reason);
    // Stays false unless the model sets it, and so for every failed video.
    bool firstOfDay = false;
    // A video that could not be played was not watched.
    if (!skip && m_model) m_model->setVideoWatched(m_currentVideo.id, firstOfDay);
    if (m_webView) {
        if (skip)
            m_webView->onVideoPlayerError(reason);
        else
            m_webView->onVideoWatched(m_currentVideo.id, reason == 0);
    }
    if (m_listener)
        m_listener->onVideoEnded(m_currentVideo.id, m_currentVideo.title, skip, position, duration,
                                 firstOfDay);
}

void ChannelView::onPlayListEnded() {
    lang::Ptr<ChannelView> self(this);
    setState(Shown);
}

void ChannelView::onShareButtonPressed() {
    lang::Ptr<ChannelView> self(this);
    if (m_listener) m_listener->shareVideo(m_currentVideo);
    // Tested after the listener's call, not before it. The video is paused for the share, and a
    // pause the viewer had made earlier is remembered for resumeAfterShare.
    if (!m_player) return;
    if (m_player->isPaused())
        m_pausedBeforeShare = true;
    else
        m_player->pause();
}

void ChannelView::onCuePointReached(const pf::VideoPlayerListener::CuePoint& cuePoint) {
    lang::Ptr<ChannelView> self(this);
    // Quartile points are only reported; every other point is a place for a mid-roll ad.
    if (cuePoint.value == QUARTILE) {
        if (m_listener) m_listener->onVideoQuartile(m_currentVideo.id, cuePoint.name);
        return;
    }
    if (!m_adsManager || !m_player || !m_adsManager->show(m_midrollPlacement)) return;  // the video goes on
    m_player->close();
    // The video is closed for the ad and later reopened here: a point at 95.5 seconds makes
    // adHidden start it again at 95.5.
    m_resumePosition = cuePoint.time;
    awaitAd(AdBreak::MidRoll);
}

// ---- the ads' reports ----------------------------------------------------

void ChannelView::onAdHidden(const std::string& placement) {
    // May come on the ads manager's thread: only the serial is read here.
    lang::event::post(adHiddenEvent, placement, m_serial);
}

void ChannelView::adHidden(const std::string& placement) {
    lang::Ptr<ChannelView> self(this);
    // Both the ad's own report and the fallback time-out end up here, so each branch must work
    // only once per break. For the pre-roll the state sees to that, as it is Playing afterwards;
    // for the mid-roll the state stays Playing throughout, so m_adBreak is tested and cleared.
    if (placement == m_prerollPlacement && m_state == PreRoll) {
        m_adBreak = AdBreak::None;
        setState(Playing);
    } else if (placement == m_midrollPlacement && m_state == Playing && m_player &&
               m_adBreak == AdBreak::MidRoll) {
        // The video goes on where the ad began.
        m_adBreak = AdBreak::None;
        m_player->setVideo(m_currentVideo.contentUrl, m_resumePosition);
        m_player->play();
        m_player->show();
    }
}

void ChannelView::adTimedOut(uint64_t ad) {
    // Acts only for the latest ad, and only while its break is still open. It then takes the same
    // path as a hidden ad.
    if (ad != m_ad || m_adBreak == AdBreak::None) return;
    adHidden(m_adBreak == AdBreak::PreRoll ? m_prerollPlacement : m_midrollPlacement);
}

}  // namespace channel
