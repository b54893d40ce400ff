/*
 * Builds the view tree: a parent holds its children by shared pointer and a child points back with
 * a raw one, so adding and removing update both sides and mark the parent for layout. Layout,
 * drawing and hit testing walk down from a view, while coordinate conversion and visibility walk
 * up. Drawing visits subviews first to last and hit testing last to first, so the view painted on
 * top is asked first.
 */
#include "cloud/loginui/View.h"

#include <algorithm>

#include "cloud/loginui/Painter.h"
#include "cloud/loginui/TapRecognizer.h"

namespace qcs::ui {

View::View() = default;
View::View(const Rect& frame) : m_frame(frame) {}

View::~View() {
    // A child that someone else still holds outlives its parent, so its back pointer is cleared
    // before it dangles.
    for (auto& sub : m_subviews) sub->m_superview = nullptr;
}

void View::setFrame(const Rect& frame) {
    // A mere move needs no layout, since subviews are placed relative to this view.
    if (frame.width != m_frame.width || frame.height != m_frame.height) m_needsLayout = true;
    m_frame = frame;
}

void View::addSubview(const std::shared_ptr<View>& view) {
    if (!view || view.get() == this) return;
    std::shared_ptr<View> keep = view;  // it may be a subview here already
    keep->removeFromSuperview();
    keep->m_superview = this;
    m_subviews.push_back(keep);
    m_needsLayout = true;
}

void View::insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling) {
    if (!view || view.get() == this || view.get() == sibling) return;
    std::shared_ptr<View> keep = view;
    keep->removeFromSuperview();
    // Searched after the removal, which may have erased from this same vector and made an earlier
    // iterator invalid.
    auto at = std::find_if(m_subviews.begin(), m_subviews.end(), [sibling](const auto& v) { return v.get() == sibling; });
    keep->m_superview = this;
    m_subviews.insert(at, keep);
    m_needsLayout = true;
}

void View::removeFromSuperview() {
    View* parent = m_superview;
    if (!parent) return;
    m_superview = nullptr;
    auto& list = parent->m_subviews;
    // Erasing may drop the last shared pointer to this view, so from here on just the locals are
    // used and no member.
    list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& v) { return v.get() == this; }),
               list.end());
    parent->m_needsLayout = true;
}

View* View::find(const std::string& name) {
    if (m_name == name) return this;
    for (auto& sub : m_subviews)
        if (View* found = sub->find(name)) return found;
    return nullptr;
}

void View::layoutSubviews() {}

void View::layoutIfNeeded() {
    if (m_needsLayout) {
        // Cleared before the call, so that a mark set during layoutSubviews survives for the next
        // pass.
        m_needsLayout = false;
        layoutSubviews();
    }
    // A copy: a layout pass may rearrange the subviews.
    std::vector<std::shared_ptr<View>> subs = m_subviews;
    // Goes down even when this view was not marked, because a change deeper in the tree marks just
    // the view it concerns.
    for (auto& sub : subs) sub->layoutIfNeeded();
}

Point View::toWindow(Point local) const {
    for (const View* v = this; v; v = v->m_superview) {
        local.x += v->m_frame.x;
        local.y += v->m_frame.y;
    }
    return local;
}

Point View::fromWindow(Point window) const {
    const Point origin = toWindow({0, 0});
    return {window.x - origin.x, window.y - origin.y};
}

bool View::isVisible() const {
    for (const View* v = this; v; v = v->m_superview)
        if (v->m_hidden || v->m_alpha <= 0.01f) return false;
    return true;
}

View* View::hitTest(Point local) {
    if (m_hidden || m_alpha <= 0.01f || !m_interaction) return nullptr;
    // A subview's part that reaches outside its parent gets no touch, as the parent gives up here
    // first.
    if (!bounds().contains(local)) return nullptr;
    for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it) {
        const Rect& f = (*it)->m_frame;
        if (View* hit = (*it)->hitTest({local.x - f.x, local.y - f.y})) return hit;
    }
    return this;
}

void View::touchesBegan(const Touch&) {}
void View::touchesMoved(const Touch&) {}
void View::touchesEnded(const Touch&) {}
void View::touchesCancelled(const Touch&) {}

void View::addGestureRecognizer(const std::shared_ptr<TapRecognizer>& recognizer) {
    if (!recognizer) return;
    recognizer->attach(this);
    m_recognizers.push_back(recognizer);
}

void View::drawTree(Painter& painter, Point origin) {
    if (m_hidden || m_alpha <= 0.01f) return;
    const float outer = painter.alpha();
    // Alphas multiply down the tree: 0.5 inside 0.5 draws at 0.25. The outer value is put back at
    // the end for the siblings that follow.
    painter.setAlpha(outer * m_alpha);
    painter.fillRect(m_background, {origin.x, origin.y, m_frame.width, m_frame.height});
    drawRect(painter, origin);
    for (auto& sub : m_subviews) sub->drawTree(painter, {origin.x + sub->m_frame.x, origin.y + sub->m_frame.y});
    painter.setAlpha(outer);
}

void View::drawRect(Painter&, Point) {}

}  // namespace qcs::ui
