#pragma once

#include <optional>
#include <string>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace pf {

class WebViewBackend;
class WebViewImpl;
class WebViewListener;

// An in-app web page laid over the game, with a script bridge between page
// and native code (see QMWebViewController). Coordinates are pixels. The
// view starts hidden with nothing loaded; callers set the listener, call
// initialize, load a page and show it. Releasing the last reference takes
// the view off the screen and calls no listener afterwards.
//
// Everything the page sends (call texts, link URLs, titles, script results)
// is outside input. Main thread only.
class WebView : public lang::Object {
public:
    WebView(int x, int y, int width, int height, bool transparentBackground);
    ~WebView() override;
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;

    static bool isSupported() { return true; }
    void initialize() {}

    // The listener is not owned. Null is ignored: the previous one stays.
    void setListener(WebViewListener* listener);
    WebViewListener* getListener() const;

    // Loads url; pages of its origin may call the listener through the
    // bridge (bundle pages always may, other pages only when allowed).
    void loadURL(const std::string& url);
    // Lets pages of the origin of url call the listener too (a site the
    // loaded page sends the user on to); false when url has no origin.
    bool allowBridgeOrigin(const std::string& url);
    // A page of the bundle, folder/name.type.
    void loadLocalURL(const std::string& path);
    void reload();
    void show();
    void hide();
    void setPosition(int x, int y);
    void setSize(int width, int height);
    // Runs script in the page now; the page's result as text, or nothing
    // when it gives no text back.
    std::optional<std::string> evaluateJavaScript(const std::string& script);
    // Runs script in the page after its current script task; no result.
    void executeJavaScript(const std::string& script);

    // Registry references of the scripts' callbacks (the Lua interface's);
    // -1 when none.
    int getPageLoadedCallback() const { return pageLoadedCallback; }
    void setPageLoadedCallback(int ref) { pageLoadedCallback = ref; }
    int getLinkClickedCallback() const { return linkClickedCallback; }
    void setLinkClickedCallback(int ref) { linkClickedCallback = ref; }

    WebViewImpl* getImpl() const { return impl.get(); }
    // The page behind the view (tests drive it; null once closed).
    WebViewBackend* getBackend() const;

private:
    int pageLoadedCallback = -1;
    int linkClickedCallback = -1;
    lang::Ptr<WebViewImpl> impl;
};

}  // namespace pf
