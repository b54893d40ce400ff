#pragma once

#include <string>

#include "engine/gr/Context.h"
#include "engine/lua/LuaObject.h"
#include "pemberlock/core/standin/Resources.h"

namespace standin {

// The scripts' resources object "res" until the real one is built: it owns
// the resources and publishes itself as the global "res", with no methods yet.
class LuaResources : public lua::LuaObject {
public:
    LuaResources(lua::LuaState* state, gr::Context* context);

    void setPath(const std::string& path) { m_resources.setPath(path); }
    Resources* getResources() { return &m_resources; }
    gr::Context* getContext() const { return m_context; }

private:
    gr::Context* m_context;
    Resources m_resources;
};

}  // namespace standin
