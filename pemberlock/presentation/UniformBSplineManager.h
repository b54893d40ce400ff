#pragma once

#include "engine/gr/Context.h"
#include "engine/lua/LuaState.h"

class LuaManager;

// B-spline paths; a stand-in until the presentation lands (it publishes
// nothing yet).
class UniformBSplineManager {
public:
    UniformBSplineManager(LuaManager* manager, lua::LuaState* state, gr::Context* context)
        : m_manager(manager), m_state(state), m_context(context) {}

private:
    LuaManager* m_manager;
    lua::LuaState* m_state;
    gr::Context* m_context;
};
