#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cloud/ads/View.h"
#include "cloud/ads/WebView.h"
#include "engine/lang/Ptr.h"

namespace qcs::ads {

// The view of ads shown in a web page: a page by address, an image with a
// link, or inline HTML (plain or an MRAID creative), inline at a rectangle or
// full screen. Reports the page's events to the view listener and keeps the
// ad's tracking links and display limit. Main thread.
class RichMediaView : public View, private WebView::Listener {
public:
    // The rectangle in pixels and the content scale (1: none).
    RichMediaView(ViewListener* listener, int32_t x, int32_t y, int32_t width, int32_t height, float scale);
    ~RichMediaView() override;

    static bool accepts(const Description& description);

    void load(const Description& description) override;
    bool show() override;
    bool hide() override;
    bool isVisible() override { return m_visible; }
    void reset() override;
    bool isInUse() override { return m_loading; }

    // Whether inline MRAID content brings its own script element for
    // "mraid.js".
    static bool loadsMraidScript(const std::string& content);

    WebView* getWebView() const { return m_webView.get(); }
    const std::vector<std::string>& getImpressionLinks() const { return m_impressionLinks; }
    const std::vector<std::string>& getClickLinks() const { return m_clickLinks; }
    const std::string& getContentType() const { return m_contentType; }
    // The page's tracking events a showing sends at most.
    static constexpr size_t MAX_TRACKED_EVENTS = 8;

private:
    void onWebViewPageLoaded(WebView* view, bool ok) override;
    void onWebViewLinkClicked(WebView* view, const std::string& url) override;
    void onWebViewTrackEvent(WebView* view, const std::string& name, const std::string& id) override;
    void onWebViewExpanded(WebView* view) override;
    void onWebViewCollapsed(WebView* view) override;
    void onWebViewHidden(WebView* view) override;

    void readTrackingLinks(const std::string& text);
    void sendTracked(const std::pair<std::string, std::string>& event);

    lang::Ptr<WebView> m_webView;
    std::string m_contentType;
    bool m_ready = false;
    bool m_visible = false;
    bool m_loading = false;
    bool m_track = false;
    bool m_linkEmbeddable = false;
    bool m_interstitial = false;
    int32_t m_shownCount = 0;
    int32_t m_displayLimit = 0;
    int32_t m_x, m_y, m_width, m_height;
    float m_scale;
    std::vector<std::string> m_impressionLinks;
    std::vector<std::string> m_clickLinks;
    // The page's tracking events (name, id) of this showing, or of the
    // preloaded page until it shows.
    std::vector<std::pair<std::string, std::string>> m_tracked;
    bool m_trackingCapped = false;
};

}  // namespace qcs::ads
