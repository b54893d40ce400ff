/*
 * Keeps the view model the backends share and picks the backend of a new web view. createView and
 * bringToFront offer the page to the current host; removeFromSuperview and the destructor withdraw
 * it, with m_hosted telling whether there is anything to withdraw. The host, factory and default
 * engine are unlocked process-wide statics.
 */
#include "engine/pf/webview/WebViewBackend.h"

#include "engine/framework/linux/GLView.h"
#include "engine/framework/linux/Host.h"
#include "engine/pf/webview/HeadlessPageBackend.h"
#include "engine/pf/webview/WpePageBackend.h"

#include <cstdlib>
#include <cstring>
#include <exception>

namespace pf {

const char* const WebViewBackend::URL_ERROR_DOMAIN = "NSURLErrorDomain";

namespace {

WebViewBackend::Factory& factory() {
    static WebViewBackend::Factory f;
    return f;
}

WebViewBackend::Host*& host() {
    static WebViewBackend::Host* h = nullptr;
    return h;
}

WebViewBackend::Engine& defaultEngine() {
    static WebViewBackend::Engine e = WebViewBackend::Engine::HEADLESS;
    return e;
}

}  // namespace

WebViewBackend::~WebViewBackend() {
    // The derived part is already destroyed here, so a host's removePage must not call the page's
    // pure virtual methods.
    unplace();
}

void WebViewBackend::setHost(Host* h) {
    host() = h;
}

WebViewBackend::Host* WebViewBackend::getHost() {
    return host();
}

void WebViewBackend::place() {
    Host* h = host();
    if (h == nullptr) return;
    // Runs again for a hosted page on bringToFront, so a host must accept repeats. A false answer
    // then also means no removePage later.
    m_hosted = h->placePage(*this);
}

void WebViewBackend::unplace() {
    if (!m_hosted) return;
    // Cleared before the host is called, so a nested unplace does nothing.
    m_hosted = false;
    if (Host* h = host()) h->removePage(*this);
}

void WebViewBackend::createView(const Frame& frame, bool transparentBackground) {
    m_frame = frame;
    m_transparent = transparentBackground;
    m_alpha = 0;
    m_inViewTree = true;
    place();
}

void WebViewBackend::bringToFront() {
    ++m_frontCount;
    if (m_inViewTree) place();
}

void WebViewBackend::removeFromSuperview() {
    m_inViewTree = false;
    unplace();
}

void WebViewBackend::setAlpha(float alpha, double animationSeconds) {
    m_alpha = alpha;
    m_alphaAnimation = animationSeconds;
}

float WebViewBackend::getScreenScale() const {
    framework::Host* host = framework::Host::getCurrent();
    if (host != nullptr && host->getView() != nullptr) {
        // A scale of zero or less falls back to 1, since callers divide by it to turn pixels into
        // points.
        const float scale = host->getView()->getContentScale();
        if (scale > 0) return scale;
    }
    return 1.0f;
}

void WebViewBackend::setFactory(Factory f) {
    factory() = std::move(f);
}

void WebViewBackend::setDefaultEngine(Engine engine) {
    defaultEngine() = engine;
}

WebViewBackend::Engine WebViewBackend::chosenEngine() {
    const char* engine = std::getenv("TESSEL_WEB_ENGINE");
    // The variable wins over the program's default. The match is case-sensitive: "WPE" matches
    // neither name and falls through to defaultEngine.
    if (engine != nullptr && std::strcmp(engine, "wpe") == 0) return Engine::WPE;
    if (engine != nullptr && std::strcmp(engine, "headless") == 0) return Engine::HEADLESS;
    return defaultEngine();
}

lang::Ptr<WebViewBackend> WebViewBackend::create() {
    if (factory()) {
        // A factory may return null to leave the choice to the normal path below.
        lang::Ptr<WebViewBackend> backend = factory()();
        if (backend) return backend;
    }
    // Real pages where asked for; the headless page where the engine
    // cannot start (said once in the log by the engine).
    if (chosenEngine() == Engine::WPE) {
        std::string why;
        // The constructor can still throw after this check; both failures end at the headless
        // page.
        if (WpePageBackend::isAvailable(why)) {
            try {
                return lang::Ptr<WebViewBackend>(new WpePageBackend());
            } catch (const std::exception&) {
            }
        }
    }
    return lang::Ptr<WebViewBackend>(new HeadlessPageBackend());
}

}  // namespace pf
