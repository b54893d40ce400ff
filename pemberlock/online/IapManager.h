#pragma once

#include <string>

#include "pemberlock/online/UnavailableLuaObject.h"

class GameLua;

// Purchases with no store: the scripts' object "Payment" answers that the
// store is not available.
class IapManager : public UnavailableLuaObject {
public:
    IapManager(const std::string& deviceFolder, bool hd, lua::LuaState* state, GameLua* gameLua)
        : UnavailableLuaObject(state, "Payment") {
        (void)deviceFolder;
        (void)hd;
        (void)gameLua;
    }
};
