/*
 * Ties a platform text input to a named entry in the owner's Lua table. Activating registers this
 * object as observer; each change reported to it then goes straight to TextInputTable::store, with
 * no copy kept here.
 */
#include "pemberlock/presentation/TextInput.h"

#include "pemberlock/presentation/TextInputTable.h"

TextInput::TextInput(const std::string& name, lua::LuaObject* owner)
    : m_input(new pf::TextInput), m_name(name), m_owner(owner) {}

TextInput::~TextInput() {
    m_input->deactivate();
}

void TextInput::activate(const std::string& text) {
    m_input->activate(text, this);
}

void TextInput::deactivate() {
    m_input->deactivate();
}

bool TextInput::acceptInput(const std::string&, int) {
    return true;
}

void TextInput::onTextChanged(const std::string& text) {
    TextInputTable::store(m_owner, "textInputFields", m_name, text);
}
