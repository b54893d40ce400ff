#pragma once

#include <string>

#include "engine/lang/Ptr.h"
#include "engine/lua/LuaObject.h"
#include "engine/pf/TextInput.h"
#include "engine/pf/TextInputObserver.h"

// A named text field of the scripts: it accepts every edit and copies the
// current text into the owner's table "textInputFields" under its name,
// where the scripts read it when they like. Main thread only.
class TextInput final : public pf::TextInputObserver {
public:
    // owner is not owned and must outlive the field.
    TextInput(const std::string& name, lua::LuaObject* owner);
    // Deactivates the platform input, then releases it.
    ~TextInput();

    TextInput(const TextInput&) = delete;
    TextInput& operator=(const TextInput&) = delete;

    // Shows the field with the text and makes this its observer.
    void activate(const std::string& text);
    // Gives up the keyboard and empties the field; the Lua value stays.
    void deactivate();

    bool acceptInput(const std::string& text, int lastCharacter) override;
    void onTextChanged(const std::string& text) override;

    const std::string& getName() const { return m_name; }
    pf::TextInput& getInput() { return *m_input; }

private:
    lang::Ptr<pf::TextInput> m_input;
    std::string m_name;
    lua::LuaObject* m_owner;
};
