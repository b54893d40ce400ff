/*
 * Draws a text label with a line under it and follows one touch from press to release. Pressing
 * saves the current text colour and shows the highlight; release or cancel puts the saved colour
 * back. The underline changes with it, because it is drawn in the current text colour.
 */
#include "cloud/loginui/SLinkLabel.h"

#include "cloud/loginui/Fonts.h"
#include "cloud/loginui/Painter.h"
#include "engine/pf/UrlOpener.h"

namespace qcs {

SLinkLabel::SLinkLabel(const std::string& url) : m_url(url) {
    setBackgroundColor(0);
    setUserInteractionEnabled(true);
}

ui::Rect SLinkLabel::underlineRect() const {
    const float descent = ui::Fonts::metrics(fontName(), fontSize()).descender;
    return {0, frame().height - descent + 0.5f, frame().width, 1};
}

void SLinkLabel::touchesBegan(const ui::Touch&) {
    // A second press before the release must not save again, or the highlight would be kept as the
    // normal colour.
    if (!m_down) m_color = textColor();
    m_down = true;
    setTextColor(m_highlightColor);
}

void SLinkLabel::touchesMoved(const ui::Touch&) {}

void SLinkLabel::touchesEnded(const ui::Touch& touch) {
    if (m_down) setTextColor(m_color);
    m_down = false;
    if (touch.view != this || m_url.empty()) return;
    const ui::Point p = fromWindow(touch.location);
    if (p.x < 0 || p.y < 0 || p.x > frame().width || p.y > frame().height) return;
    if (lang::Ptr<pf::UrlOpener> opener = pf::UrlOpener::get()) opener->open(m_url);
}

void SLinkLabel::touchesCancelled(const ui::Touch&) {
    if (m_down) setTextColor(m_color);
    m_down = false;
}

void SLinkLabel::drawRect(ui::Painter& painter, ui::Point origin) {
    ui::Label::drawRect(painter, origin);
    const ui::Rect line = underlineRect();
    painter.fillRect(textColor(), {origin.x + line.x, origin.y + line.y, line.width, line.height});
}

}  // namespace qcs
