#pragma once

#include <string>

namespace pf {

// Accepts or rejects each edit of a text input and hears the text change.
// Called on the main thread.
class TextInputObserver {
public:
    // An insertion: the whole new text and the last UTF-16 code unit typed.
    // False rejects the edit.
    virtual bool acceptInput(const std::string& text, int lastCharacter) = 0;
    // The text after an accepted insertion or a deletion.
    virtual void onTextChanged(const std::string& text) = 0;

protected:
    ~TextInputObserver() = default;
};

}  // namespace pf
