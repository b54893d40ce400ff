#pragma once

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace pf {

class QMWebViewController;
class WebViewBackend;

// The platform half of a web view: owns its controller and converts the
// facade's pixels into the controller's points.
class WebViewImpl : public lang::Object {
public:
    // Pixels; the view is made at once, in the view tree and transparent.
    WebViewImpl(int x, int y, int width, int height, bool transparentBackground);
    // The view leaves the view tree and no listener is called any more.
    ~WebViewImpl() override;
    WebViewImpl(const WebViewImpl&) = delete;
    WebViewImpl& operator=(const WebViewImpl&) = delete;

    QMWebViewController* getController() const { return m_controller.get(); }
    // Pixels per point.
    float getScale() const { return m_scale; }

private:
    float m_scale = 1.0f;
    lang::Ptr<QMWebViewController> m_controller;
};

}  // namespace pf
