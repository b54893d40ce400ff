#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "cloud/ads/HVTVastParser.h"
#include "cloud/ads/VideoPlayer.h"
#include "cloud/ads/View.h"
#include "cloud/core/ContentCache.h"
#include "cloud/core/TaskDispatcher.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/event/Event.h"
#include "engine/lang/event/Link.h"

namespace qcs::ads {

class ViewListener;

// The view of full-screen video interstitials. A plain video ad names its
// video in "content" (with "link", "trackingLinks" and "cacheable"); a VAST
// ad carries the document itself, which the view resolves on its own worker
// (following wrappers over HTTP, see VastResolver) into the media file, the
// click-through address and the tracking table. The video is downloaded
// into the manager's shared content cache (unless it is streamed), an
// optional end card ("landingPage") is loaded beside it, and READY comes
// once both are there. The ad player's reports become the listener's
// tracking, state and link calls. hide is refused except while a link
// opened from the video is being handed to the listener.
//
// Main thread, except the VAST worker, which touches nothing of the view:
// it works on copies and posts its result (the delivery included) to the
// view's own event, stamped with the load it belongs to; a result of an
// earlier load, or one arriving after the view has gone, reaches no one.
// The view's end cancels a VAST chain still running, which stops before its
// next fetch.
class VideoView : public View, public VideoPlayer::Listener {
public:
    VideoView(ViewListener* listener, const lang::Ptr<ContentCache>& cache);
    ~VideoView() override;

    // type "ad", adType "interstitial", contentType "video" or "vast".
    static bool accepts(const Description& description);
    // The video extension of a media type: "mp4", "m4v", "mov", "3gp", or "".
    static std::string extensionOf(const std::string& mimeType);

    void load(const Description& description) override;
    bool show() override;
    bool hide() override;
    bool isVisible() override { return m_visible; }
    void reset() override;
    bool isInUse() override { return m_loading; }

    // VideoPlayer::Listener
    void onVideoEnded(VideoPlayer* player, bool error, float percentCompleted) override;
    void onVideoTrackEvent(VideoPlayer* player, const std::string& event) override;
    void onCustomControlClicked(VideoPlayer* player, const std::string& control, float percentCompleted) override;
    void onEndCardReady(VideoPlayer* player, bool success) override;
    void onEndCardClick(VideoPlayer* player, const std::string& url) override;
    void onEndCardTrackEvent(VideoPlayer* player, const std::string& type, const std::string& id) override;

    // The player (null before the first load), for tests and the host.
    VideoPlayer* player() const { return m_player.get(); }
    const VastTable& tracking() const { return m_tracking; }
    const std::string& videoUrl() const { return m_videoUrl; }
    bool isCacheable() const { return m_cacheable; }

private:
    // cacheable: -1 when the documents named no delivery, else 0 or 1.
    using VastResolved = lang::event::Event<void(int64_t load, Description description, VastTable table,
                                                 std::string mediaUrl, std::string clickThrough, int cacheable)>;

    void onVastResolved(int64_t load, const Description& description, const VastTable& table,
                        const std::string& mediaUrl, const std::string& clickThrough, int cacheable);
    void loadVideo(const Description& description, const std::string& extension);
    void onDownloaded(const std::string& url, bool success);
    void failWithError();

    const VastResolved m_vastResolved;
    bool m_videoReady = false;
    bool m_endCardReady = false;
    bool m_visible = false;
    bool m_loading = false;
    bool m_linkEmbeddable = false;
    bool m_cacheable = true;
    bool m_isVast = false;
    bool m_hideAllowed = false;
    int32_t m_shownCount = 0;
    int32_t m_showLimit = 0;
    int64_t m_loadCount = 0;
    VastTable m_tracking;
    std::string m_videoUrl;
    std::string m_clickThrough;
    std::string m_endCard;
    lang::Ptr<VideoPlayer> m_player;
    lang::Ptr<ContentCache> m_cache;
    lang::Ptr<lang::event::Link> m_cacheLink;
    lang::Ptr<lang::event::Link> m_vastLink;
    // The running VAST chain's stop flag.
    std::shared_ptr<std::atomic<bool>> m_vastCancel;
    // Last, so that it goes first: its queued tasks end before the rest.
    TaskDispatcher m_dispatcher;
};

}  // namespace qcs::ads
