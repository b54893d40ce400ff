#pragma once

#include "pemberlock/online/UnavailableLuaObject.h"

class LuaManager;

// The time-stamp fetch with no network: the object "TimeStamp" is not available.
class LuaGetTimeStamp : public UnavailableLuaObject {
public:
    LuaGetTimeStamp(LuaManager* manager, lua::LuaState* state) : UnavailableLuaObject(state, "TimeStamp") {
        (void)manager;
    }
};
