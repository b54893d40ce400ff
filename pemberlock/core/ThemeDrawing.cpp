/*
 * Draws a theme's scenery through the rendering context: background layers, foreground layers, and
 * the ground and water fills. For a sprite layer it works out scale, parallax offset and the first
 * copy's position, draws copies rightwards past the screen edge, then adds the layer's theme
 * sprites. All steps share the context's one mutable render state, and several helpers overwrite
 * it, so position, scale and rotation must be set after the last helper that touched them. Camera,
 * timer and tilt are read from GameLua on each call.
 */
#include "pemberlock/core/ThemeDrawing.h"

#include "pemberlock/presentation/Spotlight.h"

#include <algorithm>
#include <cmath>

#include "engine/game/Anchor.h"
#include "engine/game/Resources.h"
#include "engine/gr/Color.h"
#include "engine/gr/Context.h"
#include "engine/lang/Log.h"
#include "pemberlock/core/GameLua.h"
#include "pemberlock/physics/WaterSettings.h"
#include "pemberlock/presentation/DrawUtils.h"
#include "pemberlock/presentation/Particles.h"
#include "pemberlock/presentation/Spotlight.h"
#include "pemberlock/presentation/ThemeData.h"

namespace {

// Out-of-range channels would spill into the neighbouring bytes of the word.
uint32_t byteOf(double channel) {
    // The comparison is false for NaN, which therefore gives 0; fractions are cut off, so 254.9
    // becomes 254.
    return channel > 0 ? static_cast<uint32_t>(std::min(channel, 255.0)) : 0u;
}

uint32_t opaque(const ThemeData::Rgb& c) {
    return 0xFF000000u | byteOf(c.r) << 16 | byteOf(c.g) << 8 | byteOf(c.b);
}

// The count of i = 0, 1, ... with first + i * step below limit, capped; none
// when the numbers cannot make a finite row.
int tileCount(double first, double step, double limit) {
    // The negated comparison also refuses a NaN step. The cap is applied while the count is still
    // a double, so a huge quotient cannot overflow the int. Example: first -300, step 200 and
    // limit 500 give 800 / 200 = 4 copies, at -300, -100, 100 and 300.
    if (!(step > 0) || !std::isfinite(first) || !std::isfinite(limit) || !(limit > first)) return 0;
    return static_cast<int>(std::min(std::ceil((limit - first) / step), double(ThemeDrawing::MAX_TILES)));
}

// Position, scale, origin and alpha are left as they are.
void resetRotation(gr::Context::RenderState& state) {
    state.m00 = 1;
    state.m01 = 0;
    state.m10 = 0;
    state.m11 = 1;
    state.angle = 0;
}

// Matrix and angle are written together so that they agree; the layout is the one
// SimpleDrawing::setRenderState uses.
void setRotation(gr::Context::RenderState& state, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    state.m00 = c;
    state.m01 = s;
    state.m10 = -s;
    state.m11 = c;
    state.angle = angle;
}

// The sprite with its scale, origin and rotation set: false when it cannot be drawn.
bool placeThemeSprite(gr::Context::RenderState& state, const ThemeSpriteData& sprite, float worldScale) {
    // Zero scales are refused because the callers divide positions by scaleX and scaleY. A refused
    // sprite leaves the state untouched.
    if (!sprite.sprite || sprite.scaleX == 0 || sprite.scaleY == 0) return false;
    state.scaleX = worldScale * sprite.scaleX;
    state.scaleY = worldScale * sprite.scaleY;
    state.pivotX = static_cast<float>(sprite.sprite->getPivotX());
    state.pivotY = static_cast<float>(sprite.sprite->getPivotY());
    setRotation(state, sprite.angle);
    return true;
}

}  // namespace

void ThemeDrawing::setBackgroundColour(const ThemeData& theme) {
    // The tint works as a fraction of 255: channel 200 with tint 128 gives 200 * 128 / 255 =
    // 100.39, which opaque cuts to 100.
    auto channel = [](float c, float tint) { return std::clamp(double(c), 0.0, 255.0) * tint / 255.0; };
    m_gameLua.setBackgroundColour(opaque({static_cast<float>(channel(theme.colour.r, theme.backgroundTint.r)),
                                          static_cast<float>(channel(theme.colour.g, theme.backgroundTint.g)),
                                          static_cast<float>(channel(theme.colour.b, theme.backgroundTint.b))}));
}

