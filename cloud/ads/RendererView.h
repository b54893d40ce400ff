#pragma once

#include <cstdint>
#include <string>

#include "cloud/ads/Renderer.h"
#include "cloud/ads/View.h"
#include "cloud/core/ContentCache.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/event/Link.h"

namespace qcs::ads {

class ViewListener;

// The view of a banner the game draws itself: downloads the ad's "content"
// into a cache of its own, hands the bytes to the renderer, and tells it when
// to show and hide. It draws nothing and takes no touches (the game reports
// clicks through the manager). "adDisplayTimes" limits the shows of one
// load. Main thread; the download runs on the cache's worker.
class RendererView : public View {
public:
    static constexpr uint32_t CACHE_BYTES = 5242880;

    // The cache's folder is the placement's name when that is a plain name
    // (letters, digits, "_", "-", at most 64), else a hash of it.
    RendererView(ViewListener* listener, Renderer* renderer, const std::string& placement);
    ~RendererView() override;

    // type "ad", adType "banner", contentType "image" or "rich-media".
    static bool accepts(const Description& description);
    // "image/png", "image/jpg", "application/json" or
    // "application/octet-stream", from the text after the file name's last dot.
    static std::string contentTypeOf(const std::string& path);
    static std::string cacheFolder(const std::string& placement);

    void load(const Description& description) override;
    bool show() override;
    bool hide() override;
    bool isVisible() override { return m_visible; }
    void reset() override { m_ready = false; }
    bool isInUse() override { return m_loading; }

private:
    void onDownloaded(const std::string& url, bool success);

    Renderer* const m_renderer;
    bool m_ready = false;
    bool m_visible = false;
    bool m_loading = false;
    int32_t m_shownCount = 0;
    int32_t m_showLimit = 0;
    const std::string m_placement;
    std::string m_contentUrl;
    lang::Ptr<lang::event::Link> m_cacheLink;
    lang::Ptr<ContentCache> m_cache;
};

}  // namespace qcs::ads
