#pragma once

#include <string>

#include "engine/lua/LuaObject.h"

// Where typed text lands: owner[table][key] = text. Edits arrive from the
// platform's event handling, where an error cannot reach a script, so a
// missing table is logged (with the lookup's message) instead of thrown.
namespace TextInputTable {

void store(lua::LuaObject* owner, const char* table, const std::string& key, const std::string& text);

}  // namespace TextInputTable
