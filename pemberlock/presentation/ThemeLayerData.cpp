/*
 * Turns a layer table into one of four forms, tried in a fixed order: rectangle, gradient band,
 * particles slot and, failing these, a sprite layer. The first three return early, so the sprite's
 * measures and placement keep their defaults. Values come through short-lived ThemeField readers,
 * and a missing or wrongly typed one is replaced by the fallback given at the call.
 */
#include "pemberlock/presentation/ThemeLayerData.h"

#include "pemberlock/presentation/ThemeField.h"

namespace {

// The temporary reader dies at the end of the return statement, so the Lua stack is back at its
// old height for the caller.
float numberOr(const lua::LuaTable& table, const char* key, float fallback) {
    return static_cast<float>(ThemeField(table, key).number().value_or(fallback));
}

float numberOr(const lua::LuaTable& table, int index, float fallback) {
    return static_cast<float>(ThemeField(table, index).number().value_or(fallback));
}

// A number outside 0 to 255 wraps and is not clamped; the fallback serves only when there is no
// number.
unsigned char byteOr(const lua::LuaTable& table, const char* key, unsigned char fallback) {
    const auto value = ThemeField(table, key).number();
    return value ? ThemeField::lowByte(*value) : fallback;
}

unsigned char byteOr(const lua::LuaTable& table, int index, unsigned char fallback) {
    const auto value = ThemeField(table, index).number();
    return value ? ThemeField::lowByte(*value) : fallback;
}

// The entry count matters: a table that starts with "particles" but holds anything more is read as
// a sprite layer.
bool isParticlesSlot(const lua::LuaTable& layer) {
    return layer.countEntries() == 1 && ThemeField(layer, 1).string() == std::string("particles");
}

}  // namespace

ThemeLayerData::ThemeLayerData(const lua::LuaTable& layer, game::Resources* resources) {
    {
        ThemeField rect(layer, "rect");
        if (rect.isTable()) {
            const lua::LuaTable t = rect.table();
            isRect = true;
            r = byteOr(t, "r", 0);
            g = byteOr(t, "g", 0);
            b = byteOr(t, "b", 0);
            // Without "a" a rectangle gets alpha 0, not the 255 that the field starts with.
            a = byteOr(t, "a", 0);
            rectLeft = numberOr(t, "relLeft", 0);
            rectBottom = numberOr(t, "relBottom", 0);
            rectWidth = numberOr(t, "relWidth", 1);
            rectHeight = numberOr(t, "relHeight", 1);
            return;
        }
    }
    {
        ThemeField gradient(layer, "gradient");
        if (gradient.isTable()) {
            const lua::LuaTable t = gradient.table();
            isGradient = true;
            sourceName = ThemeField(layer, 1).string().value_or(std::string());
            // A colour that is no table leaves the band's black default; in a table, a missing
            // channel reads as 0.
            auto colour = [&t](const char* key, unsigned char out[3]) {
                ThemeField c(t, key);
                if (!c.isTable()) return;
                const lua::LuaTable rgb = c.table();
                out[0] = byteOr(rgb, "r", 0);
                out[1] = byteOr(rgb, "g", 0);
                out[2] = byteOr(rgb, "b", 0);
            };
            colour("top", gradientTop);
            colour("bottom", gradientBottom);
            gradientTopY = numberOr(t, "y0", 0);
            gradientBottomY = numberOr(t, "y1", 0);
            return;
        }
    }
    if (isParticlesSlot(layer)) {
        isParticles = true;
        return;
    }
    sourceName = ThemeField(layer, 1).string().value_or(std::string());
    spriteName = ThemeField(layer, 2).string().value_or(std::string());
    // With no resources or an unknown name the measures stay 0 and spriteFound stays false, but
    // the rest of the layer is still read.
    if (resources && resources->findSpriteEntry(spriteName, game::Resources::SpriteEntry::ANY)) {
        spriteFound = true;
        spriteWidth = static_cast<float>(resources->getSpriteWidth(spriteName));
        spriteHeight = static_cast<float>(resources->getSpriteHeight(spriteName));
        pivotX = static_cast<float>(resources->getSpritePivotX(spriteName));
        pivotY = static_cast<float>(resources->getSpritePivotY(spriteName));
    }
    parallax = numberOr(layer, 3, 1);
    scale = numberOr(layer, 4, 1);
    tiled = ThemeField(layer, 5).boolean().value_or(true);
    xPosition = numberOr(layer, 6, 4);
    water = ThemeField(layer, "water").boolean().value_or(false);
    driftSpeed = numberOr(layer, "v", 0);
    scaleWobble = numberOr(layer, "scaleWobbleY", 0);
    ThemeField tint(layer, "tintColor");
    if (tint.isTable()) {
        const lua::LuaTable t = tint.table();
        hasTint = true;
        // The tint is read by position, unlike the rectangle's colour, and missing channels are
        // full: { 128 } gives 128, 255, 255, 255.
        r = byteOr(t, 1, 255);
        g = byteOr(t, 2, 255);
        b = byteOr(t, 3, 255);
        a = byteOr(t, 4, 255);
    }
}
