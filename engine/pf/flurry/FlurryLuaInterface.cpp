/*
 * Lets scripts log analytics events and join or leave the engine's event fan-out. Each bound
 * method reads its arguments from the Lua stack, calls the Flurry object and returns 0, the number
 * of Lua results.
 */
#include "engine/pf/flurry/FlurryLuaInterface.h"

#include <map>
#include <string>

namespace flurry {

namespace {

// The string at index, bytes and all; the binding's type error for any
// other type.
std::string stringArgument(lua::LuaState* state, int index) {
    // Checked first because lua_tolstring would accept a number and convert it in place.
    state->checkType(index, LUA_TSTRING);
    // The explicit length keeps zero bytes inside the string.
    size_t length = 0;
    const char* text = lua_tolstring(state->getInterpreter(), index, &length);
    return std::string(text, length);
}

}  // namespace

FlurryLuaInterface::FlurryLuaInterface(lua::LuaState* state, Flurry* flurry) : lua::LuaObject(state), flurry(flurry) {
    registerLuaMethod("logEvent", this, &FlurryLuaInterface::logEvent);
    registerLuaMethod("startSession", this, &FlurryLuaInterface::startSession);
    registerLuaMethod("endSession", this, &FlurryLuaInterface::endSession);
    // Published after the methods are registered, so scripts find a complete table.
    state->getGlobals()->set("Flurry", static_cast<const lua::LuaTable&>(*this));
}

FlurryLuaInterface::~FlurryLuaInterface() = default;

int FlurryLuaInterface::logEvent(lua::LuaState* state) {
    lua_State* L = state->getInterpreter();
    std::string name = stringArgument(state, 1);
    int top = state->getTop();
    std::map<std::string, std::string> parameters;
    // Arguments past the third are ignored; a table in second place is a type error when a third
    // argument follows.
    if (top >= 3) {
        std::string key = stringArgument(state, 2);
        parameters[key] = stringArgument(state, 3);
    } else if (top == 2 && lua_type(L, 2) == LUA_TSTRING) {
        parameters[stringArgument(state, 2)] = "";
    } else if (top == 2 && lua_type(L, 2) == LUA_TTABLE) {
        lua::LuaStackGuard guard(L);
        // A nil key starts the traversal; each lua_next replaces the key with the next key and its
        // value.
        lua_pushnil(L);
        while (lua_next(L, 2) != 0) {
            // Only type checks on the key: lua_tolstring on it would turn a
            // number key into a string and confuse lua_next.
            if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TSTRING) {
                size_t kl = 0, vl = 0;
                const char* k = lua_tolstring(L, -2, &kl);
                const char* v = lua_tolstring(L, -1, &vl);
                parameters[std::string(k, kl)] = std::string(v, vl);
            }
            // Drops only the value, because lua_next needs the key to continue.
            lua_pop(L, 1);
        }
    }
    flurry->logEvent(name, parameters);
    return 0;
}

int FlurryLuaInterface::startSession(lua::LuaState*) {
    flurry->startSession();
    return 0;
}

int FlurryLuaInterface::endSession(lua::LuaState*) {
    flurry->endSession();
    return 0;
}

}  // namespace flurry
