/*
 * A text field that edits through the host's text input. Focus is kept twice, in g_focused for the
 * process and in m_focused per field, and both change together in becomeFirstResponder and
 * resignFirstResponder. Typing comes back through acceptInput, which may refuse it, and
 * onTextChanged, which stores it and tells onChange.
 */
#include "cloud/loginui/TextField.h"

#include "cloud/loginui/Fonts.h"
#include "cloud/loginui/Painter.h"

namespace qcs::ui {
namespace {

TextField* g_focused = nullptr;
constexpr float PADDING = 6;

// U+2022 for each character (code point) of the text.
std::string bullets(const std::string& text) {
    std::string out;
    // Continuation bytes of UTF-8 (10xxxxxx) are skipped: the two bytes of "é", C3 A9, give one
    // bullet.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) out += "\xE2\x80\xA2";
    return out;
}

}  // namespace

TextField::TextField() : TextField(Rect{}) {}
TextField::TextField(const Rect& frame) : View(frame), m_input(new pf::TextInput()) {}

TextField::~TextField() {
    // No onEnd here; the global pointer must not outlive the field.
    if (g_focused == this) g_focused = nullptr;
    m_input->deactivate();
}

TextField* TextField::focused() { return g_focused; }

void TextField::setText(const std::string& text) {
    m_text = text;
    m_allSelected = false;
    // A focused field hands the new text to the input again, which would otherwise go on editing
    // the old one.
    if (m_focused) m_input->activate(m_text, this);
}

void TextField::selectAll() {
    m_allSelected = !m_text.empty();
    // Without the focus just the flag is kept; becomeFirstResponder applies it later.
    if (m_focused && m_allSelected) m_input->getField().selectAll();
}

void TextField::setFont(const std::string& name, int size) {
    m_font = name;
    m_size = size;
}

void TextField::setRightView(const std::shared_ptr<View>& view) {
    if (m_rightView) m_rightView->removeFromSuperview();
    m_rightView = view;
    if (view) addSubview(view);
    setNeedsLayout();
}

void TextField::layoutSubviews() {
    if (!m_rightView) return;
    Rect f = m_rightView->frame();
    f.x = bounds().width - f.width;
    // An icon 20 high in a field 40 high gets y 10.
    f.y = (bounds().height - f.height) / 2;
    m_rightView->setFrame(f);
}

void TextField::becomeFirstResponder() {
    if (m_focused) return;
    // The other field's onEnd runs before this field's onBegin.
    if (g_focused) g_focused->resignFirstResponder();
    g_focused = this;
    m_focused = true;
    m_input->activate(m_text, this);
    // After activate, so that the selection falls on the text just handed over.
    if (m_allSelected) m_input->getField().selectAll();
    if (onBegin) onBegin(*this);
}

void TextField::resignFirstResponder() {
    if (!m_focused) return;
    // State is cleared before onEnd, so the callback finds the field unfocused and a second resign
    // returns at once.
    m_focused = false;
    if (g_focused == this) g_focused = nullptr;
    m_input->deactivate();
    if (onEnd) onEnd(*this);
}

void TextField::handleReturn() {
    if (!m_focused) return;
    // Through the input, as typing goes: a length limit and a selection apply.
    if (m_multiline)
        m_input->getField().insert("\n");
    else if (onReturn)
        onReturn(*this);
}

// Counts bytes, not characters: with a limit of 3, "éé" (4 bytes) is refused.
bool TextField::acceptInput(const std::string& text, int) { return m_maxLength == 0 || text.size() <= m_maxLength; }

void TextField::onTextChanged(const std::string& text) {
    m_text = text;
    m_allSelected = false;
    if (onChange) onChange(*this);
}

std::string TextField::displayText() const {
    // The placeholder stays readable in a secure field too.
    if (m_text.empty()) return m_placeholder;
    return m_secure ? bullets(m_text) : m_text;
}

void TextField::touchesEnded(const Touch& touch) {
    if (bounds().contains(fromWindow(touch.location))) becomeFirstResponder();
}

void TextField::drawRect(Painter& painter, Point origin) {
    const std::string shown = displayText();
    if (shown.empty()) return;
    const Fonts::Metrics m = Fonts::metrics(m_font, m_size);
    const float y = origin.y + (frame().height - (m.ascender + m.descender)) / 2;
    painter.drawText(m_font, m_size, m_text.empty() ? m_placeholderColor : m_textColor, shown, origin.x + PADDING, y);
}

}  // namespace qcs::ui
