#pragma once

#include <string>

namespace pf {

class WebView;

// What a user of a web view hears from it: finished loads, link clicks and
// calls the page makes through its script bridge. The web view does not own
// its listener; the owner keeps it alive while it is set.
class WebViewListener {
public:
    // Answers of onWebViewLinkClicked; any other value counts as
    // LOAD_PAGE_INTO_WEBVIEW.
    enum LinkDecision {
        DONT_LOAD_PAGE = 0,
        LOAD_PAGE_INTO_WEBVIEW = 1,
        LOAD_PAGE_INTO_EXTERNAL_BROWSER = 2,
    };

    virtual ~WebViewListener() = default;

    // After every load: success with the page's title, or failure with "".
    virtual void onWebViewPageLoaded(bool success, const std::string& title, WebView* view) = 0;
    // A link the user followed; the answer decides where it opens.
    virtual int onWebViewLinkClicked(const std::string& url, WebView* view) = 0;
    // The page called callNativeFunction; the text arrives percent-decoded.
    // It is outside input.
    virtual void onWebViewCallFromJavaScript(const std::string& call, WebView* view) = 0;

    // The web view this listener serves; set by WebView::setListener and
    // passed back as the view of every callback.
    WebView* view = nullptr;
};

}  // namespace pf
