/*
 * Turns an ad description into a web page and reports what happens to that page as view states,
 * tracking calls and links to open. load() picks the page's form and starts it,
 * onWebViewPageLoaded() makes it ready, and show() presents it. Hiding is finished by the web
 * view: hide() only asks for a dismissal, and onWebViewHidden() clears m_visible and tells the
 * listener. Events the page tracks before it is shown wait in m_tracked, which show() sends.
 */
#include "cloud/ads/RichMediaView.h"

#include <algorithm>

#include "cloud/ads/HVTWebViewController.h"
#include "cloud/ads/ToInt.h"
#include "cloud/ads/ViewFactory.h"
#include "cloud/ads/ViewListener.h"
#include "cloud/ads/WrapHtml.h"
#include "engine/lang/Log.h"
#include "engine/util/JSON.h"

namespace qcs::ads {

RichMediaView::RichMediaView(ViewListener* listener, int32_t x, int32_t y, int32_t width, int32_t height, float scale)
    : View(listener), m_x(x), m_y(y), m_width(width), m_height(height), m_scale(scale) {
    reuseTest = &RichMediaView::accepts;
}

RichMediaView::~RichMediaView() = default;

bool RichMediaView::accepts(const Description& description) {
    return ViewFactory::acceptsRichMedia(description);
}

// Looks only at the first "mraid.js" and asks whether it lies inside the opening tag of a script
// element, after a "src". In <script src="mraid.js"> the tag starts at 0, "src" at 8 and the name
// at 13, and the first ">" comes after the name, so the result is true. In <script>var
// src="mraid.js" the ">" comes before the name, so it is false.
bool RichMediaView::loadsMraidScript(const std::string& content) {
    const size_t m = content.find("mraid.js");
    if (m == std::string::npos) return false;
    const size_t lt = content.rfind('<', m);
    if (lt == std::string::npos || content.compare(lt + 1, 6, "script") != 0) return false;
    const size_t src = content.find("src", lt + 8);
    // The test m < 4 comes before m - 4, which would wrap around for an unsigned size. The
    // shortest form, src=" right before the name, starts at m - 5 and passes.
    if (src == std::string::npos || m < 4 || src >= m - 4) return false;
    const size_t gt = content.find('>', lt);
    return gt == std::string::npos || gt > m;
}

void RichMediaView::load(const Description& description) {
    const std::string contentType = textOf(description, "contentType");
    const std::string content = textOf(description, "content");
    if (contentType.empty() || content.empty()) return;
    m_interstitial = textOf(description, "adType") == "interstitial";
    m_tracked.clear();  // a new page's events are its own
    m_trackingCapped = false;
    // The web view is made once and kept for later loads until reset() drops it, so the listener,
    // rectangle and scale are set only here.
    if (!m_webView) {
        try {
            m_webView = new WebView();
        } catch (const std::exception& e) {
            // No page can be made here (no host): the ad fails.
            lang::log::write("Ads/RichMediaView", __FILE__, "load", __LINE__, lang::log::LEVEL_ERROR,
                             "No web view for the ad: %s", e.what());
            listener->onStateChanged(this, FAILED);
            return;
        }
        m_webView->setListener(this);
        if (!m_interstitial) {
            m_webView->setPosition(m_x, m_y, m_width, m_height);
            if (m_scale != 1.0f) m_webView->setScale(m_scale);
        }
    }
    if (description.count("uiProperties") > 0) m_webView->setUIProperties(textOf(description, "uiProperties"));
    m_ready = false;
    // Set before the page starts, because onWebViewPageLoaded() ignores any report that comes
    // while this is false.
    m_loading = true;
    m_track = textOf(description, "track") == "true";
    m_linkEmbeddable = textOf(description, "linkEmbeddable") == "true";
    m_shownCount = 0;
    // 0 means no limit on the shows of this load.
    m_displayLimit = description.count("adDisplayTimes") > 0 ? toInt(textOf(description, "adDisplayTimes")) : 0;
    const std::string standard =
        description.count("richMediaStandard") > 0 ? textOf(description, "richMediaStandard") : "html";
    m_webView->setRichMediaStandard(standard);

    if (contentType != "inline-rich-media") {
        m_contentType = contentType;
        if (contentType == "image") {
            // Server text goes into attributes: escaped, so it stays an address.
            const std::string page = "<a href=\"" + escapeHtmlAttribute(textOf(description, "link")) +
                                     "\" target=\"_blank\"><img src=\"" + escapeHtmlAttribute(content) + "\"/></a>";
            m_webView->loadHTML(wrapHtml(page, m_interstitial));
        } else {
            m_webView->load(content);
        }
    } else {
        m_contentType = "inline-rich-media";
        bool fill = false;
        if (standard == "html") fill = m_interstitial;
        // An MRAID interstitial that brings its own script element gets false here, one without it
        // gets true; an inline ad gets false for either standard.
        if (standard == "mraid") fill = m_interstitial && !loadsMraidScript(content);
        m_webView->loadHTML(wrapHtml(content, fill));
    }
    if (description.count("trackingLinks") > 0) readTrackingLinks(textOf(description, "trackingLinks"));
}

// Expects an object such as {"impression": ["a", "b"], "click": ["c"]}, where both keys are
// optional. Text that cannot be read is logged and the ad still loads; links read before the error
// are kept.
void RichMediaView::readTrackingLinks(const std::string& text) {
    try {
        util::JSON links;
        links.parse(text);
        links.checkType(util::JSON::Object);
        if (links.hasKey("impression"))
            for (const util::JSON& link : links.get("impression").getArray()) m_impressionLinks.push_back(link.getString());
        if (links.hasKey("click"))
            for (const util::JSON& link : links.get("click").getArray()) m_clickLinks.push_back(link.getString());
    } catch (const std::exception& e) {
        lang::log::write("Ads/RichMediaView", __FILE__, "load", __LINE__, lang::log::LEVEL_ERROR,
                         "Error parsing tracking links: %s", e.what());
    }
}

bool RichMediaView::show() {
    if (!m_webView || !m_ready || m_visible || (m_displayLimit != 0 && m_shownCount >= m_displayLimit)) return false;
    m_visible = true;
    // The listener may let go of this view during the calls below; the extra reference keeps it
    // alive until the method returns.
    lang::Ptr<RichMediaView> keep(this);
    listener->onSizeChanged(this, m_width, m_height);
    m_webView->present();
    listener->onStateChanged(this, SHOWN);
    ++m_shownCount;
    // What the page tracked while preloaded counts now.
    const std::vector<std::pair<std::string, std::string>> waiting = m_tracked;
    for (const auto& event : waiting)
        if (m_visible) sendTracked(event);
    if (m_track) {
        listener->trackImpression(this, "");
        for (const std::string& link : m_impressionLinks) listener->track3rdParty(this, link);
    }
    return true;
}

bool RichMediaView::hide() {
    // A full-screen page is not closed from outside, except for an image ad.
    if (m_interstitial && m_contentType != "image") return false;
    if (m_webView && m_visible) m_webView->dismiss(true);
    return true;
}

void RichMediaView::reset() {
    m_contentType.clear();
    m_webView = nullptr;
    m_ready = false;
    m_loading = false;
    m_shownCount = 0;
    m_impressionLinks.clear();
    m_clickLinks.clear();
    m_tracked.clear();
    m_trackingCapped = false;
}

void RichMediaView::onWebViewPageLoaded(WebView*, bool ok) {
    // Only the first report after load() counts; later ones from the same page change neither
    // readiness nor state.
    if (!m_loading) return;
    m_ready = ok;
    m_loading = false;
    if (!ok)
        listener->onStateChanged(this, FAILED);
    else if (!m_visible)
        listener->onStateChanged(this, READY);
}

void RichMediaView::onWebViewLinkClicked(WebView*, const std::string& url) {
    // An ad that is not on screen opens nothing.
    if (url.empty() || !m_visible) return;
    lang::Ptr<RichMediaView> keep(this);
    if (m_track) {
        listener->trackLink(this, "");
        for (const std::string& link : m_clickLinks) listener->track3rdParty(this, link);
    }
    // The full-screen page goes away before the link opens. The check is needed because the
    // listener calls above may have led to reset().
    if (m_interstitial && m_webView) m_webView->dismiss(false);
    listener->openLink(this, url, m_linkEmbeddable);
}

void RichMediaView::onWebViewTrackEvent(WebView*, const std::string& name, const std::string& id) {
    if (name != "impression" && name != "click") return;
    // A page may call this at any rate, shown or not: an event counts once
    // a showing, only while shown (those of a preloaded page wait for the
    // show), and a showing sends at most MAX_TRACKED_EVENTS.
    const std::pair<std::string, std::string> event{name, id};
    // Name and id together identify an event: click 7 and click 8 are two, a second click 7 is
    // dropped. Repeats are sorted out before the cap, so they never cause the warning.
    if (std::find(m_tracked.begin(), m_tracked.end(), event) != m_tracked.end()) return;
    if (m_tracked.size() >= MAX_TRACKED_EVENTS) {
        if (!m_trackingCapped)
            lang::log::write("Ads/RichMediaView", __FILE__, "onWebViewTrackEvent", __LINE__,
                             lang::log::LEVEL_WARNING, "An ad's tracking beyond %zu events was dropped",
                             MAX_TRACKED_EVENTS);
        m_trackingCapped = true;
        return;
    }
    m_tracked.push_back(event);
    if (m_visible) sendTracked(event);
}

void RichMediaView::sendTracked(const std::pair<std::string, std::string>& event) {
    // These calls carry the page's own id, unlike the ad's own impression and click, which are
    // sent with an empty one and only when m_track is set.
    if (event.first == "impression") listener->trackImpression(this, event.second);
    if (event.first == "click") listener->trackLink(this, event.second);
}

void RichMediaView::onWebViewExpanded(WebView*) {
    if (m_visible) listener->onStateChanged(this, EXPANDED);
}

void RichMediaView::onWebViewCollapsed(WebView*) {
    hide();
}

void RichMediaView::onWebViewHidden(WebView*) {
    lang::Ptr<RichMediaView> keep(this);
    // After the last permitted showing the page is released: with a limit of 1, the first hide
    // resets the view, and show() refuses until another load().
    if (m_displayLimit > 0 && m_shownCount >= m_displayLimit) reset();
    // Cleared before the listener hears HIDDEN, so isVisible() already answers false inside that
    // call.
    m_visible = false;
    m_tracked.clear();
    m_trackingCapped = false;
    listener->onStateChanged(this, HIDDEN);
    listener->onSizeChanged(this, 0, 0);
}

}  // namespace qcs::ads
