#include "cloud/loginui/Button.h"

#include "cloud/loginui/Painter.h"

namespace qcs::ui {

Button::Button() : Button(Rect{}) {}

Button::Button(const Rect& frame) : View(frame), m_title(std::make_shared<Label>()) {
    m_title->setAlignment(Label::AlignCenter);
    m_title->setUserInteractionEnabled(false);
    addSubview(m_title);
}

void Button::setEnabled(bool enabled) {
    m_enabled = enabled;
    if (!enabled) m_highlighted = false;
}

Button::State Button::state() const { return !m_enabled ? Disabled : m_highlighted ? Highlighted : Normal; }

void Button::layoutSubviews() { m_title->setFrame(bounds()); }

View* Button::hitTest(Point local) {
    // The title is part of the button: the button takes the touch.
    View* hit = View::hitTest(local);
    return hit ? this : nullptr;
}

bool Button::inside(const Touch& touch) const { return bounds().contains(fromWindow(touch.location)); }

void Button::touchesBegan(const Touch& touch) { m_highlighted = m_enabled && inside(touch); }

void Button::touchesMoved(const Touch& touch) { m_highlighted = m_enabled && inside(touch); }

void Button::touchesEnded(const Touch& touch) {
    const bool fire = m_enabled && inside(touch);
    m_highlighted = false;
    if (fire && m_action) {
        // The action may drop the button from its tree (a button not held by a
        // shared pointer has nothing to keep).
        std::shared_ptr<View> keep = weak_from_this().lock();
        m_action(*this);
    }
}

void Button::touchesCancelled(const Touch&) { m_highlighted = false; }

void Button::drawRect(Painter& painter, Point origin) {
    const uint32_t colour = m_backgrounds[state()] ? m_backgrounds[state()] : m_backgrounds[Normal];
    painter.fillRect(colour, {origin.x, origin.y, frame().width, frame().height});
}

}  // namespace qcs::ui
