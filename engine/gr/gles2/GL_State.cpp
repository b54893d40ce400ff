/*
 * Turns the text of render-state lines into GL enums and flags, and applies the finished record
 * through GL_StateCache. setValue() picks a field by its key and translates the word with one of
 * the tables below; begin() later hands the fields to the cache, which decides what reaches GL.
 * The same type also serves as the cache's record of current state, which is where the capability
 * map filled by the constructor matters. The program id has no key in setValue() and has to be
 * assigned directly.
 */
#include "engine/gr/gles2/GL_State.h"

#include "engine/gr/GraphicsException.h"
#include "engine/gr/gles2/GL_StateCache.h"

namespace gr::gles2 {

namespace {

struct Word {
    const char* text;
    GLenum value;
};

// The tables define the accepted vocabulary: a new word needs only a new entry, since toEnum()
// takes the array size from its type.
const Word kCullFaces[] = {{"FRONT", GL_FRONT}, {"BACK", GL_BACK}, {"FRONT_AND_BACK", GL_FRONT_AND_BACK}};
const Word kDepthFuncs[] = {{"NEVER", GL_NEVER}, {"ALWAYS", GL_ALWAYS}, {"LESS", GL_LESS},
                            {"LEQUAL", GL_LEQUAL}, {"EQUAL", GL_EQUAL}, {"GREATER", GL_GREATER},
                            {"GEQUAL", GL_GEQUAL}, {"NOTEQUAL", GL_NOTEQUAL}};
// The reverse-subtract word with blanks can never arrive as one token of an
// effect file, so the underscore spelling is accepted as well.
const Word kBlendEquations[] = {{"FUNC_ADD", GL_FUNC_ADD},
                                {"FUNC_SUBTRACT", GL_FUNC_SUBTRACT},
                                {"FUNC REVERSE SUBTRACT", GL_FUNC_REVERSE_SUBTRACT},
                                {"FUNC_REVERSE_SUBTRACT", GL_FUNC_REVERSE_SUBTRACT}};
// Source and destination factors have separate tables because their words differ: DST_COLOR is
// taken only as a source and SRC_COLOR only as a destination. The wrong one throws as an
// unsupported value.
const Word kBlendSources[] = {{"ZERO", GL_ZERO},
                              {"ONE", GL_ONE},
                              {"DST_COLOR", GL_DST_COLOR},
                              {"ONE_MINUS_DST_COLOR", GL_ONE_MINUS_DST_COLOR},
                              {"SRC_ALPHA_SATURATE", GL_SRC_ALPHA_SATURATE},
                              {"SRC_ALPHA", GL_SRC_ALPHA},
                              {"ONE_MINUS_SRC_ALPHA", GL_ONE_MINUS_SRC_ALPHA},
                              {"DST_ALPHA", GL_DST_ALPHA},
                              {"ONE_MINUS_DST_ALPHA", GL_ONE_MINUS_DST_ALPHA}};
const Word kBlendDestinations[] = {{"ZERO", GL_ZERO},
                                   {"ONE", GL_ONE},
                                   {"SRC_COLOR", GL_SRC_COLOR},
                                   {"ONE_MINUS_SRC_COLOR", GL_ONE_MINUS_SRC_COLOR},
                                   {"SRC_ALPHA", GL_SRC_ALPHA},
                                   {"ONE_MINUS_SRC_ALPHA", GL_ONE_MINUS_SRC_ALPHA},
                                   {"DST_ALPHA", GL_DST_ALPHA},
                                   {"ONE_MINUS_DST_ALPHA", GL_ONE_MINUS_DST_ALPHA}};

// Marked noreturn so that toBool() and toEnum() may end with this call instead of a return.
[[noreturn]] void badValue(const std::string& value) {
    throw GraphicsException(lang::Format("Unsupported value \"{0}\"", value));
}

bool toBool(const std::string& value) {
    if (value == "TRUE") return true;
    if (value == "FALSE") return false;
    badValue(value);
}

template <size_t N>
GLenum toEnum(const Word (&words)[N], const std::string& value) {
    // The first match wins and the comparison is exact, so "less" does not match "LESS".
    for (const Word& w : words)
        if (value == w.text) return w.value;
    badValue(value);
}

}  // namespace

GL_State::GL_State() {
    // Every key starts as false, including GL_DITHER, which a fresh GL context has enabled;
    // GL_StateCache::sync() therefore turns dithering off.
    for (GLenum cap : {GLenum(GL_CULL_FACE), GLenum(GL_POLYGON_OFFSET_FILL), GLenum(GL_SAMPLE_ALPHA_TO_COVERAGE),
                       GLenum(GL_SAMPLE_COVERAGE), GLenum(0x80AB), GLenum(GL_SCISSOR_TEST), GLenum(GL_STENCIL_TEST),
                       GLenum(GL_DEPTH_TEST), GLenum(GL_BLEND), GLenum(GL_DITHER)})
        capabilities[cap] = false;
    // Adds eight more keys, both ends included. GL_StateCache::sync() skips them, as they are not
    // in its list of real capabilities.
    for (GLenum cap = 0x0DE1; cap <= 0x0DE8; ++cap) capabilities[cap] = false;
}

void GL_State::setValue(const std::string& key, const std::string& value) {
    // The conversion runs before the assignment, so a bad value throws while the field still holds
    // its old content.
    if (key == "EnableCulling") cullingEnabled = toBool(value);
    else if (key == "CullFace") cullFace = toEnum(kCullFaces, value);
    else if (key == "EnableDepthTest") depthTestEnabled = toBool(value);
    else if (key == "EnableDepthMask") depthWritesEnabled = toBool(value);
    else if (key == "DepthFunc") depthFunc = toEnum(kDepthFuncs, value);
    else if (key == "EnableBlending") blendingEnabled = toBool(value);
    else if (key == "BlendEquation") blendEquation = toEnum(kBlendEquations, value);
    else if (key == "BlendFuncSrc") blendSource = toEnum(kBlendSources, value);
    else if (key == "BlendFuncDst") blendDestination = toEnum(kBlendDestinations, value);
    else throw GraphicsException(lang::Format("Unsupported key \"{0}\"", key));
}

void GL_State::begin(bool force) const {
    // The capability setter has no force parameter: even a forced begin() sends these three only
    // when the recorded flag differs. If GL was changed behind the cache, GL_StateCache::sync() is
    // what brings them back in line.
    GL_StateCache::setCapability(GL_CULL_FACE, cullingEnabled);
    GL_StateCache::setCullFace(cullFace, force);
    GL_StateCache::setCapability(GL_DEPTH_TEST, depthTestEnabled);
    GL_StateCache::setDepthMask(depthWritesEnabled, force);
    GL_StateCache::setDepthFunc(depthFunc, force);
    GL_StateCache::setCapability(GL_BLEND, blendingEnabled);
    GL_StateCache::setBlendFunc(blendSource, blendDestination, force);
    // A record whose program was never assigned holds 0, so applying it leaves no program in use.
    GL_StateCache::useProgram(program, force);
    GL_StateCache::setBlendEquation(blendEquation, force);
}

}  // namespace gr::gles2