int ThemeDrawing::groundTop(const ThemeData& theme) const {
    double top = 0;
    const double w = m_gameLua.getWorldScale(), tly = m_gameLua.getTopLeftY();
    if (!theme.foregroundLayers.empty()) {
        const ThemeLayerData& first = theme.foregroundLayers.front();
        // The ground starts where the first layer's sprite ends. Height 200, pivot 50, scale 2,
        // top-left 100 and world scale 0.5 give floor(0.5 * (150 * 2 - 100)) = 100.
        top = std::floor(w * (std::trunc(first.spriteHeight - first.pivotY) * first.scale - tly));
    } else {
        // With no foreground layer the ground starts at world height 0.
        top = std::floor(w * -tly);
    }
    // Kept inside int: the fill below is clipped to the screen anyway.
    return static_cast<int>(std::clamp(top, -1.0e9, 1.0e9));
}

void ThemeDrawing::fillBelow(int top, unsigned argb) {
    gr::Context* context = m_gameLua.getContext();
    // The fill is given in plain screen pixels, so no translation or scale may apply. The state
    // stays at its defaults afterwards, and callers set what they need again.
    context->getRenderState() = gr::Context::RenderState();
    // The height reaches one pixel past the bottom edge: top 500 on a 600-pixel screen gives 101
    // rows.
    context->fillRect(argb, 0, top, context->getWidth(), context->getHeight() + 1 - top, 0);
}

void ThemeDrawing::drawThemeSprites(const ThemeLayerData& layer) {
    gr::Context::RenderState& state = m_gameLua.getContext()->getRenderState();
    const float w = m_gameLua.getWorldScale(), sim = m_gameLua.getPhysics().physicsSimulationScale;
    for (const ThemeSpriteData& sprite : layer.themeSprites) {
        if (!placeThemeSprite(state, sprite, w)) continue;
        // state.scaleX holds the sprite's own scale as well as the world scale. Dividing both the
        // translation and the draw position by the sprite's scale cancels it, so its size changes
        // but its world place does not. The layer's parallax plays no part here.
        state.x = -m_gameLua.getTopLeftX() / sprite.scaleX;
        state.y = -m_gameLua.getTopLeftY() / sprite.scaleY;
        sprite.sprite->draw(m_gameLua.getContext(), sprite.x * sim / sprite.scaleX, sprite.y * sim / sprite.scaleY,
                            game::Anchor());
    }
}

void ThemeDrawing::drawBackground() {
    ThemeData* theme = m_gameLua.getTheme();
    gr::Context* context = m_gameLua.getContext();
    if (!theme || !context) return;
    setBackgroundColour(*theme);
    gr::Context::RenderState& state = context->getRenderState();
    state.x = -m_gameLua.getTopLeftX();
    state.y = -m_gameLua.getTopLeftY();
    for (size_t i = 0; i < theme->backgroundLayers.size(); ++i) {
        // Theme sprites of the previous layer may have left their rotation in the shared state.
        resetRotation(context->getRenderState());
        drawBackgroundLayer(*theme, theme->backgroundLayers[i]);
        // The spotlight darkens everything but the farthest layer.
        if (i == 0)
            if (Spotlight* spotlight = m_gameLua.getSpotlight()) spotlight->draw();
    }
}

