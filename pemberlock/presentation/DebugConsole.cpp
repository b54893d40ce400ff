/*
 * Links a text input field to the Lua table the scripts read. Activation makes the console the
 * field's observer and stores the starting text; later edits arrive through the observer call and
 * go under the same key.
 */
#include "pemberlock/presentation/DebugConsole.h"

#include "pemberlock/presentation/TextInputTable.h"

namespace {

const char* const TABLE = "DebugConsole";
const char* const KEY = "g_debugconsole_text";

}  // namespace

DebugConsole::DebugConsole(lua::LuaObject* owner) : m_input(new pf::TextInput), m_owner(owner) {}

// The input was given this console as its observer, so it is deactivated before the console goes
// away.
DebugConsole::~DebugConsole() {
    m_input->deactivate();
}

void DebugConsole::activate(const std::string& text) {
    m_input->activate(text, this);
    // Called from the scripts: a missing table raises into them.
    if (m_owner) m_owner->get<lua::LuaTable>(TABLE).set(KEY, m_input->getString());
}

void DebugConsole::deactivate() {
    m_input->deactivate();
}

bool DebugConsole::acceptInput(const std::string&, int) {
    return true;
}

void DebugConsole::onTextChanged(const std::string& text) {
    TextInputTable::store(m_owner, TABLE, KEY, text);
}
