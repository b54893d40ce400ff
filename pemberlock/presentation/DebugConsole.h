#pragma once

#include <memory>
#include <string>

#include "engine/lua/LuaObject.h"
#include "engine/pf/TextInput.h"
#include "engine/pf/TextInputObserver.h"

// The developers' command line: a text field whose text the scripts read
// from the owner's table "DebugConsole" at "g_debugconsole_text". Main
// thread only.
class DebugConsole final : public pf::TextInputObserver {
public:
    // owner is not owned and must outlive the console.
    explicit DebugConsole(lua::LuaObject* owner);
    ~DebugConsole();

    DebugConsole(const DebugConsole&) = delete;
    DebugConsole& operator=(const DebugConsole&) = delete;

    // Shows the field with the text and stores that text at once.
    void activate(const std::string& text);
    void deactivate();

    bool acceptInput(const std::string& text, int lastCharacter) override;
    void onTextChanged(const std::string& text) override;

    pf::TextInput& getInput() { return *m_input; }

private:
    lang::Ptr<pf::TextInput> m_input;
    lua::LuaObject* m_owner;
};
