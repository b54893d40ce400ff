#pragma once

#include <vector>

#include "engine/gr/Context.h"
#include "engine/gr/Image.h"
#include "engine/gr/Shader.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/math/float4.h"

namespace game {
class Sprite;
}

// A batch of textured shapes: a tiling texture cut out by the alpha of a
// sprite. Each shape is the sprite's rectangle placed by the context's 2D
// render state; the texture's coordinates follow the drawing space, so it
// tiles on across neighbouring shapes. One texture and one mask image per
// batch: the last shape's win. Neither is owned; flush before they go.
// Main thread only.
class MaskedImage : public lang::Object {
public:
    explicit MaskedImage(gr::Context* context);

    // Adds the sprite's rectangle with its pivot at (x, y); shapes wholly
    // off the screen add nothing.
    void draw(float x, float y, gr::Image* texture, const game::Sprite* sprite);
    // Draws the batch (after the 2D quads drawn so far) and empties it.
    void flush();

    bool isEmpty() const { return m_positions.empty(); }
    size_t getVertexCount() const { return m_positions.size(); }
    gr::Image* getTexture() const { return m_texture; }
    gr::Image* getMaskImage() const { return m_maskImage; }
    gr::Shader* getShader() const { return m_shader.get(); }

private:
    void clear();

    gr::Context* m_context;
    lang::Ptr<gr::Shader> m_shader;
    gr::Image* m_texture = nullptr;
    gr::Image* m_maskImage = nullptr;
    std::vector<math::float4> m_positions;
    std::vector<math::float4> m_texCoords0;
    std::vector<math::float4> m_texCoords1;
};
