#pragma once

#include "engine/gr/Context.h"
#include "engine/game/Resources.h"

// The drawing helpers; a stand-in until the presentation lands.
class DrawUtils {
public:
    DrawUtils(gr::Context* context, game::Resources* resources) : m_context(context), m_resources(resources) {}

private:
    gr::Context* m_context;
    game::Resources* m_resources;
};
