/*
 * Edits the UTF-16 buffer. insert and deleteBackward only choose a range; edit clamps it, asks the
 * delegate and then changes the text, so a refusal leaves text and selection as they were.
 */
#include "engine/pf/TextField.h"

#include "engine/lang/UTF.h"
#include "engine/pf/TextFieldDelegate.h"

namespace pf {

bool TextField::edit(size_t location, size_t length, const std::string& replacement) {
    if (location > m_text.size()) location = m_text.size();
    // Subtracting avoids the overflow that location + length could have; location is already
    // clamped, so the difference cannot wrap.
    if (length > m_text.size() - location) length = m_text.size() - location;
    if (delegate && !delegate->shouldChangeCharactersInRange(location, length, replacement)) return false;
    m_text.replace(location, length, lang::toUTF16(replacement));
    m_allSelected = false;
    return true;
}

bool TextField::insert(const std::string& text) {
    if (m_allSelected) return edit(0, m_text.size(), text);
    return edit(m_text.size(), 0, text);
}

bool TextField::deleteBackward() {
    if (m_text.empty()) return false;
    if (m_allSelected) return edit(0, m_text.size(), "");
    size_t n = 1;
    // A surrogate pair is one character.
    if (m_text.size() >= 2 && m_text.back() >= 0xDC00 && m_text.back() <= 0xDFFF &&
        m_text[m_text.size() - 2] >= 0xD800 && m_text[m_text.size() - 2] <= 0xDBFF)
        n = 2;
    return edit(m_text.size() - n, n, "");
}

}  // namespace pf
