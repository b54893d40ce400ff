/*
 * Drives one full-screen video ad from its description to the end of its last showing. Both load
 * paths, plain and VAST, meet in loadVideo, which sets up the player and starts the end card and
 * the download. These two finish in either order: each handler stores its own ready flag and looks
 * at the other's, and the later one clears m_loading and reports READY. show needs both flags, and
 * reset hands the cached file back and drops the tracking addresses. Reports to the listener can
 * lead back into this object, so state is changed before most of them.
 */
#include "cloud/ads/VideoView.h"

#include <cmath>
#include <map>
#include <vector>

#include "cloud/ads/AdRequester.h"
#include "cloud/ads/HVTVideoPlayerController.h"
#include "cloud/ads/ToInt.h"
#include "cloud/ads/VastResolver.h"
#include "cloud/ads/ViewFactory.h"
#include "cloud/ads/ViewListener.h"
#include "engine/lang/Log.h"
#include "engine/lang/event/Events.h"
#include "engine/util/JSON.h"

namespace qcs::ads {

namespace {

const char* const TAG = "Ads/VideoView";

// Media type to file extension; filled on the first VAST load. Main thread.
std::map<std::string, std::string>& mimeExtensions() {
    static std::map<std::string, std::string> table;
    return table;
}

// Halves round up, so 49.5 gives 50. The clamp to a million either way keeps the cast within
// int32_t, and NaN or an infinity counts as 0.
int32_t roundedPercent(float percent) {
    if (!std::isfinite(percent)) return 0;
    return static_cast<int32_t>(std::floor(std::fmin(std::fmax(percent, -1e6f), 1e6f) + 0.5f));
}

}  // namespace

// Both callbacks capture this, so the links are kept as members and dropped in the destructor.
VideoView::VideoView(ViewListener* listener, const lang::Ptr<ContentCache>& cache) : View(listener), m_cache(cache) {
    reuseTest = &VideoView::accepts;
    m_cacheLink = lang::event::listen(m_cache->LOADED,
                                      [this](const std::string& url, bool success) { onDownloaded(url, success); });
    m_vastLink = lang::event::listen(m_vastResolved, [this](int64_t load, Description d, VastTable table,
                                                            std::string media, std::string click, int cacheable) {
        onVastResolved(load, d, table, media, click, cacheable);
    });
}

VideoView::~VideoView() {
    // The worker shares this flag, so setting it reaches a chain that is still running. The player
    // is reference-counted and may outlive the view, hence the cleared listener below.
    if (m_vastCancel) m_vastCancel->store(true);
    m_vastLink = nullptr;
    m_cacheLink = nullptr;
    if (m_player) m_player->setListener(nullptr);
}

// The same test lets the factory create this view and the manager reuse it, so the two cannot
// disagree on a description.
bool VideoView::accepts(const Description& description) {
    return ViewFactory::acceptsVideo(description);
}

// An unlisted type gives an empty string, and so does every type until the first VAST load has
// filled the table.
std::string VideoView::extensionOf(const std::string& mimeType) {
    auto it = mimeExtensions().find(mimeType);
    return it == mimeExtensions().end() ? std::string() : it->second;
}

void VideoView::load(const Description& d) {
    if (!m_player) {
        m_player = new VideoPlayer();
        m_player->setListener(this);
    }
    auto content = d.find("content");
    if (content == d.end()) return;
    // A new ad: the previous one's video is no longer ready, and its cached
    // file no longer ours.
    reset();
    // Stamps the VAST result: if load 1 posts its answer after load 2 has begun, onVastResolved
    // sees 1 against 2 and drops it.
    ++m_loadCount;
    m_isVast = textOf(d, "contentType") == "vast";
    if (m_isVast && mimeExtensions().empty())
        mimeExtensions() = {{"video/mp4", "mp4"}, {"video/m4v", "m4v"}, {"video/quicktime", "mov"},
                            {"video/3gpp", "3gp"}};
    m_linkEmbeddable = textOf(d, "linkEmbeddable") == "true";
    m_shownCount = 0;
    // Zero, also used when the key is absent, means no limit in show.
    m_showLimit = d.count("adDisplayTimes") ? toInt(d.at("adDisplayTimes")) : 0;

    if (m_isVast) {
        // An earlier chain still running is of no use any more.
        if (m_vastCancel) m_vastCancel->store(true);
        m_vastCancel = std::make_shared<std::atomic<bool>>(false);
        // The task captures copies and leaves out this. The event and the user agent are therefore
        // taken here, on the main thread.
        const VastResolved resolved = m_vastResolved;
        const std::string userAgent = AdRequester::getUserAgentHeader();
        m_dispatcher.enqueue([resolved, load = m_loadCount, d, text = content->second, userAgent,
                              cancel = m_vastCancel] {
            try {
                const VastResolver::Result r = VastResolver::resolve(text, userAgent, cancel);
                lang::event::post(resolved, load, d, r.table, r.mediaUrl, r.clickThrough,
                                  r.cacheable ? (*r.cacheable ? 1 : 0) : -1);
            } catch (const std::exception& e) {
                lang::log::write(TAG, __FILE__, "processVast", __LINE__, lang::log::LEVEL_ERROR,
                                 "Failed to get video URI: %s", e.what());
                // A failure is posted as well, with an empty media address, which onVastResolved
                // turns into an error report on the main thread.
                lang::event::post(resolved, load, d, VastTable(), std::string(), std::string(), -1);
            }
        });
        return;
    }

    m_videoUrl = content->second;
    m_clickThrough = textOf(d, "link");
    // Caching is the default: only a "cacheable" value other than "true" makes a plain video
    // stream.
    m_cacheable = !d.count("cacheable") || d.at("cacheable") == "true";
    // The links are a JSON object of event names, each with an array of addresses; {"Error": ["a",
    // "b"]} becomes two entries under "Error". Bad JSON is logged and the ad still loads, with
    // whatever entries were added before the error.
    if (d.count("trackingLinks")) {
        try {
            util::JSON links;
            links.parse(d.at("trackingLinks"));
            for (const auto& [event, urls] : links.getObject())
                for (const util::JSON& url : urls.getArray()) m_tracking.emplace(event, url.getString());
        } catch (const std::exception& e) {
            lang::log::write(TAG, __FILE__, "load", __LINE__, lang::log::LEVEL_ERROR,
                             "Error parsing tracking links: %s", e.what());
        }
    }
    loadVideo(d, "");
}

void VideoView::onVastResolved(int64_t load, const Description& d, const VastTable& table, const std::string& media,
                               const std::string& click, int cacheable) {
    if (load != m_loadCount) return;
    // Stored before the media is checked, so that a document without a usable video can still have
    // its "Error" addresses called.
    m_tracking = table;
    m_videoUrl = media;
    m_clickThrough = click;
    if (cacheable >= 0) m_cacheable = cacheable == 1;
    // The type decides as much as the address does: "video/webm" is not in the table, so its
    // extension is empty and the ad fails even with a media address.
    const std::string extension = extensionOf(VastResolver::first(m_tracking, "type"));
    if (!m_videoUrl.empty() && !extension.empty()) {
        loadVideo(d, extension);
        return;
    }
    failWithError();
}

void VideoView::failWithError() {
    // The listener may let go of the view during a report; this reference keeps it alive until the
    // method returns.
    lang::Ptr<VideoView> keep(this);
    onVideoTrackEvent(m_player.get(), "Error");
    listener->onStateChanged(this, FAILED);
}

// The player's properties are rewritten only when there is no click-through address or the ad is
// rewardable. With no address, no reward and empty properties, the player gets linkDisabled true
// and rewardable false. If parsing fails, the original text is passed on unchanged.
void VideoView::loadVideo(const Description& d, const std::string& extension) {
    std::string properties = textOf(d, "uiProperties");
    const bool rewardable = textOf(d, "rewardable") == "true";
    if (m_clickThrough.empty() || rewardable) {
        try {
            util::JSON p;
            if (!properties.empty()) p.parse(properties);
            if (p.isNull()) p = util::JSON::ObjectType();
            p["linkDisabled"] = m_clickThrough.empty();
            p["rewardable"] = rewardable;
            properties = p.toString();
        } catch (const std::exception& e) {
            lang::log::write(TAG, __FILE__, "loadVideo", __LINE__, lang::log::LEVEL_ERROR,
                             "Error parsing uiProperties: %s", e.what());
        }
    }
    m_player->setMode(HVTVideoPlayerController::MODE_OVERLAY, properties);
    m_endCard = textOf(d, "landingPage");
    // Set before loadEndCard, so that a ready report arriving during that call is not overwritten.
    m_endCardReady = m_endCard.empty();
    // The page's own web view wraps an "mraid" card into its page.
    if (!m_endCard.empty()) m_player->loadEndCard(m_endCard, textOf(d, "richMediaStandard"));
    // Has to precede the cache call, since onDownloaded ignores reports while this is false.
    m_loading = true;
    if (m_cacheable) {
        m_cache->load(m_videoUrl, extension);
        return;
    }
    // A streamed video has nothing to fetch. READY goes out here if no end card is outstanding,
    // otherwise from onEndCardReady.
    m_videoReady = true;
    if (m_endCardReady) {
        m_loading = false;
        listener->onStateChanged(this, READY);
    }
}

// The cache is shared, so its event also announces other views' files; the address picks out this
// one. When the video arrives before the end card, m_loading stays true and onEndCardReady
// finishes the load.
void VideoView::onDownloaded(const std::string& url, bool success) {
    if (!m_loading || url != m_videoUrl) return;
    lang::Ptr<VideoView> keep(this);
    m_videoReady = success;
    if (success) {
        if (!m_endCardReady) return;
        m_loading = false;
        listener->onStateChanged(this, READY);
        return;
    }
    m_loading = false;
    // The cache counted this view as a user when the download started.
    if (m_cacheable) m_cache->release(url);
    listener->onStateChanged(this, FAILED);
    onVideoTrackEvent(m_player.get(), "Error");
}

bool VideoView::show() {
    if (!m_player || !m_videoReady || !m_endCardReady || m_visible) return false;
    // With a limit of 2, the third call finds a count of 2 and is refused.
    if (m_showLimit != 0 && m_shownCount >= m_showLimit) return false;
    const std::string address = m_cacheable ? m_cache->getLocalPath(m_videoUrl) : m_videoUrl;
    if (address.empty()) {
        // The cached file has gone: fetch it again.
        m_videoReady = false;
        m_loading = true;
        m_cache->load(m_videoUrl, "");
        return false;
    }
    // A player that cannot take the video shows nothing: no showing to end.
    if (!m_player->load(address)) return false;
    // Set ahead of present and the SHOWN report, so that calls coming back from either find the
    // view visible.
    m_visible = true;
    m_player->present();
    listener->onStateChanged(this, SHOWN);
    ++m_shownCount;
    return true;
}

bool VideoView::hide() {
    if (!m_player || !m_visible || !m_hideAllowed) return false;
    // Cleared before dismiss, so that an end reported by the player during that call does not send
    // HIDDEN a second time.
    m_visible = false;
    m_player->dismiss();
    listener->onStateChanged(this, HIDDEN);
    return true;
}

void VideoView::reset() {
    // m_videoReady stands for a finished download that this view still holds in the cache.
    // Clearing it below keeps a second reset from releasing the file twice.
    if (m_videoReady && m_cacheable && !m_videoUrl.empty()) m_cache->release(m_videoUrl);
    m_videoReady = false;
    m_loading = false;
    m_tracking.clear();
}

void VideoView::onVideoEnded(VideoPlayer*, bool, float percentCompleted) {
    lang::Ptr<VideoView> keep(this);
    listener->trackVideoProgress(this, roundedPercent(percentCompleted), "");
    // Already false if hide took the video down, and HIDDEN has then been reported there.
    if (m_visible) {
        m_visible = false;
        listener->onStateChanged(this, HIDDEN);
    }
    // After the last permitted showing the file goes back to the cache, and show refuses until new
    // content is loaded.
    if (m_shownCount == m_showLimit) reset();
}

void VideoView::onVideoTrackEvent(VideoPlayer*, const std::string& event) {
    // The addresses are copied out first, because a listener call that leads to load or reset
    // would clear m_tracking under the iterators. An event without entries calls nothing.
    std::vector<std::string> urls;
    auto [begin, end] = m_tracking.equal_range(event);
    for (auto it = begin; it != end; ++it) urls.push_back(it->second);
    for (const std::string& url : urls) listener->track3rdParty(this, url);
}

void VideoView::onCustomControlClicked(VideoPlayer* player, const std::string& control, float percentCompleted) {
    if (control != "link") return;
    lang::Ptr<VideoView> keep(this);
    onVideoTrackEvent(player, "ClickTracking");
    listener->trackLinkProgress(this, roundedPercent(percentCompleted), "");
    // hide succeeds only inside this window, which lets the listener take the video down while it
    // opens the link.
    m_hideAllowed = true;
    listener->openLink(this, m_clickThrough, m_linkEmbeddable);
    m_hideAllowed = false;
}

// The counterpart of onDownloaded. Outside a load only the flag changes, and show reads it later.
void VideoView::onEndCardReady(VideoPlayer*, bool success) {
    m_endCardReady = success;
    if (!m_loading) return;
    if (success) {
        if (!m_videoReady) return;
        m_loading = false;
        listener->onStateChanged(this, READY);
        return;
    }
    m_loading = false;
    listener->onStateChanged(this, FAILED);
}

void VideoView::onEndCardClick(VideoPlayer*, const std::string& url) {
    listener->openLink(this, url, m_linkEmbeddable);
}

void VideoView::onEndCardTrackEvent(VideoPlayer*, const std::string& type, const std::string& id) {
    // Other report types are dropped.
    if (type == "impression")
        listener->trackImpression(this, id);
    else if (type == "click")
        listener->trackLink(this, id);
}

}  // namespace qcs::ads
