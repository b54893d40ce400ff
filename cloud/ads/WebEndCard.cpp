#include "cloud/ads/WebEndCard.h"

#include <memory>

#include "cloud/ads/RichMediaView.h"
#include "cloud/ads/View.h"

namespace qcs::ads {

namespace {

// What a view reports to once its end card has gone: the view may outlive
// it (a reference held elsewhere, or the report the end card went in), and
// the view calls its listener without asking whether it has one.
struct NobodyListening final : ViewListener {
    void onStateChanged(View*, int32_t) override {}
    void onSizeChanged(View*, int32_t, int32_t) override {}
    void trackLink(View*, const std::string&) override {}
    void trackLinkProgress(View*, int32_t, const std::string&) override {}
    void trackImpression(View*, const std::string&) override {}
    void trackVideoProgress(View*, int32_t, const std::string&) override {}
    void track3rdParty(View*, const std::string&) override {}
    void openLink(View*, const std::string&, bool) override {}
};

NobodyListening nobody;

}  // namespace

WebEndCard::WebEndCard(Listener* listener) : m_listener(listener) {}

WebEndCard::~WebEndCard() {
    m_listener = nullptr;
    if (!m_view) return;
    m_view->listener = &nobody;
    m_view->hide();
}

void WebEndCard::load(const std::string& content, const std::string& standard) {
    m_loaded = false;
    m_presented = false;
    if (!m_view) m_view = new RichMediaView(this, 0, 0, 0, 0, 1.0f);
    const bool mraid = standard == "mraid";
    m_view->load({{"type", "ad"},
                  {"adType", "interstitial"},
                  {"contentType", mraid ? "inline-rich-media" : "html"},
                  {"richMediaStandard", mraid ? "mraid" : "html"},
                  {"content", content}});
}

void WebEndCard::present() {
    if (!m_view || !m_loaded || m_presented) return;
    m_presented = m_view->show();
}

void WebEndCard::detach() {
    m_listener = nullptr;
}

void WebEndCard::install() {
    VideoEndCard::setFactory([](Listener* listener) { return std::make_unique<WebEndCard>(listener); });
}

// Each report may end this end card (its owner lets it go): nothing of it
// is touched after one.
void WebEndCard::onStateChanged(View*, int32_t state) {
    Listener* listener = m_listener;
    if (!listener) return;
    if (state == READY && !m_loaded) {
        m_loaded = true;
        listener->onEndCardLoaded(true);
    } else if (state == FAILED && !m_loaded) {
        listener->onEndCardLoaded(false);
    } else if (state == HIDDEN && m_presented) {
        m_presented = false;
        listener->onEndCardClosed();
    }
}

void WebEndCard::trackLink(View*, const std::string& linkId) {
    if (m_listener) m_listener->onEndCardTrackEvent("click", linkId);
}

void WebEndCard::trackImpression(View*, const std::string& adId) {
    if (m_listener) m_listener->onEndCardTrackEvent("impression", adId);
}

void WebEndCard::openLink(View*, const std::string& url, bool) {
    if (m_listener) m_listener->onEndCardLinkClicked(url);
}

}  // namespace qcs::ads
