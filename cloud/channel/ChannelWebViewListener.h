#pragma once

#include <string>

namespace pf {
class WebView;
}

namespace channel {

// What the channel's web view passes on from the engine's web view,
// unchanged (see pf::WebViewListener). Implemented by the channel view.
class ChannelWebViewListener {
public:
    virtual ~ChannelWebViewListener() = default;

    virtual void onWebViewPageLoaded(bool success, const std::string& title, pf::WebView* view) = 0;
    // 0 do not load, 1 load in the web view, 2 open in the external browser.
    virtual int onWebViewLinkClicked(const std::string& url, pf::WebView* view) = 0;
    // The page's call text, percent-decoded; outside input.
    virtual void onWebViewCallFromJavaScript(const std::string& call, pf::WebView* view) = 0;
};

}  // namespace channel
