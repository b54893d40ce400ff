/*
 * Publishes a script object whose logEvent passes the name on with no parameters; with a null back
 * end the event is dropped.
 */
#include "pemberlock/core/standin/FlurryLuaInterface.h"

namespace standin {

FlurryLuaInterface::FlurryLuaInterface(lua::LuaState* state, Flurry* backEnd) : lua::LuaObject(state), m_backEnd(backEnd) {
    registerMethod("logEvent", this, &FlurryLuaInterface::logEvent);
    state->getGlobals()->set("Flurry", static_cast<const lua::LuaTable&>(*this));
}

void FlurryLuaInterface::logEvent(std::string name) {
    if (m_backEnd) m_backEnd->logEvent(name, std::map<std::string, std::string>());
}

}  // namespace standin
