#include "cloud/loginui/KeyWindow.h"

#include <map>

#include "cloud/loginui/PageView.h"
#include "engine/pf/webview/WebViewBackend.h"

namespace qcs::ui {

namespace {

std::weak_ptr<Window>& held() {
    static std::weak_ptr<Window> window;
    return window;
}

// A page whose view enters the view tree or comes to the front goes on top
// of the key window's subviews, as any view added then would.
class PageHost : public pf::WebViewBackend::Host {
public:
    bool placePage(pf::WebViewBackend& page) override {
        std::shared_ptr<Window> window = held().lock();
        if (!window) return false;
        std::shared_ptr<PageView> view = m_views[&page].lock();
        if (!view) {
            view = std::make_shared<PageView>(&page);
            m_views[&page] = view;
        }
        window->addSubview(view);  // to the top, also when it was there
        view->follow();
        return true;
    }
    void removePage(pf::WebViewBackend& page) override {
        auto it = m_views.find(&page);
        if (it == m_views.end()) return;
        std::shared_ptr<PageView> view = it->second.lock();
        m_views.erase(it);
        if (!view) return;
        view->detach();
        view->removeFromSuperview();
    }
    // The window is going: no view keeps a page.
    void detachAll() {
        for (auto& [page, weak] : m_views)
            if (std::shared_ptr<PageView> view = weak.lock()) {
                view->detach();
                view->removeFromSuperview();
            }
        m_views.clear();
    }

private:
    std::map<const pf::WebViewBackend*, std::weak_ptr<PageView>> m_views;
};

// Never destroyed: a page may go after the program's statics.
PageHost& pageHost() {
    static PageHost* host = new PageHost;
    return *host;
}

}  // namespace

void KeyWindow::set(const std::shared_ptr<Window>& window) {
    // Pages placed in a window before keep their views there.
    held() = window;
    if (window) {
        pf::WebViewBackend::setHost(&pageHost());
    } else if (pf::WebViewBackend::getHost() == &pageHost()) {
        pageHost().detachAll();
        pf::WebViewBackend::setHost(nullptr);
    }
}

std::shared_ptr<Window> KeyWindow::get() { return held().lock(); }

}  // namespace qcs::ui
