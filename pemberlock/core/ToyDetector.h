#pragma once

#include <vector>

#include "engine/framework/TouchEvent.h"
#include "engine/gr/Context.h"
#include "engine/lang/Object.h"

class GameLua;

// Toy detection; a stand-in until the platform-facing game functions land:
// it looks at the touches and detects nothing.
class ToyDetector : public lang::Object {
public:
    ToyDetector(GameLua* gameLua, gr::Context* context) : m_gameLua(gameLua), m_context(context) {}

    void update(const std::vector<framework::TouchEvent>& touches) { m_lastTouchCount = touches.size(); }

private:
    GameLua* m_gameLua;
    gr::Context* m_context;
    size_t m_lastTouchCount = 0;
};
