/*
 * Publishes a script object under the given global name; its one registered method, isAvailable,
 * answers false.
 */
#include "pemberlock/online/UnavailableLuaObject.h"

UnavailableLuaObject::UnavailableLuaObject(lua::LuaState* state, const char* globalName) : lua::LuaObject(state) {
    registerMethod("isAvailable", this, &UnavailableLuaObject::isAvailable);
    state->getGlobals()->set(globalName, static_cast<const lua::LuaTable&>(*this));
}
