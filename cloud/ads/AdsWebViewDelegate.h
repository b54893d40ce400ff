#pragma once

#include <string>

#include "cloud/ads/HVTWebViewControllerDelegate.h"
#include "cloud/ads/WebView.h"

namespace qcs::ads {

// Turns the ad web view controller's reports into calls of the web view's
// listener, with the facade; without a listener they are dropped.
class AdsWebViewDelegate : public HVTWebViewControllerDelegate {
public:
    explicit AdsWebViewDelegate(WebView* view) : m_view(view) {}

    void setListener(WebView::Listener* listener) { m_listener = listener; }

    void onWebViewHidden() override {
        if (m_listener) m_listener->onWebViewHidden(m_view);
    }
    void onWebViewExpanded() override {
        if (m_listener) m_listener->onWebViewExpanded(m_view);
    }
    void onWebViewCollapsed() override {
        if (m_listener) m_listener->onWebViewCollapsed(m_view);
    }
    void onWebViewLinkClicked(const std::string& url) override {
        if (m_listener) m_listener->onWebViewLinkClicked(m_view, url);
    }
    void onQuilmTrackEvent(const std::string& type, const std::string& id) override {
        if (m_listener) m_listener->onWebViewTrackEvent(m_view, type, id);
    }
    void onWebViewPageLoaded(bool ok) override {
        if (m_listener) m_listener->onWebViewPageLoaded(m_view, ok);
    }

private:
    WebView* m_view;
    WebView::Listener* m_listener = nullptr;
};

}  // namespace qcs::ads
