/*
 * Turns an effect name into a shader, hands it the renderer's matrices and runs a primitive
 * through its passes. The matrices and the caller's own parameters must be set before
 * drawPasses(), which issues the draw. A failed load ends here as a null pointer, while an
 * exception during drawing travels on to the caller after the open pass and the shader have been
 * ended.
 */
#include "pemberlock/presentation/GameEffects.h"

#include <exception>

#include "engine/gr/Primitive.h"
#include "engine/io/PathName.h"
#include "engine/lang/Log.h"
#include "engine/math/float4x4.h"

lang::Ptr<gr::Shader> GameEffects::load(gr::Context& context, const std::string& name) {
    try {
        return lang::Ptr<gr::Shader>(context.getShader(io::PathName(context.getShaderPath(), name).toString(), 0));
    } catch (const std::exception& e) {
        lang::log::write("", __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING, "Effect %s not loaded: %s",
                         name.c_str(), e.what());
        return nullptr;
    }
}

void GameEffects::setMatrices(gr::Context& context, gr::Shader& shader) {
    const math::float4x4& world = context.getRenderState().world;
    const math::float4x4& view = context.getViewTransform();
    const math::float4x4& projection = context.getProjectionTransform();
    math::float4x4 total;
    math::mul4x4(total, projection, view);
    // total ends as projection * view * world; the order of the factors matters.
    math::mul4x4(total, total, world);
    shader.setMatrix(gr::Shader::PARAM_WORLDTM, world);
    shader.setMatrix(gr::Shader::PARAM_VIEWTM, view);
    shader.setMatrix(gr::Shader::PARAM_PROJTM, projection);
    shader.setMatrix(gr::Shader::PARAM_TOTALTM, total);
}

void GameEffects::drawPasses(gr::Shader& shader, gr::Primitive& primitive) {
    primitive.setShader(&shader);
    const int passes = shader.begin();
    // Ends the shader on every way out, including a throwing pass.
    struct EndShader {
        gr::Shader& shader;
        ~EndShader() { shader.end(); }
    } end{shader};
    for (int i = 0; i < passes; ++i) {
        shader.beginPass(i);
        try {
            primitive.render();
        } catch (...) {
            shader.endPass();
            throw;
        }
        shader.endPass();
    }
}
