/*
 * Writes one entry of a named table inside the owner. A null owner is ignored, and only a
 * LuaException is caught and logged; other exceptions reach the caller.
 */
#include "pemberlock/presentation/TextInputTable.h"

#include "engine/lang/Log.h"
#include "engine/lua/LuaException.h"

namespace TextInputTable {

void store(lua::LuaObject* owner, const char* table, const std::string& key, const std::string& text) {
    if (!owner) return;
    try {
        owner->get<lua::LuaTable>(table).set(key, text);
    } catch (const lua::LuaException& e) {
        lang::log::write("", __FILE__, "onTextChanged", __LINE__, lang::log::LEVEL_ERROR, "%s", e.what());
    }
}

}  // namespace TextInputTable
