#pragma once

#include <string>
#include <vector>

namespace gr {

// The renderer's own effect files ("2d-sprite", "2d-sprite-alpha",
// "2d-vertexcolor", "2d-vertexcolor-alpha" and "2d-sprite-alpha-masked":
// their .fx files and GLSL sources), kept in engine/gr/effects/ and compiled
// into the engine at build time, so every program and test has them without
// a bundle. A file of the same name in the bundle takes their place.
//
// Conventions of the 2D effects: attributes DT_POSITION, DT_TEX0 and
// DT_DIFFUSE; TOTALTM applied in the vertex shader (a render target's
// mirrored projection reaches the picture through it); depth test, depth
// writes and culling off; the alpha variants blend SRC_ALPHA,
// ONE_MINUS_SRC_ALPHA; ALPHA_FACTOR scales alpha and COLOR_SATURATION mixes
// towards grey (per vertex from DT_TEX1 when SATURATION_PER_VERTEX is 1).
class BuiltinEffects {
public:
    // The text of a built-in file by its file name ("2d-sprite.fx"), or null.
    static const std::string* find(const std::string& fileName);
    // The names of the built-in files.
    static std::vector<std::string> names();
    // The bundle file at path; when the bundle has none, the built-in file of
    // the same file name. Other failures pass through.
    static std::string load(const std::string& path);
};

}  // namespace gr
