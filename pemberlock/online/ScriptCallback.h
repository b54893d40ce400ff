#pragma once

#include <exception>

#include "engine/lang/Log.h"
#include "engine/lua/LuaObject.h"
#include "pemberlock/online/ScriptFields.h"

// Calls the script function name of the object's table. These calls come
// from the frame's queue (cloud results), where an exception would end the
// game: a missing function or a script failure is logged and the game goes
// on. objectName only names the object in the log line.
template <class... A>
void callScriptCallback(lua::LuaObject& object, const char* objectName, const char* name, const A&... arguments) {
    try {
        object.call(name, arguments...);
    } catch (const std::exception& e) {
        lang::log::write("", __FILE__, "callScriptCallback", __LINE__, lang::log::LEVEL_ERROR, "%s.%s failed: %s",
                         objectName, name, e.what());
    }
}

// The same for a function the scripts may leave out: nothing when the
// table has no entry under name (raw).
template <class... A>
void callOptionalScriptCallback(lua::LuaObject& object, const char* objectName, const char* name,
                                const A&... arguments) {
    if (hasRawField(object, name)) callScriptCallback(object, objectName, name, arguments...);
}
