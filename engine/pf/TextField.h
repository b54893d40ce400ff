#pragma once

#include <string>

#include "engine/lang/Object.h"

namespace pf {

class TextFieldDelegate;

// Our own edit buffer in place of the platform's hidden text field: its text
// in UTF-16 code units (the unit of edit ranges; a multi-line field's line
// breaks among them), whether it is in the window's view and whether it owns
// the keyboard. The insertion point is always at the end, as on a hidden
// field, unless the whole text is selected.
class TextField : public lang::Object {
public:
    const std::u16string& text() const { return m_text; }
    void setText(const std::u16string& text) {
        m_text = text;
        m_allSelected = false;
    }
    // The whole text selected (nothing for an empty one): the next typing
    // replaces it and a backspace deletes it. Any edit ends the selection.
    void selectAll() { m_allSelected = !m_text.empty(); }
    bool isAllSelected() const { return m_allSelected; }

    // Replaces length units from location by replacement (UTF-8), if the
    // delegate allows it. A range outside the text is clamped to it.
    // Returns whether the text changed.
    bool edit(size_t location, size_t length, const std::string& replacement);
    // Typing at the end of the text (in place of a selected text).
    bool insert(const std::string& text);
    // Deleting the code point before the end (a selected text whole).
    bool deleteBackward();

    TextFieldDelegate* delegate = nullptr;
    bool inView = false;
    bool hasKeyboard = false;

private:
    std::u16string m_text;
    bool m_allSelected = false;
};

}  // namespace pf