// The kinds are tested in a fixed order: rectangle, gradient, particles, then sprites. A layer
// with several flags is drawn as the first that matches.
void ThemeDrawing::drawBackgroundLayer(const ThemeData& theme, ThemeLayerData& layer) {
    gr::Context* context = m_gameLua.getContext();
    gr::Context::RenderState& state = context->getRenderState();
    const double screenW = context->getWidth(), screenH = context->getHeight();
    if (layer.isRect) {
        if (layer.a == 0) return;
        state = gr::Context::RenderState();
        // The rectangle is stored as fractions of the screen: rectLeft 0.25 on an 800-pixel width
        // starts at pixel 200.
        context->fillRect(layer.colourWord(), static_cast<int>(screenW * layer.rectLeft),
                          static_cast<int>(screenH * layer.rectBottom), static_cast<int>(screenW * layer.rectWidth),
                          static_cast<int>(screenH * layer.rectHeight), 0);
        return;
    }
    if (layer.isGradient) {
        drawGradient(theme, layer);
        return;
    }
    if (layer.isParticles) {
        m_gameLua.setMenuParticlesDrawn(true);
        if (Particles* particles = m_gameLua.getParticles()) particles->drawMenu();
        return;
    }
    const float W = m_gameLua.getWorldScale();
    const double tlx = m_gameLua.getTopLeftX(), tly = m_gameLua.getTopLeftY();
    const double s = layer.scale, p = layer.parallax, w = layer.spriteWidth;
    const double t = m_gameLua.getGameTimerSeconds(), tilt = m_gameLua.getFilteredAccelerationX();
    state.scaleX = state.scaleY = static_cast<float>(s * W);
    // Only the vertical scale wobbles: with s = 1, scaleWobble 0.1 and W = 2 it swings between 1.8
    // and 2.2.
    if (layer.scaleWobble != 0) state.scaleY = static_cast<float>(W * (s + layer.scaleWobble * std::sin(t)));
    double d = layer.scrollOffset;
    // Wrapping here causes no visible jump, since d is multiplied by p below and one wrap then
    // equals one tile. With s = 2, w = 100 and p = 0.5 the wrap is at 400, and 0.5 * 400 = 200 is
    // the scaled tile width.
    if (layer.driftSpeed != 0 || layer.scrollOffset != 0) d = std::fmod(layer.scrollOffset + layer.driftSpeed * t, s * w / p);
    // Parallax 1 follows the camera fully and ignores the tilt; smaller values follow the camera
    // less and the tilt more. With p = 0.25, tilt 0.1, d = 0, tlx = 400 and a scaled width of 100,
    // 37.5 + 100 wraps to 37.5.
    const double x0 = std::fmod((1 - p) * tilt * 500 + p * (d + tlx), s * w);
    if (layer.a != 255) state.alpha = layer.a / 255.0f;

    // In the layer's own units. x0 lies strictly between minus and plus one scaled tile, so for
    // positive sizes the row starts left of 0 whichever way the camera moved. Example: s = 2, w =
    // 100 and x0 = 50 give -125.
    const double first = -(s * w + x0) / s;
    // The right screen edge in the same units, widened so that copies positioned up to pivotX
    // beyond it are still drawn.
    const double limit = screenW / s / W + layer.pivotX;
    const int tiles = tileCount(std::trunc(first), w, limit);
    DrawUtils* utils = m_gameLua.getDrawUtils();
    if (layer.spriteFound && utils) {
        const gr::Context::FloatPair scale = {state.scaleX, state.scaleY};
        // The theme's tint applies only when the layer has none of its own.
        const gr::Color colour = layer.hasTint ? gr::Color(layer.colourWord())
                                               : gr::Color(theme.backgroundTint.r / 255.0f, theme.backgroundTint.g / 255.0f,
                                                           theme.backgroundTint.b / 255.0f, 1.0f);
        const float y = static_cast<float>(-tly / s);
        if (!layer.tiled) {
            // A lone sprite takes the unwrapped camera and tilt shift; wrapping at a tile width,
            // as x0 does, would make it jump back into view.
            utils->drawNamed(layer.spriteName, static_cast<float>(layer.xPosition - (p * tlx + (1 - p) * tilt * 500) / s),
                             y, scale, colour);
        } else {
            for (int i = 0; i < tiles; ++i) utils->drawNamed(layer.spriteName, static_cast<float>(first + i * w), y, scale, colour);
        }
    }

    const float sim = m_gameLua.getPhysics().physicsSimulationScale;
    for (const ThemeSpriteData& sprite : layer.themeSprites) {
        // Overwrites the scale, origin and rotation in the state, but not alpha, so a translucent
        // layer's theme sprites are translucent too.
        if (!placeThemeSprite(state, sprite, W)) continue;
        const float x = sprite.x * sim / sprite.scaleX, y = sprite.y * sim / sprite.scaleY;
        state.y = static_cast<float>(-tly / sprite.scaleY);
        if (!layer.tiled) {
            state.x = static_cast<float>(-x0 / sprite.scaleX);
            sprite.sprite->draw(context, x, y, game::Anchor());
            continue;
        }
        // In a tiled layer the theme sprites repeat along with the tiles.
        for (int i = 0; i < tiles; ++i) {
            state.x = static_cast<float>(std::trunc(first) + i * w);
            sprite.sprite->draw(context, x, y, game::Anchor());
        }
    }
    // Layers with a = 255 never write alpha and would otherwise inherit this layer's.
    state.alpha = 1;
}

