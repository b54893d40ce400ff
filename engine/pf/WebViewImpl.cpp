#include "engine/pf/WebViewImpl.h"

#include "engine/pf/webview/QMWebViewController.h"
#include "engine/pf/webview/WebViewBackend.h"

namespace pf {

WebViewImpl::WebViewImpl(int x, int y, int width, int height, bool transparentBackground) {
    lang::Ptr<WebViewBackend> backend = WebViewBackend::create();
    m_scale = backend->getScreenScale();
    WebViewBackend::Frame frame;
    frame.x = static_cast<float>(x) / m_scale;
    frame.y = static_cast<float>(y) / m_scale;
    frame.width = static_cast<float>(width) / m_scale;
    frame.height = static_cast<float>(height) / m_scale;
    m_controller = new QMWebViewController(frame, transparentBackground, backend);
}

WebViewImpl::~WebViewImpl() {
    // A callback may still hold the controller; closing it now cuts it off.
    m_controller->close();
}

}  // namespace pf
