/*
 * Routes each touch by its id: the press picks the view under it and the recognisers willing to
 * take it, and later reports go to that same view wherever the touch has moved. Views and
 * recognisers are held weakly, so one that vanishes in mid-touch is skipped. Rendering lays the
 * tree out before drawing it.
 */
#include "cloud/loginui/Window.h"

#include "cloud/loginui/Painter.h"
#include "cloud/loginui/TapRecognizer.h"
#include "cloud/loginui/TextField.h"

namespace qcs::ui {

Window::Window(const Rect& frame) : View(frame) {}
Window::~Window() = default;

void Window::touchDown(uint32_t id, float x, float y) {
    touchCancel(id);  // an id reused before its end report: the old touch is over
    View* hit = hitTest(fromWindow({x, y}));
    if (!hit) return;
    Touch touch{id, {x, y}, hit};
    Tracked tracked;
    tracked.view = hit->weak_from_this();
    tracked.start = {x, y};
    // Collected from the hit view up to the root, so recognisers of inner views fire before those
    // of their ancestors.
    for (View* v = hit; v; v = v->superview())
        for (auto& r : v->gestureRecognizers())
            if (r->receives(touch)) tracked.recognizers.push_back(r);
    m_touches[id] = tracked;
    hit->touchesBegan(touch);
}

bool Window::takesTouchAt(float x, float y) {
    if (subviews().empty()) return false;
    View* hit = hitTest(fromWindow({x, y}));
    return hit && hit != this;
}

void Window::touchMove(uint32_t id, float x, float y) {
    auto it = m_touches.find(id);
    if (it == m_touches.end()) return;
    if (std::shared_ptr<View> view = it->second.view.lock()) view->touchesMoved({id, {x, y}, view.get()});
}

void Window::touchUp(uint32_t id, float x, float y) {
    auto it = m_touches.find(id);
    if (it == m_touches.end()) return;
    // Copied and erased before a handler runs, so a handler may start or clear touches without
    // invalidating what is used below.
    Tracked tracked = it->second;
    m_touches.erase(it);
    std::vector<std::shared_ptr<TapRecognizer>> recognised;
    bool cancels = false;
    for (auto& weak : tracked.recognizers)
        if (std::shared_ptr<TapRecognizer> r = weak.lock())
            if (r->recognizes(tracked.start, {x, y})) {
                recognised.push_back(r);
                // One such recogniser is enough to turn the view's end into a cancel.
                cancels = cancels || r->cancelsTouchesInView;
            }
    if (std::shared_ptr<View> view = tracked.view.lock()) {
        const Touch touch{id, {x, y}, view.get()};
        if (cancels)
            view->touchesCancelled(touch);
        else
            view->touchesEnded(touch);
    }
    // Fired last, after the view heard its end; the strong pointers keep the recognisers alive
    // even if a callback tears the screen down.
    for (auto& r : recognised) r->fire();
}

void Window::touchCancel(uint32_t id) {
    auto it = m_touches.find(id);
    if (it == m_touches.end()) return;
    Tracked tracked = it->second;
    m_touches.erase(it);
    // A cancel brings no position, so the place where the touch began is reported.
    if (std::shared_ptr<View> view = tracked.view.lock()) view->touchesCancelled({id, tracked.start, view.get()});
}

void Window::clearTouches() {
    while (!m_touches.empty()) touchCancel(m_touches.begin()->first);
}

void Window::keyReturn() {
    TextField* field = TextField::focused();
    if (!field) return;
    // Focus is not kept per window, so the field's root decides whether the key is meant for this
    // one.
    const View* root = field;
    while (root->superview()) root = root->superview();
    if (root == this) field->handleReturn();
}

void Window::render(gr::Context* context) {
    layoutIfNeeded();
    if (!m_painter || m_painter->context() != context) m_painter = std::make_unique<Painter>(context);
    m_painter->setAlpha(1);
    drawTree(*m_painter, {frame().x, frame().y});
}

}  // namespace qcs::ui