void ThemeDrawing::drawGradient(const ThemeData& theme, const ThemeLayerData& layer) {
    gr::Context* context = m_gameLua.getContext();
    gr::Context::RenderState& state = context->getRenderState();
    const double W = m_gameLua.getWorldScale(), tly = m_gameLua.getTopLeftY();
    const double top = (layer.gradientTopY - tly) * W, bottom = (layer.gradientBottomY - tly) * W;
    // An empty or inverted band draws nothing, which also keeps the divisor in colourAt above 0.
    if (!std::isfinite(top) || !std::isfinite(bottom) || !(bottom > top)) return;
    // Only the part on screen is filled, with the colours its edges have.
    const double y0 = std::max(top, -1.0), y1 = std::min(bottom, double(context->getHeight()) + 1);
    if (!(y1 > y0)) return;
    // Tinted as a sprite layer is, by the theme's background tint.
    const ThemeData::Rgb& tint = theme.backgroundTint;
    const double tints[3] = {tint.r, tint.g, tint.b};
    auto colourAt = [&](double y) {
        // Measured over the whole band, not the clipped part, so clipping does not shift the
        // colours: a band from -100 to 300 starts at y0 = -1 with f = 99 / 400, about 0.25.
        const double f = (y - top) / (bottom - top);
        float c[3];
        for (int i = 0; i < 3; ++i) {
            const double mixed = layer.gradientTop[i] + (layer.gradientBottom[i] - layer.gradientTop[i]) * f;
            // Rounded here because byteOf would only cut the fraction: 127.6 becomes 128, not 127.
            c[i] = static_cast<float>(std::round(mixed * std::clamp(tints[i], 0.0, 255.0) / 255.0));
        }
        return opaque({c[0], c[1], c[2]});
    };
    // In screen pixels: the band spans the screen whatever the layers' placement.
    const gr::Context::RenderState kept = state;
    state = gr::Context::RenderState();
    context->fillGradient(colourAt(y0), colourAt(y1), 0, static_cast<float>(y0), static_cast<float>(context->getWidth()),
                          static_cast<float>(y1 - y0));
    // The defaults were needed for this fill alone; the next drawing finds the earlier position
    // and scale again.
    state = kept;
}

void ThemeDrawing::drawLayer(double n) {
    ThemeData* theme = m_gameLua.getTheme();
    gr::Context* context = m_gameLua.getContext();
    if (!theme || !context) return;
    game::Resources* resources = m_gameLua.getResources();
    gr::Context::RenderState& state = context->getRenderState();
    const double W = m_gameLua.getWorldScale(), tlx = m_gameLua.getTopLeftX(), tly = m_gameLua.getTopLeftY();
    const double screenW = context->getWidth();

    // Numbers past the background layers continue into the foreground: with 3 background layers, n
    // = 4 is foreground layer 1.
    ThemeLayerData* layer = theme->backgroundLayer(n);
    const bool background = layer != nullptr;
    if (background) {
        setBackgroundColour(*theme);
        resetRotation(state);
    } else if ((layer = theme->foregroundLayer(n - static_cast<double>(theme->backgroundLayers.size())))) {
        state = gr::Context::RenderState();
        // The ground goes in before the layer so that the layer's sprites lie over it.
        fillBelow(groundTop(*theme), opaque(theme->groundColour));
    } else {
        lang::log::write("", __FILE__, "drawLayer", __LINE__, lang::log::LEVEL_WARNING, "drawLayer: no theme layer %g", n);
        return;
    }

    if (background && layer->isGradient) {
        drawGradient(*theme, *layer);
        return;
    }
    const double s = layer->scale, p = layer->parallax, w = layer->spriteWidth, sw = s * w;
    state.scaleX = state.scaleY = static_cast<float>(s * W);
    double x0 = 0, first = 0, step = w;
    if (background) {
        // The wrapped offset is stored back in the layer, which keeps it small. The guard stops a
        // zero width from storing NaN; x0 still becomes NaN then, and tileCount answers 0.
        if (sw != 0) layer->scrollOffset = static_cast<float>(std::fmod(layer->scrollOffset, sw));
        // The background branch follows the camera in full, without parallax, drift or tilt.
        x0 = std::fmod(tlx + layer->scrollOffset, sw);
        first = std::floor(-(sw + x0) / s);
        state.x = 0;
    } else {
        if (layer->scrollOffset != 0) layer->scrollOffset = static_cast<float>(std::fmod(layer->scrollOffset, sw / p));
        x0 = std::fmod(p * (tlx + layer->scrollOffset), sw);
        const double u = -(sw + x0) / s;
        first = std::trunc(u);
        step = std::trunc(w);
        // The start is split in two: copies sit at whole units and the remainder goes into the
        // translation. For u = -130.4, first is -130 and state.x is -0.4, so the row still scrolls
        // by fractions.
        state.x = static_cast<float>(u - first);
    }
    state.y = static_cast<float>(-tly / s);
    if (layer->spriteFound && resources) {
        const int tiles = tileCount(first, step, screenW / s / W + layer->pivotX);
        for (int i = 0; i < tiles; ++i)
            resources->drawSprite(layer->spriteName, static_cast<float>(first + i * step), 0.0f, game::Anchor());
    }
    drawThemeSprites(*layer);
}

