#pragma once

#include <vector>

#include "engine/game/Resources.h"
#include "engine/lua/LuaTable.h"
#include "pemberlock/presentation/ThemeLayerData.h"

// The look of a level's scenery, built from one theme table of the scripts:
// sky, ground and water-bottom colours (0 to 255 per channel), the tint of
// the sky and of untinted sprite layers, and the layers drawn behind the
// play field (background) and in front of it (foreground), first to last.
// A plain record, read and written by the theme functions and the drawing.
struct ThemeData {
    // Throws lua::LuaException "Tried to get a Lua table from index '{0}',
    // but type was {1}" when color, groundColor, bgLayers or fgLayers holds
    // no table; nothing is built then.
    ThemeData(const lua::LuaTable& theme, game::Resources* resources);

    struct Rgb {
        float r, g, b;
    };

    // Layers by a script's number (truncated toward zero); null when it names
    // none (negative, past the end, not a number). The theme-sprite functions
    // count the background layers first, then the foreground layers.
    ThemeLayerData* spriteLayer(double number);
    ThemeLayerData* backgroundLayer(double number);
    ThemeLayerData* foregroundLayer(double number);

    // Moves every theme sprite with a speed by speed x dt and wraps it round
    // its layer: one that leaves on the left (moving left) comes back on the
    // right of the screen and the other way round. simulationScale turns
    // physics units into world pixels, worldScale world pixels into screen
    // pixels. Bounds that are not finite (a scale of 0) skip the wrap.
    void moveSprites(float dt, float simulationScale, float worldScale, float screenWidth);

    Rgb backgroundTint{255, 255, 255};
    Rgb colour{0, 0, 0};
    Rgb groundColour{0, 0, 0};
    Rgb waterBottomColour{110, 160, 255};
    std::vector<ThemeLayerData> backgroundLayers;
    std::vector<ThemeLayerData> foregroundLayers;
};
