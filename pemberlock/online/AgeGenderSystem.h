#pragma once

#include "pemberlock/online/UnavailableLuaObject.h"

class LuaManager;

// The age and gender query with no network: the object "AgeGender" is not available.
class AgeGenderSystem : public UnavailableLuaObject {
public:
    AgeGenderSystem(LuaManager* manager, lua::LuaState* state) : UnavailableLuaObject(state, "AgeGender") {
        (void)manager;
    }
};