void ThemeDrawing::drawForeground() {
    ThemeData* theme = m_gameLua.getTheme();
    gr::Context* context = m_gameLua.getContext();
    if (!theme || !context) return;
    game::Resources* resources = m_gameLua.getResources();
    gr::Context::RenderState& state = context->getRenderState();
    const int ground = groundTop(*theme);
    // Drawn first so that the layers cover it; it also clears whatever render state the earlier
    // drawing left.
    fillBelow(ground, opaque(theme->groundColour));

    const double W = m_gameLua.getWorldScale(), tlx = m_gameLua.getTopLeftX(), tly = m_gameLua.getTopLeftY();
    const double t = m_gameLua.getGameTimerSeconds(), tilt = m_gameLua.getFilteredAccelerationX();
    const double sim = m_gameLua.getPhysics().physicsSimulationScale;
    const double screenW = context->getWidth();
    const WaterSettings water(m_gameLua.getPhysics().getObjectsTable());
    bool waterDrawn = false;
    for (ThemeLayerData& layer : theme->foregroundLayers) {
        if (layer.isParticles) {
            m_gameLua.setMenuParticlesDrawn(true);
            if (Particles* particles = m_gameLua.getParticles()) particles->drawMenu();
            continue;
        }
        // Skipped before waterDrawn can be set, so a level without water gets no water bottom fill
        // either.
        if (layer.water && !water.hasWater()) continue;
        const double s = layer.scale, p = layer.parallax, w = layer.spriteWidth;
        state.scaleX = state.scaleY = static_cast<float>(s * W);
        double d = 0;
        if (layer.driftSpeed != 0 || layer.scrollOffset != 0) d = std::fmod(layer.scrollOffset + layer.driftSpeed * t, s * w / p);
        const double a = std::fmod((1 - p) * tilt * 500 + p * (d + tlx), s * w);
        double v = layer.foregroundOffsetY - tly;
        if (layer.water) {
            // The level is scaled from physics units to world pixels, and a higher level moves the
            // layer up: offset 300, top-left 0, level 5 and sim 20 give 300 - 100 = 200.
            v -= water.getLevel() * sim;
            state.scaleY = static_cast<float>(W * (s + std::sin(t) * layer.scaleWobble));
            waterDrawn = true;
        }
        if (layer.spriteFound && resources) {
            // The same start as in drawBackgroundLayer, split into whole and fractional parts as
            // in drawLayer.
            const double u = -(w + a / s);
            const double first = std::trunc(u), step = std::trunc(w);
            state.x = static_cast<float>(u - first);
            state.y = static_cast<float>(v / s);
            const int tiles = tileCount(first, step, screenW / s / W + layer.pivotX);
            for (int i = 0; i < tiles; ++i)
                resources->drawSprite(layer.spriteName, static_cast<float>(first + i * step), 0.0f, game::Anchor());
        }
        drawThemeSprites(layer);
    }
    // Filled once after the loop, over the layers, however many of them were water.
    if (waterDrawn) {
        const ThemeData::Rgb& bottom = theme->waterBottomColour;
        // Replaces the alpha byte 0xFF with 0xFC, 252 of 255, so the fill is just short of opaque.
        fillBelow(ground, (opaque(bottom) & 0x00FFFFFFu) | 0xFC000000u);
    }
}
