#pragma once

#include <string>

#include "engine/gr/Context.h"
#include "engine/gr/Shader.h"
#include "engine/lang/Ptr.h"

// The game's effects, loaded by name from the context's shader folder.
class GameEffects {
public:
    // The effect of that name (the context caches it); null after logging a
    // warning when it cannot be loaded, so that a broken or missing effect
    // file costs its drawing, not the game.
    static lang::Ptr<gr::Shader> load(gr::Context& context, const std::string& name);
    // The renderer's matrices by semantic: world (the render state's), view,
    // projection and their product.
    static void setMatrices(gr::Context& context, gr::Shader& shader);
    // Every pass of the shader's technique around one draw of the primitive.
    static void drawPasses(gr::Shader& shader, gr::Primitive& primitive);
};
