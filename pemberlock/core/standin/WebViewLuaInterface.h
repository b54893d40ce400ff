#pragma once

#include "engine/lua/LuaState.h"

namespace standin {

// The web view's script interface until the platform's is built: it
// publishes nothing.
class WebViewLuaInterface {
public:
    explicit WebViewLuaInterface(lua::LuaState* /*state*/) {}
};

}  // namespace standin
