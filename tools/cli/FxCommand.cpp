/*
 * Loads one effect through the engine's own loader and prints what came out of it. fx opens a
 * headless window and a context, asks the context for the shader by absolute path, then walks its
 * parameters, techniques and passes, with word and flag turning state values into text. The bundle
 * root must be set before the shader is asked for, as the path is looked up under it. Bad
 * arguments give exit code 2, a failed load 1.
 */
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/gr/VertexFormat.h"
#include "engine/gr/gles2/GL_Context.h"
#include "engine/gr/gles2/GL_Shader.h"
#include "engine/io/AppFolders.h"
#include "testing/HeadlessGL.h"
#include "tools/cli/Command.h"

namespace {

const char* kUsage = "usage: tessel fx FILE.fx\n";

// Names a GL constant without its GL_ prefix. One switch can serve culling, depth and blending
// because the constants listed all have different values. A constant that is not listed, such as
// GL_CONSTANT_COLOR, comes out as "?".
const char* word(GLenum value) {
    switch (value) {
        case GL_FRONT: return "FRONT";
        case GL_BACK: return "BACK";
        case GL_FRONT_AND_BACK: return "FRONT_AND_BACK";
        case GL_NEVER: return "NEVER";
        case GL_ALWAYS: return "ALWAYS";
        case GL_LESS: return "LESS";
        case GL_LEQUAL: return "LEQUAL";
        case GL_EQUAL: return "EQUAL";
        case GL_GREATER: return "GREATER";
        case GL_GEQUAL: return "GEQUAL";
        case GL_NOTEQUAL: return "NOTEQUAL";
        case GL_FUNC_ADD: return "FUNC_ADD";
        case GL_FUNC_SUBTRACT: return "FUNC_SUBTRACT";
        case GL_FUNC_REVERSE_SUBTRACT: return "FUNC_REVERSE_SUBTRACT";
        case GL_ZERO: return "ZERO";
        case GL_ONE: return "ONE";
        case GL_SRC_COLOR: return "SRC_COLOR";
        case GL_ONE_MINUS_SRC_COLOR: return "ONE_MINUS_SRC_COLOR";
        case GL_DST_COLOR: return "DST_COLOR";
        case GL_ONE_MINUS_DST_COLOR: return "ONE_MINUS_DST_COLOR";
        case GL_SRC_ALPHA_SATURATE: return "SRC_ALPHA_SATURATE";
        case GL_SRC_ALPHA: return "SRC_ALPHA";
        case GL_ONE_MINUS_SRC_ALPHA: return "ONE_MINUS_SRC_ALPHA";
        case GL_DST_ALPHA: return "DST_ALPHA";
        case GL_ONE_MINUS_DST_ALPHA: return "ONE_MINUS_DST_ALPHA";
        default: return "?";
    }
}

const char* flag(bool on) {
    return on ? "TRUE" : "FALSE";
}

// Loads the effect on an offscreen GLES2 context and prints what it holds.
int fx(const std::vector<std::string>& args) {
    // Help is given only when it is the sole argument; with others beside it the usage error below
    // applies.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::printf("%s", kUsage);
        std::printf("Makes an offscreen GLES2 context, loads the effect as the engine does (shader files and\n"
                    "includes are read relative to its folder, with the engine's size limits; a shader file\n"
                    "that is not there is the engine's built-in one of that name) and prints its techniques,\n"
                    "passes, render states, attribute locations and uniform names.\n");
        return 0;
    }
    // A leading '-' is taken for an option, so a file with such a name has to be given as
    // "./-name.fx".
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    const std::string path = args[0];
    try {
        // Offscreen unless the caller asked for a video driver.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        // Loading shaders needs a current GL context, but nothing is drawn, so a tiny surface will
        // do. Declared before the context, it also outlives it.
        testing_support::HeadlessGL gl(16, 16);
        // The engine's own loading: the context finds NAME.fx in the bundle,
        // here rooted at "/" so that the file's own path names it.
        const std::filesystem::path full = std::filesystem::absolute(path).lexically_normal();
        // The path was made absolute to fit the root "/": from the folder /work, "a/../glow.fx"
        // becomes "/work/glow.fx". The test looks at the last extension and minds its case, so
        // "glow.fx.txt" and "glow.FX" are refused.
        if (full.extension() != ".fx") throw std::runtime_error(path + ": an effect file is named NAME.fx");
        io::setBundleRoot("/");
        lang::Ptr<gr::gles2::GL_Context> context(gr::gles2::GL_Context::create(16, 16, 0, nullptr));
        gr::Shader* loaded = context->getShader(full.string(), 0);
        // getShader returns the renderer-independent type, which lacks the GLES2 details printed
        // below. The cast gives null for a null pointer and for a shader of another kind, and both
        // become the error.
        auto* shader = dynamic_cast<gr::gles2::GL_Shader*>(loaded);
        if (!shader) throw std::runtime_error(path + ": not an effect of the GLES2 renderer");
        // Indexed by the sort mode, so the order of the words must match the engine's numbering
        // from 0 to 4.
        static const char* const kSorts[] = {"none", "backtofront", "fronttoback", "insideout", "outsidein"};
        std::printf("effect %s (%s)\n", shader->getName().c_str(), shader->getFileName().c_str());
        // The range test keeps an unexpected mode from reading outside the table: 2 prints
        // "fronttoback", 5 prints "?".
        std::printf("priority %d, sort %s\n", shader->getPriority(),
                    shader->getSortMode() >= 0 && shader->getSortMode() <= 4 ? kSorts[shader->getSortMode()] : "?");
        // Only the vector parameters are listed here, each with its four components.
        for (const auto& [vector, value] : shader->getParameters().vectors())
            std::printf("vector %s = (%g, %g, %g, %g)\n", vector.c_str(), value.x, value.y, value.z, value.w);
        for (const auto& technique : shader->getTechniques()) {
            std::printf("technique %s\n", technique->getName().c_str());
            for (const auto& pass : technique->getPasses()) {
                // The state as loaded, printed as it stands: the depth and blend functions appear
                // even when their test or blending is off.
                const gr::gles2::GL_State& s = pass->getState();
                std::printf("  pass %s\n", pass->getName().c_str());
                std::printf("    EnableCulling %s, CullFace %s, EnableDepthTest %s, EnableDepthMask %s, DepthFunc %s\n",
                            flag(s.cullingEnabled), word(s.cullFace), flag(s.depthTestEnabled),
                            flag(s.depthWritesEnabled), word(s.depthFunc));
                std::printf("    EnableBlending %s, BlendEquation %s, BlendFuncSrc %s, BlendFuncDst %s\n",
                            flag(s.blendingEnabled), word(s.blendEquation), word(s.blendSource),
                            word(s.blendDestination));
                const gr::gles2::GL_Shader_Platform* program = pass->getProgram();
                std::printf("    attributes");
                // Goes through each attribute the engine knows and leaves out those with a
                // negative location, GL's sign that the linked program does not use them.
                for (int a = 0; a < gr::VertexFormat::ATTRIBUTE_COUNT; ++a)
                    if (program->getAttributeLocation(a) >= 0)
                        std::printf(" %s=%d", gr::VertexFormat::getAttributeName(a), program->getAttributeLocation(a));
                std::printf("\n    uniforms");
                // The map is keyed by location, but only the names are printed.
                for (const auto& [location, uniform] : program->getUniforms()) std::printf(" %s", uniform.c_str());
                std::printf("\n");
            }
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tessel fx: %s\n", e.what());
        return 1;
    }
}

}  // namespace

TESSEL_COMMAND("fx", "FILE.fx",
               "load an effect on an offscreen GLES2 context; print techniques, passes, render states, "
               "attributes and uniforms",
               fx);
