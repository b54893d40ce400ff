/*
 * Controls one web view through its backend and carries calls between the page's script and the
 * observer. After each load didFinishLoad sends the bridge functions into the page. The page's
 * calls come back as navigations to two special schemes, which shouldStartLoad recognises, checks
 * against the page's address and the call mark, and never lets load. close gives up the backend,
 * after which the methods do nothing. Page script and listeners can cause that close in the middle
 * of a method, so methods that run them hold a reference to the controller and check the members
 * again afterwards.
 */
#include "engine/pf/webview/QMWebViewController.h"

#include <cstring>
#include <filesystem>

#include "engine/io/AppFolders.h"
#include "engine/io/BundleInputStream.h"
#include "engine/io/IOException.h"
#include "engine/lang/Log.h"
#include "engine/pf/WebViewListener.h"
#include "engine/pf/WebViewScript.h"
#include "engine/pf/webview/WebViewExternalBrowser.h"

namespace pf {

namespace {

const char* const TAG = "WebView";
// callFromPage cuts this many characters off the front, so it has to change together with the
// schemes.
const std::size_t SCHEME_LENGTH = 8;  // both bridge schemes

bool startsWith(const std::string& s, const char* prefix) {
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

QMWebViewController::QMWebViewController(const WebViewBackend::Frame& frame, bool transparentBackground,
                                         lang::Ptr<WebViewBackend> backend)
    : m_backend(std::move(backend)), m_transparent(transparentBackground) {
    // The backend must not be null. The view exists before the delegate is set, so nothing that
    // happens while it is created reaches this object.
    m_backend->createView(frame, transparentBackground);
    m_backend->setDelegate(this);
}

QMWebViewController::~QMWebViewController() {
    close();
}

// Can be called repeatedly; the destructor relies on that.
void QMWebViewController::close() {
    if (!m_backend) return;
    // The backend moves into a local first, so a call that arrives during the steps below already
    // finds the controller closed, while the local keeps the backend alive until they are done.
    lang::Ptr<WebViewBackend> backend = std::move(m_backend);
    m_observer = nullptr;
    backend->setDelegate(nullptr);
    backend->stopLoading();
    backend->removeFromSuperview();
}

// The origin is added before the load starts, so the page's first bridge call is already accepted.
void QMWebViewController::loadUrl(const std::string& url) {
    if (!m_backend) return;
    allowBridgeOrigin(url);
    m_backend->loadRequest(url);
}

// An address without an origin adds nothing and gives false.
bool QMWebViewController::allowBridgeOrigin(const std::string& url) {
    const std::string origin = WebViewScript::originOf(url);
    if (origin.empty()) return false;
    m_bridgeOrigins.insert(origin);
    return true;
}

// A file page is judged by its place under the bundle root, any other page by whether its origin
// was allowed earlier. A path that cannot be checked counts as not allowed.
bool QMWebViewController::isBridgeAllowed(const std::string& pageURL) const {
    std::string path;
    if (WebViewScript::filePathOfURL(pageURL, path)) {
        try {
            io::checkRelativePath(path);  // no ".." segment, no NUL
            // Made absolute and normalised in the same way as in loadLocalUrl, so the addresses
            // given to local pages match this prefix.
            std::string root = std::filesystem::absolute(io::getBundleRoot()).lexically_normal().string();
            while (!root.empty() && root.back() == '/') root.pop_back();
            // The slash is part of the comparison: root "/a/b" accepts "/a/b/x.html" but not
            // "/a/bc/x.html".
            return path.compare(0, root.size() + 1, root + "/") == 0;
        } catch (const std::exception&) {
            return false;
        }
    }
    // A page without an origin is refused outright, never looked up as an empty string.
    const std::string origin = WebViewScript::originOf(pageURL);
    return !origin.empty() && m_bridgeOrigins.count(origin) != 0;
}

// Judges the page the backend shows now, not the address first asked for, so following a link to
// another origin ends the trust. The log gets only the origin, cut to 200 characters, and not the
// path or query.
bool QMWebViewController::isCallerTrusted() const {
    const std::string page = m_backend ? m_backend->getPageURL() : std::string();
    if (isBridgeAllowed(page)) return true;
    const std::string origin = WebViewScript::originOf(page);
    lang::log::write(TAG, __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                     "Dropped a call from a page the bridge does not trust: %.200s",
                     origin.empty() ? "(no origin)" : origin.c_str());
    return false;
}

// Reads and checks the whole file before the backend is called. Each failure is logged and returns
// early, so the page shown before stays and the observer is not told.
void QMWebViewController::loadLocalUrl(const std::string& path) {
    if (!m_backend) return;
    std::string text;
    std::string fullPath;
    try {
        io::BundleInputStream in(path);
        // Absolute, so that the page's file URL names it from anywhere.
        fullPath = std::filesystem::absolute(io::rootPath(io::getBundleRoot(), path)).lexically_normal().string();
        char buffer[16384];
        for (;;) {
            const int n = in.read(buffer, sizeof buffer);
            if (n <= 0) break;
            // Tested before appending, so text never grows past the limit and a file of exactly
            // that size still loads.
            if (text.size() + static_cast<std::size_t>(n) > MAX_LOCAL_PAGE_BYTES) {
                lang::log::write(TAG, __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                                 "Local page too big, not loaded: %s", path.c_str());
                return;
            }
            text.append(buffer, static_cast<std::size_t>(n));
        }
    } catch (const std::exception& e) {
        lang::log::write(TAG, __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING, "Local page not loaded: %s",
                         e.what());
        return;
    }
    // Checked on the whole text, because a character of several bytes may be split between two
    // reads.
    if (!WebViewScript::isValidUTF8(text)) {
        lang::log::write(TAG, __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                         "Local page is not UTF-8 text, not loaded: %s", path.c_str());
        return;
    }
    // The file URL lies under the bundle root, which is what makes isBridgeAllowed accept this
    // page's calls.
    m_backend->loadHTMLString(text, "file://" + WebViewScript::percentEncodePath(fullPath));
}

void QMWebViewController::reload() {
    if (m_backend) m_backend->reload();
}

void QMWebViewController::show() {
    lang::Ptr<QMWebViewController> keep(this);  // page script may let the view go
    if (!m_backend) return;
    m_backend->bringToFront();
    m_backend->setAlpha(1.0f, 0.5);
    // Sent after the view has changed, so a page that reacts to the message is already being
    // shown. The call checks the backend for itself, so a close during the steps above does no
    // harm.
    onVisibilityChanged(true);
}

void QMWebViewController::hide() {
    lang::Ptr<QMWebViewController> keep(this);  // page script may let the view go
    if (!m_backend) return;
    m_backend->setAlpha(0.0f, 0.0);
    onVisibilityChanged(false);
}

void QMWebViewController::relocateWithPoint(float x, float y) {
    if (!m_backend) return;
    // The current frame is read first, so that moving keeps the size; resize keeps the position in
    // the same way.
    WebViewBackend::Frame f = m_backend->getFrame();
    f.x = x;
    f.y = y;
    m_backend->setFrame(f);
}

void QMWebViewController::resize(float width, float height) {
    if (!m_backend) return;
    WebViewBackend::Frame f = m_backend->getFrame();
    f.width = width;
    f.height = height;
    m_backend->setFrame(f);
}

void QMWebViewController::resizeWithFrame(const WebViewBackend::Frame& frame, double) {
    // The model has no animation of frames: the end frame counts at once.
    if (m_backend) m_backend->setFrame(frame);
}

std::optional<std::string> QMWebViewController::executeJavaScript(const std::string& script) {
    lang::Ptr<QMWebViewController> keep(this);  // page script may let the view go
    if (!m_backend) return std::nullopt;
    // A second reference: if the script makes the controller close, m_backend is emptied while
    // evaluateScript is still running on this object.
    lang::Ptr<WebViewBackend> backend = m_backend;
    return backend->evaluateScript(script);
}

// Sends the script without waiting, so neither a result nor a failure comes back to the caller.
void QMWebViewController::asyncExecuteJavaScript(const std::string& script) {
    lang::Ptr<QMWebViewController> keep(this);  // page script may let the view go
    if (!m_backend) return;
    lang::Ptr<WebViewBackend> backend = m_backend;
    backend->sendScript(WebViewScript::asyncScript(script));
}

void QMWebViewController::onVisibilityChanged(bool visible) {
    asyncExecuteJavaScript(WebViewScript::visibilityScript(visible));
}

// The page's interface is sent, not waited on: later scripts run after it.
void QMWebViewController::injectJSToLuaInterface() {
    lang::Ptr<QMWebViewController> keep(this);
    if (!m_backend) return;
    lang::Ptr<WebViewBackend> backend = m_backend;
    // When frames from elsewhere can sit inside the page, a navigation alone does not show who
    // made it. The page's own functions therefore carry a token that callFromPage looks for. It is
    // stored before the script is sent, so the first call already matches.
    if (backend->hostsForeignFrames()) {
        // A new mark for each page: one an earlier page saw is no good.
        m_callToken = WebViewScript::newBridgeToken();
        backend->sendScript(WebViewScript::markedBridgeFunctions(m_callToken));
    } else {
        backend->sendScript(WebViewScript::CALL_NATIVE_FUNCTION);
    }
}

void QMWebViewController::injectJSToNativeInterface() {
    lang::Ptr<QMWebViewController> keep(this);
    if (!m_backend) return;
    lang::Ptr<WebViewBackend> backend = m_backend;
    backend->sendScript(backend->hostsForeignFrames()
                            ? WebViewScript::pageInterface()
                            : std::string(WebViewScript::CALL_WEBVIEW_FUNCTION) + WebViewScript::pageInterface());
}

// Returns what follows the scheme, without the mark. With the token "k7", "~k7~name" gives "name".
// The address must already be known to start with a bridge scheme, since substr throws on one
// shorter than SCHEME_LENGTH. Backends without foreign frames use no mark and get the rest
// unchanged.
std::optional<std::string> QMWebViewController::callFromPage(const std::string& url) const {
    std::string rest = url.substr(SCHEME_LENGTH);
    if (!m_backend || !m_backend->hostsForeignFrames()) return rest;
    const std::string mark = "~" + m_callToken + "~";
    // Until a token has been made the mark would be "~~", which any caller could write, so an
    // empty token refuses everything.
    if (!m_callToken.empty() && rest.compare(0, mark.size(), mark) == 0) return rest.substr(mark.size());
    lang::log::write(TAG, __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                     "Dropped a bridge call that did not come from the page itself (a frame's?)");
    return std::nullopt;
}

std::string QMWebViewController::documentTitle() {
    lang::Ptr<QMWebViewController> keep(this);
    return m_backend ? lang::Ptr<WebViewBackend>(m_backend)->pageTitle() : std::string();
}

// Other names are ignored without a message.
void QMWebViewController::dispatchCallFromJavaScript(const std::string& name) {
    if (name == "Quilm.Platform.WebView.show") {
        show();
    } else if (name == "Quilm.Platform.WebView.hide") {
        hide();
    }
}

// Decides on each navigation. Bridge calls always get false, whether carried out or dropped,
// because they are messages and the page must stay where it is.
bool QMWebViewController::shouldStartLoad(const std::string& url, WebViewBackend::NavigationType type) {
    lang::Ptr<QMWebViewController> keep(this);
    if (startsWith(url, WebViewScript::JS_CALL_SCHEME)) {
        if (m_observer != nullptr) {
            std::string text;
            std::optional<std::string> call;
            // The page's trust is checked before the call's mark, and both checks log their own
            // refusal. Past this condition call holds a value, which the branches below depend on.
            if (!isCallerTrusted() || !(call = callFromPage(url))) {
                // logged
            } else if (call->size() > MAX_CALL_BYTES) {
                // The size is taken before decoding, so an escape such as "%20" counts as three
                // bytes.
                lang::log::write(TAG, __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                                 "Dropped a call from the page: %zu bytes, more than %zu", call->size(),
                                 MAX_CALL_BYTES);
            } else if (WebViewScript::percentDecode(*call, text)) {
                m_observer->onWebViewCallFromJavaScript(text, m_observer->view);
            } else {
                lang::log::write(TAG, __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                                 "Dropped a call from the page: bad percent escapes or not UTF-8");
            }
        }
        return false;
    }
    if (startsWith(url, WebViewScript::WV_CALL_SCHEME)) {
        // Showing and hiding its own view is for the pages the bridge trusts.
        if (isCallerTrusted())
            if (std::optional<std::string> call = callFromPage(url)) dispatchCallFromJavaScript(*call);
        return false;
    }
    // The listener is asked only about clicked links. Other navigations go ahead as long as the
    // controller is open.
    if (type != WebViewBackend::NAVIGATION_LINK_CLICKED || m_observer == nullptr) return !isClosed();
    const int code = m_observer->onWebViewLinkClicked(url, m_observer->view);
    if (isClosed()) return false;  // the listener let the web view go
    // Any code other than the two named ones loads the page here.
    switch (static_cast<unsigned>(code)) {
        case WebViewListener::DONT_LOAD_PAGE:
            return false;
        case WebViewListener::LOAD_PAGE_INTO_EXTERNAL_BROWSER:
            WebViewExternalBrowser::open(url);
            return false;
        default:
            return true;
    }
}

// The bridge goes in before the observer is told, so scripts the listener sends from its callback
// find the functions there. The two injections keep this order too.
void QMWebViewController::didFinishLoad() {
    lang::Ptr<QMWebViewController> keep(this);
    injectJSToLuaInterface();
    injectJSToNativeInterface();
    if (m_observer == nullptr) return;
    const std::string title = documentTitle();
    // Reading the title runs page script, which may have let the view go.
    if (m_observer != nullptr) m_observer->onWebViewPageLoaded(true, title, m_observer->view);
}

void QMWebViewController::didFailLoad(const WebViewBackend::Error& error) {
    lang::Ptr<QMWebViewController> keep(this);
    if (m_observer == nullptr) return;
    // A cancelled load is reported as a success, with the title of the page that is there. The
    // domain is compared as well, since a code has its meaning only within its domain.
    if (error.domain == WebViewBackend::URL_ERROR_DOMAIN && error.code == WebViewBackend::URL_ERROR_CANCELLED) {
        const std::string title = documentTitle();
        if (m_observer != nullptr) m_observer->onWebViewPageLoaded(true, title, m_observer->view);
    } else {
        m_observer->onWebViewPageLoaded(false, "", m_observer->view);
    }
}

}  // namespace pf
