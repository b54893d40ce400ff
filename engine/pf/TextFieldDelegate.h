#pragma once

#include <string>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/pf/TextField.h"
#include "engine/pf/TextInputObserver.h"

namespace pf {

// Carries a text field's edits to the observer, which may refuse them.
class TextFieldDelegate : public lang::Object {
public:
    void setTextField(TextField* field) { m_textView = field; }
    void setObserver(TextInputObserver* observer) { m_observer = observer; }
    void setString(const std::string& text);
    std::string getString() const;

    // An edit of range [location, location + length) by replacement (UTF-8):
    // an insertion goes to the observer's acceptInput first (false refuses
    // it); an accepted insertion or a deletion then reaches onTextChanged.
    bool shouldChangeCharactersInRange(size_t location, size_t length, const std::string& replacement);

    lang::Ptr<TextField> m_textView;
    TextInputObserver* m_observer = nullptr;
};

}  // namespace pf
