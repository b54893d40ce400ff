#pragma once

#include "engine/lua/LuaObject.h"

// A script object of an online service that is not there: published under its
// name, it answers isAvailable() with false and has no other method.
class UnavailableLuaObject : public lua::LuaObject {
public:
    // Publishes the object as the global name of the state.
    UnavailableLuaObject(lua::LuaState* state, const char* globalName);

    bool isAvailable() { return false; }
};
