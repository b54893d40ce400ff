/*
 * Ties a web page to the window's view tree: the page's frame is copied into the view, and drawing
 * and touches are passed on to the page. Hit testing and drawing call follow first, so the view
 * lies where the page is at that moment. Once m_page is null, the methods do nothing.
 */
#include "cloud/loginui/PageView.h"

#include "cloud/loginui/Painter.h"
#include "engine/gr/Context.h"
#include "engine/pf/webview/WebViewBackend.h"

namespace qcs::ui {

PageView::PageView(pf::WebViewBackend* page) : m_page(page) {
    follow();
}

PageView::~PageView() = default;

PageView* PageView::of(const View& window, const pf::WebViewBackend* page) {
    // Without this check a null page would match a view that has been detached.
    if (page == nullptr) return nullptr;
    for (const auto& sub : window.subviews())
        if (auto* view = dynamic_cast<PageView*>(sub.get()); view && view->m_page == page) return view;
    return nullptr;
}

void PageView::follow() {
    if (m_page == nullptr) return;
    const pf::WebViewBackend::Frame& f = m_page->getFrame();
    const float scale = m_page->getScreenScale();
    // The page draws itself at its own place on the screen: the view lies
    // there, as a subview of the window.
    const Point origin = superview() ? superview()->toWindow({0, 0}) : Point{0, 0};
    // With scale 2 and a superview starting at x 50, a page at x 100 lands at 150.
    setFrame({f.x * scale - origin.x, f.y * scale - origin.y, f.width * scale, f.height * scale});
}

View* PageView::hitTest(Point local) {
    if (m_page == nullptr || !m_page->isVisible()) return nullptr;
    const Rect before = frame();
    follow();
    // The point was given in the frame of before the page moved.
    local.x += before.x - frame().x;
    // If the view moved from x 100 to 80, a local x of 10 becomes 30, which is the same spot on
    // the window.
    local.y += before.y - frame().y;
    return View::hitTest(local);
}

// The first argument tells the page the phase: 0 began, 1 moved, 2 ended, 3 cancelled. Locations
// stay in window coordinates.
void PageView::touchesBegan(const Touch& touch) {
    if (m_page) m_page->touch(0, touch.id, touch.location.x, touch.location.y);
}

void PageView::touchesMoved(const Touch& touch) {
    if (m_page) m_page->touch(1, touch.id, touch.location.x, touch.location.y);
}

void PageView::touchesEnded(const Touch& touch) {
    if (m_page) m_page->touch(2, touch.id, touch.location.x, touch.location.y);
}

void PageView::touchesCancelled(const Touch& touch) {
    if (m_page) m_page->touch(3, touch.id, touch.location.x, touch.location.y);
}

void PageView::drawRect(Painter& painter, Point) {
    if (m_page == nullptr || !m_page->isVisible() || painter.context() == nullptr) return;
    follow();
    gr::Context::RenderState& state = painter.context()->getRenderState();
    const float saved = state.alpha;
    // The page draws straight to the context, bypassing the painter, so the tree's alpha has to go
    // in through the render state.
    state.alpha = saved * painter.alpha();
    m_page->draw(painter.context());
    state.alpha = saved;
}

}  // namespace qcs::ui
