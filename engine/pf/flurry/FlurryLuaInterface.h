#pragma once

#include "engine/lua/LuaObject.h"
#include "engine/lua/LuaState.h"
#include "engine/pf/flurry/Flurry.h"

namespace flurry {

// The script global "Flurry", called with the dot:
//   Flurry.logEvent(name)               no parameters
//   Flurry.logEvent(name, key)          {key = ""}
//   Flurry.logEvent(name, key, value)   {key = value}
//   Flurry.logEvent(name, table)        its entries whose key and value are both strings
//   Flurry.startSession(), Flurry.endSession()
// Names, and with three arguments the key and value, must be strings
// (numbers are not converted); other types raise the binding's type error.
// A second argument that is neither a string nor a table logs no
// parameters. Default parameters are never added here.
class FlurryLuaInterface : public lua::LuaObject {
public:
    // Publishes itself as the global "Flurry". flurry is not owned and must
    // outlive this object.
    FlurryLuaInterface(lua::LuaState* state, Flurry* flurry);
    ~FlurryLuaInterface() override;

    int logEvent(lua::LuaState* state);
    int startSession(lua::LuaState* state);
    int endSession(lua::LuaState* state);

private:
    Flurry* flurry;
};

}  // namespace flurry
