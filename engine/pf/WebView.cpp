/*
 * Forwards the calls on a web view to the controller that its implementation object owns, which
 * does the loading, the showing and the script work. The facade adds two things of its own: it
 * writes itself into the listener, so that callbacks can name their view, and it turns pixel
 * positions and sizes into the controller's points.
 */
#include "engine/pf/WebView.h"

#include "engine/pf/WebViewImpl.h"
#include "engine/pf/WebViewListener.h"
#include "engine/pf/webview/QMWebViewController.h"

namespace pf {

WebView::WebView(int x, int y, int width, int height, bool transparentBackground)
    : impl(new WebViewImpl(x, y, width, height, transparentBackground)) {}

WebView::~WebView() = default;

void WebView::setListener(WebViewListener* listener) {
    if (listener == nullptr) return;
    // Set before the controller learns of the listener, so the view is in place when the first
    // callback comes.
    listener->view = this;
    impl->getController()->setObserver(listener);
}

WebViewListener* WebView::getListener() const {
    return impl->getController()->getObserver();
}

void WebView::loadURL(const std::string& url) {
    impl->getController()->loadUrl(url);
}

bool WebView::allowBridgeOrigin(const std::string& url) {
    return impl->getController()->allowBridgeOrigin(url);
}

void WebView::loadLocalURL(const std::string& path) {
    impl->getController()->loadLocalUrl(path);
}

void WebView::reload() {
    impl->getController()->reload();
}

void WebView::show() {
    impl->getController()->show();
}

void WebView::hide() {
    impl->getController()->hide();
}

void WebView::setPosition(int x, int y) {
    const float scale = impl->getScale();
    // At a scale of 2, x = 101 becomes 50.5 points; the cast to float comes before the division
    // and keeps the half.
    impl->getController()->relocateWithPoint(static_cast<float>(x) / scale, static_cast<float>(y) / scale);
}

void WebView::setSize(int width, int height) {
    const float scale = impl->getScale();
    impl->getController()->resize(static_cast<float>(width) / scale, static_cast<float>(height) / scale);
}

std::optional<std::string> WebView::evaluateJavaScript(const std::string& script) {
    return impl->getController()->executeJavaScript(script);
}

void WebView::executeJavaScript(const std::string& script) {
    impl->getController()->asyncExecuteJavaScript(script);
}

WebViewBackend* WebView::getBackend() const {
    return impl->getController()->getBackend();
}

}  // namespace pf
