#pragma once

#include <string>
#include <vector>

#include "engine/game/Resources.h"
#include "engine/lua/LuaTable.h"
#include "pemberlock/presentation/ThemeSpriteData.h"

// One layer of a level theme: a horizontally repeating sprite (parallax,
// scale, drift, wobble), a screen rectangle of one colour, a band across the
// screen between two world heights whose colour runs from one at its top to
// another at its bottom (a sky: far cheaper to fill than a scaled sprite),
// or the slot in which the menu particles are drawn. A plain record: the theme functions of
// the scripts and the drawing read and write its fields directly.
struct ThemeLayerData {
    // Built from a layer table of the theme (one of the three forms); the
    // sprite's measures come from resources (null: no sprite is known).
    ThemeLayerData(const lua::LuaTable& layer, game::Resources* resources);

    std::string sourceName;
    std::string spriteName;
    float spriteHeight = 0;
    float spriteWidth = 0;
    float pivotX = 0;
    float pivotY = 0;
    float parallax = 1;
    float scale = 1;
    float scrollOffset = 0;
    bool tiled = true;
    bool water = false;
    float rectLeft = 0;
    float rectBottom = 0;
    float rectWidth = 1;
    float rectHeight = 1;
    bool isRect = false;
    // The gradient band: { name, gradient = { top = { r, g, b }, bottom = { r, g, b }, y0 = , y1 = } }
    // with y0 and y1 in world pixels (y down), colour bytes 0 to 255.
    bool isGradient = false;
    unsigned char gradientTop[3] = {0, 0, 0};
    unsigned char gradientBottom[3] = {0, 0, 0};
    float gradientTopY = 0;
    float gradientBottomY = 0;
    bool isParticles = false;
    unsigned char r = 255, g = 255, b = 255, a = 255;
    float driftSpeed = 0;
    float scaleWobble = 0;
    float xPosition = 4;  // where an untiled layer's sprite stands
    float foregroundOffsetY = 0;
    bool spriteFound = false;
    bool hasTint = false;
    std::vector<ThemeSpriteData> themeSprites;

    // The colour bytes as one 0xAARRGGBB word.
    uint32_t colourWord() const {
        return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
    }
};
