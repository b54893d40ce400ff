#pragma once

#include <cstdint>
#include <vector>

#include "engine/framework/TouchEvent.h"
#include "engine/gr/Context.h"
#include "engine/lang/Object.h"

class GameLua;

// Recognises a toy standing on the screen: three touches forming a fixed
// triangle. Once the triangle has held for 11 frames in a row the scripts
// get "EID_TOY_ACTIVATED" (nil details), once per placement.
class ToyDetector : public lang::Object {
public:
    ToyDetector(GameLua* gameLua, gr::Context* context) : m_gameLua(gameLua), m_context(context) {}

    // Once per frame with the current touches.
    void update(const std::vector<framework::TouchEvent>& touches);

    // Whether three points (in points, not pixels) form the toy's triangle in
    // any of the six assignments.
    static bool matches(const float x[3], const float y[3]);

private:
    void fire();

    GameLua* m_gameLua;
    gr::Context* m_context;
    bool m_matching = false;
    int32_t m_frameCount = 0;
    int32_t m_firstMatchFrame = 0;
    bool m_fired = false;
};
