#include "engine/pf/webview/WebViewBackend.h"

#include "engine/framework/linux/GLView.h"
#include "engine/framework/linux/Host.h"
#include "engine/pf/webview/HeadlessPageBackend.h"

namespace pf {

const char* const WebViewBackend::URL_ERROR_DOMAIN = "NSURLErrorDomain";

namespace {

WebViewBackend::Factory& factory() {
    static WebViewBackend::Factory f;
    return f;
}

}  // namespace

void WebViewBackend::createView(const Frame& frame, bool transparentBackground) {
    m_frame = frame;
    m_transparent = transparentBackground;
    m_alpha = 0;
    m_inViewTree = true;
}

void WebViewBackend::setAlpha(float alpha, double animationSeconds) {
    m_alpha = alpha;
    m_alphaAnimation = animationSeconds;
}

float WebViewBackend::getScreenScale() const {
    framework::Host* host = framework::Host::getCurrent();
    if (host != nullptr && host->getView() != nullptr) {
        const float scale = host->getView()->getContentScale();
        if (scale > 0) return scale;
    }
    return 1.0f;
}

void WebViewBackend::setFactory(Factory f) {
    factory() = std::move(f);
}

lang::Ptr<WebViewBackend> WebViewBackend::create() {
    if (factory()) {
        lang::Ptr<WebViewBackend> backend = factory()();
        if (backend) return backend;
    }
    return lang::Ptr<WebViewBackend>(new HeadlessPageBackend());
}

}  // namespace pf
