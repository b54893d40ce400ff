#pragma once

#include <optional>
#include <set>
#include <string>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/pf/webview/WebViewBackend.h"

namespace pf {

class WebViewListener;

// The controller of one web view: shows and hides its view, loads pages,
// runs script in them, injects the script bridge after every finished load
// and turns the page's requests into listener calls:
// - "js-call:TEXT" reaches the listener's onWebViewCallFromJavaScript with
//   TEXT percent-decoded, and is refused;
// - "wv-call:NAME" runs show or hide for the two names of the page object,
//   and is refused;
// - a clicked link asks the listener where it opens; every other request
//   loads without asking.
// Only trusted pages reach the listener through "js-call:" or show and hide
// the view through "wv-call:": pages of the bundle, and pages of an origin
// that native code loaded itself (loadUrl) or allowed (allowBridgeOrigin).
// A page reached by a link, a redirect or script navigation to another
// origin still loads, but its calls are refused and logged; native code
// shows and hides the view as it likes.
// Works in points; the facade converts pixels. Main thread only.
//
// A listener may release the web view from inside any of its callbacks: the
// controller keeps itself alive until the call returns and reports nothing
// after close.
class QMWebViewController : public lang::Object, private WebViewBackend::Delegate {
public:
    // initWithFrame:andTransparentBackground: and loadView: the view goes
    // into the view tree, transparent.
    QMWebViewController(const WebViewBackend::Frame& frame, bool transparentBackground,
                        lang::Ptr<WebViewBackend> backend);
    ~QMWebViewController() override;

    // The view leaves the view tree, loading stops, the observer is cleared
    // and the backend detached. Once.
    void close();
    bool isClosed() const { return !m_backend; }

    void setObserver(WebViewListener* observer) { m_observer = observer; }
    WebViewListener* getObserver() const { return m_observer; }
    WebViewBackend* getBackend() const { return m_backend.get(); }

    // Loads url; its origin becomes trusted for the bridge.
    void loadUrl(const std::string& url);
    // Trusts the origin of url (or of an origin "https://host[:port]") for
    // the bridge; false when it has none (only http and https have one).
    bool allowBridgeOrigin(const std::string& url);
    // Whether a page at that address may call the listener.
    bool isBridgeAllowed(const std::string& pageURL) const;
    // A page of the bundle (folder/name.type): read as UTF-8 text and loaded
    // with its file URL as base. A missing, unreadable, oversized or non-UTF-8
    // file, or a path that leaves the bundle, loads nothing.
    void loadLocalUrl(const std::string& path);
    void reload();
    void show();
    void hide();
    void relocateWithPoint(float x, float y);
    void resize(float width, float height);
    void resizeWithFrame(const WebViewBackend::Frame& frame, double animationSeconds);
    std::optional<std::string> executeJavaScript(const std::string& script);
    void asyncExecuteJavaScript(const std::string& script);
    void onVisibilityChanged(bool visible);

    // The biggest local page read.
    static constexpr std::size_t MAX_LOCAL_PAGE_BYTES = 16u << 20;
    // The longest call text a page may send (before decoding).
    static constexpr std::size_t MAX_CALL_BYTES = 1u << 20;

private:
    bool shouldStartLoad(const std::string& url, WebViewBackend::NavigationType type) override;
    void didFinishLoad() override;
    void didFailLoad(const WebViewBackend::Error& error) override;

    void injectJSToLuaInterface();
    void injectJSToNativeInterface();
    void dispatchCallFromJavaScript(const std::string& name);
    // Whether the page now shown may use the bridge; logs a refusal.
    bool isCallerTrusted() const;
    // The call's text after its scheme when the page itself made it (on a
    // backend with foreign frames: through the marked functions); nullopt,
    // logged, for a call from a frame.
    std::optional<std::string> callFromPage(const std::string& url) const;
    std::string documentTitle();

    lang::Ptr<WebViewBackend> m_backend;
    WebViewListener* m_observer = nullptr;
    bool m_transparent = false;
    // The mark of the bridge functions injected at the last finished load
    // (WebViewScript::markedBridgeFunctions).
    std::string m_callToken;
    std::set<std::string> m_bridgeOrigins;
};

}  // namespace pf
