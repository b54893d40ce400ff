#pragma once

#include <string>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/pf/TextField.h"
#include "engine/pf/TextFieldDelegate.h"
#include "engine/pf/TextInputObserver.h"

namespace framework {
class MainLoop;
}

namespace pf {

// Single-line text from the keyboard into our own edit buffer, with an
// observer that accepts or rejects each edit. At most one input is active
// in the process; activating another deactivates it. While active it takes
// the host loop's SDL_TEXTINPUT events (typing at the end) and Backspace
// (deleting the last character). Main thread only.
class TextInput : public lang::Object {
public:
    class TextInputImpl : public lang::Object {
    public:
        TextInputImpl();
        ~TextInputImpl() override;

        bool activate(const std::string& text, TextInputObserver* observer);
        void deactivate();
        std::string getString() const { return m_delegate->getString(); }

        TextField& field() { return *m_textField; }
        bool isActive() const;

    private:
        void handleEvent(const void* sdlEvent);

        lang::Ptr<TextField> m_textField;
        lang::Ptr<TextFieldDelegate> m_delegate;
        framework::MainLoop* m_loop = nullptr;
        int m_handler = 0;
    };

    TextInput();
    // A destroyed input that is active gives the keyboard up first.
    ~TextInput() override;

    // Shows text in the field and makes it the keyboard's owner; true when it
    // became that. observer is not owned and stays set after deactivation.
    bool activate(const std::string& text, TextInputObserver* observer);
    // Gives up the keyboard, empties the field and takes it out of the view.
    void deactivate();
    std::string getString();

    // The edit buffer, for tests that type without SDL events.
    TextField& getField() { return impl->field(); }
    // The input that owns the keyboard, or null.
    static TextInputImpl* getActive();

private:
    lang::Ptr<TextInputImpl> impl;
};

}  // namespace pf
