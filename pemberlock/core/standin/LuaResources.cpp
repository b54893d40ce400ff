/*
 * Sets the global last, after the base table, context and resources are constructed.
 */
#include "pemberlock/core/standin/LuaResources.h"

namespace standin {

LuaResources::LuaResources(lua::LuaState* state, gr::Context* context) : lua::LuaObject(state), m_context(context) {
    state->getGlobals()->set("res", static_cast<const lua::LuaTable&>(*this));
}

}  // namespace standin
