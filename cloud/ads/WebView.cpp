/*
 * Forwards each page operation to one HVTWebViewController, which Impl makes together with the
 * delegate that hears its reports.
 */
#include "cloud/ads/WebView.h"

#include "cloud/ads/AdsWebViewDelegate.h"
#include "cloud/ads/HVTWebViewController.h"

namespace qcs::ads {

class WebView::Impl : public lang::Object {
public:
    explicit Impl(WebView* view) : delegate(view), controller(new HVTWebViewController(&delegate)) {}
    // Should another reference keep the controller alive past this point, it must no longer hold
    // the address of the delegate, which dies with this object.
    ~Impl() override {
        controller->setDelegate(nullptr);
        controller = nullptr;
    }

    // Declared before the controller, whose constructor is given its address, because members are
    // made in the order of their declaration.
    AdsWebViewDelegate delegate;
    lang::Ptr<HVTWebViewController> controller;
};

WebView::WebView() : m_impl(new Impl(this)) {}

WebView::~WebView() = default;

void WebView::setPosition(int32_t x, int32_t y, int32_t width, int32_t height) {
    m_impl->controller->setPosition(x, y, width, height);
}

void WebView::setScale(float scale) {
    m_impl->controller->setScale(scale);
}

void WebView::setUIProperties(const std::string& json) {
    m_impl->controller->setUIProperties(json);
}

void WebView::setRichMediaStandard(const std::string& standard) {
    m_impl->controller->setRichMediaStandard(standard);
}

void WebView::load(const std::string& url) {
    m_impl->controller->load(url);
}

void WebView::loadHTML(const std::string& html) {
    m_impl->controller->loadHTML(html, "");
}

void WebView::present() {
    m_impl->controller->present();
}

void WebView::dismiss(bool animated) {
    m_impl->controller->dismiss(animated);
}

void WebView::setListener(Listener* listener) {
    // Null leaves the earlier listener in place, so passing it does not unregister anyone.
    if (listener != nullptr) m_impl->delegate.setListener(listener);
}

HVTWebViewController& WebView::getController() const {
    return *m_impl->controller;
}

}  // namespace qcs::ads
