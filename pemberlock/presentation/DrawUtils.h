#pragma once

#include "engine/game/Resources.h"
#include "engine/gr/Color.h"
#include "engine/gr/Context.h"
#include "engine/gr/Shader.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace game {
class Sprite;
}

// The game's drawing helpers: three 2D effects for special colour modes
// ("2d-sprite-alpha", "2d-sprite-modulate-inverted", "2d-sprite-fill"),
// loaded only on the renderers that have them (GLES2 and DX11), and the
// drawing of single sprites and of sprites or composites by name. Neither
// pointer is owned. Main thread only.
class DrawUtils : public lang::Object {
public:
    DrawUtils(gr::Context* context, game::Resources* resources);
    ~DrawUtils() override;

    bool effectsAvailable() const { return m_effectsAvailable; }
    gr::Shader* getAlphaShader() const { return m_alphaShader.get(); }
    gr::Shader* getModulateInvertedShader() const { return m_modulateInvertedShader.get(); }
    gr::Shader* getFillShader() const { return m_fillShader.get(); }

    // One sprite with its pivot at (sx * x, sy * y), (sx, sy) the scale of
    // this helper's context's render state; argb at all four corners.
    void drawSprite(gr::Context* context, const game::Sprite* sprite, float x, float y, const gr::Color& colour,
                    gr::Shader* shader) const;
    // The sprite of that name, else each entry of the composite of that name
    // (position only: the entries' own scale, flip, angle and visibility are
    // not applied), through the alpha effect; an unknown name draws nothing.
    void drawNamed(const std::string& name, float x, float y, const gr::Context::FloatPair& scale,
                   const gr::Color& colour) const;

private:
    lang::Ptr<gr::Shader> m_modulateInvertedShader;
    lang::Ptr<gr::Shader> m_alphaShader;
    lang::Ptr<gr::Shader> m_fillShader;
    game::Resources* m_resources;
    gr::Context* m_context;
    bool m_effectsAvailable = false;
};
