/*
 * Downloads one banner's content into a private cache and passes the bytes to the game's renderer,
 * which decides by its return value whether the ad can be shown. load() starts the download and
 * clears the show count, the cache's LOADED event leads to onDownloaded(), and only after that can
 * show() succeed. m_ready, m_visible and m_loading are independent: new content may load while the
 * old ad is still visible.
 */
#include "cloud/ads/RendererView.h"

#include <cctype>

#include "cloud/ads/AdRequester.h"
#include "cloud/ads/ToInt.h"
#include "cloud/ads/ViewListener.h"
#include "engine/lang/event/Events.h"
#include "engine/util/SHA1.h"

namespace qcs::ads {

RendererView::RendererView(ViewListener* listener, Renderer* renderer, const std::string& placement)
    : View(listener), m_renderer(renderer), m_placement(placement) {
    reuseTest = &RendererView::accepts;
    m_cache = new ContentCache(cacheFolder(placement), CACHE_BYTES);
    // No line at all before the first requester made one.
    const std::string userAgent = AdRequester::getUserAgentHeader();
    if (!userAgent.empty()) m_cache->setHeaders({userAgent});
    m_cacheLink = lang::event::listen(m_cache->LOADED,
                                      [this](const std::string& url, bool success) { onDownloaded(url, success); });
}

RendererView::~RendererView() {
    // The link's callback captures this, so it goes before the cache; left to member order, the
    // cache, declared last, would be destroyed first.
    m_cacheLink = nullptr;
    m_cache = nullptr;
}

bool RendererView::accepts(const Description& d) {
    const std::string contentType = textOf(d, "contentType");
    return textOf(d, "type") == "ad" && textOf(d, "adType") == "banner" &&
           (contentType == "image" || contentType == "rich-media");
}

// "ads/v1.2/Photo.JPEG" gives the name "Photo.JPEG", then "jpeg", then "image/jpg". Without a
// slash, npos + 1 wraps to 0 and the whole path is the name.
std::string RendererView::contentTypeOf(const std::string& path) {
    const std::string name = path.substr(path.find_last_of('/') + 1);
    const size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    if (extension.size() > 4) extension.clear();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "png") return "image/png";
    if (extension == "jpg" || extension == "jpeg") return "image/jpg";
    if (extension == "json") return "application/json";
    return "application/octet-stream";
}

std::string RendererView::cacheFolder(const std::string& placement) {
    bool plain = !placement.empty() && placement.size() <= 64;
    // "home_banner" stays as it is, while "../x" is hashed because of its dots and slash.
    for (char c : placement)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') plain = false;
    // Placement names reach the disk: nothing but a plain name becomes a folder.
    return plain ? placement : "ads-" + util::sha1Hex(placement);
}

void RendererView::load(const Description& description) {
    auto content = description.find("content");
    if (content == description.end()) return;
    m_contentUrl = content->second;
    m_shownCount = 0;
    m_showLimit = 0;
    if (description.count("adDisplayTimes")) m_showLimit = toInt(description.at("adDisplayTimes"));
    m_ready = false;
    m_loading = true;
    m_cache->load(m_contentUrl);
}

void RendererView::onDownloaded(const std::string& url, bool success) {
    // The result of an earlier load must not end the wait for the current one.
    if (url != m_contentUrl) return;
    const std::string path = m_cache->getLocalPath(url);
    // An empty path has dropped the user already.
    const std::string bytes = path.empty() ? std::string() : m_cache->takeData(url);
    m_loading = false;
    if (!success || bytes.empty()) {
        m_ready = false;
        listener->onStateChanged(this, FAILED);
        return;
    }
    Renderable renderable;
    renderable.contentType = contentTypeOf(path);
    renderable.content = bytes;
    m_ready = m_renderer->onRenderableReady(m_placement, renderable);
    // No READY while an ad is on screen: the state stays SHOWN until hide().
    if (m_ready && !m_visible) listener->onStateChanged(this, READY);
}

bool RendererView::show() {
    if (!m_ready || m_visible) return false;
    // A limit of 0 means no limit; with 2, the third show after a load is refused.
    if (m_showLimit != 0 && m_shownCount >= m_showLimit) return false;
    m_visible = true;
    m_renderer->onShow(m_placement);
    listener->trackImpression(this, "");
    listener->onStateChanged(this, SHOWN);
    ++m_shownCount;
    return true;
}

bool RendererView::hide() {
    if (!m_visible) return true;
    m_visible = false;
    m_renderer->onHide(m_placement);
    listener->onStateChanged(this, HIDDEN);
    return true;
}

}  // namespace qcs::ads
