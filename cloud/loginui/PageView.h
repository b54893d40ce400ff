#pragma once

#include "cloud/loginui/View.h"

namespace pf {
class WebViewBackend;
}

namespace qcs::ui {

// A web page where it lies in the view tree: the view covers the page's
// frame (points of the page times the screen's scale, as the window's
// pixels), draws the page there in the tree's order (under the views above
// it, over those below) and hands it the touches that land on it while it
// is visible. The page tells the key window's host when its view enters
// the view tree, comes to the front or leaves it (pf::WebViewBackend::Host):
// the key window then adds this view on top of its subviews, moves it there
// or takes it out. Holds the page without owning it; the page clears it as
// it goes. Main thread only.
class PageView : public View {
public:
    explicit PageView(pf::WebViewBackend* page);
    ~PageView() override;

    pf::WebViewBackend* page() const { return m_page; }
    // The view of window's that holds page; null when none does.
    static PageView* of(const View& window, const pf::WebViewBackend* page);

    // The frame follows the page's (an animated slide moves both).
    void follow();

    View* hitTest(Point local) override;
    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;
    void drawRect(Painter& painter, Point origin) override;

    // The page is going: the view shows and takes nothing from now on.
    void detach() { m_page = nullptr; }

private:
    pf::WebViewBackend* m_page;
};

}  // namespace qcs::ui
