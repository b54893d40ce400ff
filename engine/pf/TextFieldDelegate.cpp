/*
 * Bridges a field and its observer, converting between the field's UTF-16 and the observer's
 * UTF-8.
 */
#include "engine/pf/TextFieldDelegate.h"

#include "engine/lang/UTF.h"

namespace pf {

void TextFieldDelegate::setString(const std::string& text) {
    if (m_textView) m_textView->setText(lang::toUTF16(text));
}

std::string TextFieldDelegate::getString() const {
    return m_textView ? lang::toUTF8(m_textView->text()) : std::string();
}

bool TextFieldDelegate::shouldChangeCharactersInRange(size_t location, size_t length,
                                                      const std::string& replacement) {
    // Works on a copy: the field stores the edit only after true is returned, so during
    // onTextChanged getString still gives the old text.
    std::u16string text = m_textView ? m_textView->text() : std::u16string();
    if (location > text.size()) location = text.size();
    if (length > text.size() - location) length = text.size() - location;
    std::u16string inserted = lang::toUTF16(replacement);
    std::string newText = lang::toUTF8(text.replace(location, length, inserted));
    // An empty replacement is a deletion, which the observer cannot refuse.
    if (!inserted.empty() && m_observer) {
        if (!m_observer->acceptInput(newText, static_cast<int>(inserted.back()))) return false;
    }
    if (m_observer) m_observer->onTextChanged(newText);
    return true;
}

}  // namespace pf
