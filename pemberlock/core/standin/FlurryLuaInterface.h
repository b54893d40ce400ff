#pragma once

#include <string>

#include "engine/lang/Ptr.h"
#include "engine/lua/LuaObject.h"
#include "pemberlock/core/standin/Flurry.h"

namespace standin {

// The scripts' analytics object "Flurry": logEvent(name) into the back end.
class FlurryLuaInterface : public lua::LuaObject {
public:
    FlurryLuaInterface(lua::LuaState* state, Flurry* backEnd);

    void logEvent(std::string name);

private:
    lang::Ptr<Flurry> m_backEnd;
};

}  // namespace standin
