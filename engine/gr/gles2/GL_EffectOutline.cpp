/*
 * Records an effect's techniques, passes, states and shader sources in plain vectors, with no GL
 * calls. Each call works on the last pass of the last technique, so the call order decides where
 * data lands. Misplaced calls throw the same GraphicsException messages as the compiling builder.
 */
#include "engine/gr/gles2/GL_EffectOutline.h"

#include "engine/gr/GraphicsException.h"

namespace gr::gles2 {

namespace {

std::string text(const std::vector<char>& source) {
    // The last char is the terminating NUL and is dropped; the empty test keeps size() - 1 from
    // wrapping around.
    return source.empty() ? std::string() : std::string(source.data(), source.size() - 1);
}

}  // namespace

void GL_EffectOutline::clear() {
    techniques.clear();
    properties = EffectProperties();
    vectors.clear();
}

void GL_EffectOutline::setVector(const char* name, const math::float4& value) {
    // Setting a name again replaces its value in place, so names stay unique and keep the order of
    // their first setting.
    for (auto& entry : vectors) {
        if (entry.first == name) {
            entry.second = value;
            return;
        }
    }
    vectors.emplace_back(name, value);
}

void GL_EffectOutline::addTechnique(const std::string& name) {
    techniques.push_back(Technique{name, {}});
}

void GL_EffectOutline::addPass(const std::string& name) {
    if (techniques.empty()) throw GraphicsException(lang::Format("Pass {0} outside a technique", name));
    Pass p;
    p.name = name;
    techniques.back().passes.push_back(std::move(p));
}

GL_EffectOutline::Pass& GL_EffectOutline::pass() {
    if (techniques.empty() || techniques.back().passes.empty())
        throw GraphicsException(lang::Format("No pass to build"));
    // Linking does not close a pass here. The reference is good only until the next addPass or
    // addTechnique, which may reallocate the vectors.
    return techniques.back().passes.back();
}

void GL_EffectOutline::setPassState(const std::string& key, const std::string& value) {
    Pass& p = pass();
    p.state.setValue(key, value);
    p.stateLines.emplace_back(key, value);
}

void GL_EffectOutline::compileVertexShader(const std::vector<char>& source, const std::string& fileName) {
    Pass& p = pass();
    p.vertexShader = fileName;
    p.vertexSource = text(source);
}

void GL_EffectOutline::compileFragmentShader(const std::vector<char>& source, const std::string& fileName) {
    Pass& p = pass();
    p.pixelShader = fileName;
    p.pixelSource = text(source);
}

void GL_EffectOutline::linkPass() {
    pass().linked = true;
}

}  // namespace gr::gles2
