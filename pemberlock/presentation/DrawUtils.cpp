/*
 * Draws sprites in a single colour, scaled and moved by a transform, and loads the three special
 * effects at construction. Both public drawing methods end in the same helper; they differ in
 * where the scale comes from and in whether the sprite is given or looked up by name. The effects
 * are kept all together or not at all.
 */
#include "pemberlock/presentation/DrawUtils.h"

#include "engine/game/CompoSprite.h"
#include "engine/game/Sprite.h"
#include "engine/io/PathName.h"
#include "pemberlock/presentation/GameEffects.h"

namespace {

// Sprite texels scaled by (sx, sy) and moved by (tx, ty), drawn with one
// colour at every corner.
void drawScaled(gr::Context* context, const game::Sprite& sprite, float sx, float sy, float tx, float ty,
                const gr::Color& colour, gr::Shader* shader) {
    game::Transform t;
    t(0, 0) = sx;
    t(0, 1) = 0;
    t(1, 0) = 0;
    t(1, 1) = sy;
    t(0, 3) = tx;
    t(1, 3) = ty;
    const float w = float(sprite.getWidth()), h = float(sprite.getHeight());
    // The corners go row by row, not around the outline: a 32 by 16 sprite gives (0, 0), (32, 0),
    // (0, 16), (32, 16).
    const math::float2 corners[4] = {math::float2(0, 0), math::float2(w, 0), math::float2(0, h), math::float2(w, h)};
    // The channels are passed on multiplied by 255, so 0.5 becomes 127.5.
    const math::float4 c(colour.r * 255.0f, colour.g * 255.0f, colour.b * 255.0f, colour.a * 255.0f);
    const math::float4 colours[4] = {c, c, c, c};
    sprite.drawTransformed(context, t, corners, shader, colours);
}

}  // namespace

DrawUtils::DrawUtils(gr::Context* context, game::Resources* resources) : m_resources(resources), m_context(context) {
    // Without a context the flag keeps its default of false and both drawing methods return at
    // once.
    if (!context) return;
    const int platform = context->getPlatformType();
    m_effectsAvailable = platform == gr::Context::PLATFORM_GLES2 || platform == gr::Context::PLATFORM_DX11;
    if (!m_effectsAvailable) return;
    m_alphaShader = GameEffects::load(*context, "2d-sprite-alpha");
    m_modulateInvertedShader = GameEffects::load(*context, "2d-sprite-modulate-inverted");
    m_fillShader = GameEffects::load(*context, "2d-sprite-fill");
    // Callers choose their drawing by the flag: it must not promise an effect that failed to load.
    if (!m_alphaShader || !m_modulateInvertedShader || !m_fillShader) {
        m_effectsAvailable = false;
        m_alphaShader = nullptr;
        m_modulateInvertedShader = nullptr;
        m_fillShader = nullptr;
    }
}

DrawUtils::~DrawUtils() {
    m_fillShader = nullptr;
    m_alphaShader = nullptr;
    m_modulateInvertedShader = nullptr;
}

void DrawUtils::drawSprite(gr::Context* context, const game::Sprite* sprite, float x, float y,
                           const gr::Color& colour, gr::Shader* shader) const {
    // The helper's own context is tested because the scale is read from it; the drawing itself
    // goes to the context passed in.
    if (!sprite || !m_context) return;
    const gr::Context::RenderState& state = m_context->getRenderState();
    const float sx = state.scaleX, sy = state.scaleY;
    // The pivot is taken off before scaling. With scale 2, x = 100 and pivot 10 the sprite's
    // origin goes to 180, which puts its pivot at 200.
    drawScaled(context, *sprite, sx, sy, sx * (x - float(sprite->getPivotX())), sy * (y - float(sprite->getPivotY())),
               colour, shader);
}

void DrawUtils::drawNamed(const std::string& name, float x, float y, const gr::Context::FloatPair& scale,
                          const gr::Color& colour) const {
    if (!m_resources || !m_context) return;
    const float sx = scale[0], sy = scale[1];
    // A sprite wins over a composite of the same name.
    if (const game::Sprite* sprite = m_resources->getSprite(name)) {
        // No effect named: the context blends, except where the sprite is opaque.
        drawScaled(m_context, *sprite, sx, sy, (x - float(sprite->getPivotX())) * sx,
                   (y - float(sprite->getPivotY())) * sy, colour, nullptr);
        return;
    }
    const game::CompoSprite* compo = m_resources->getCompoSprite(name);
    if (!compo) return;
    for (int i = 0; i < compo->getEntryCount(); ++i) {
        const game::CompoSprite::Entry* entry = compo->getEntry(i);
        const game::Sprite* sprite = entry ? entry->getSprite() : nullptr;
        if (!sprite) continue;
        // The entry's offset is scaled too, so the parts keep their places relative to each other:
        // offset 5, x = 100, pivot 10 and scale 2 give 190.
        drawScaled(m_context, *sprite, sx, sy, (entry->x + x - float(sprite->getPivotX())) * sx,
                   (entry->y + y - float(sprite->getPivotY())) * sy, colour, nullptr);
    }
}
