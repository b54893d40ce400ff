/*
 * Builds a theme's colours and layer lists from its Lua table, finds layers by script number and
 * moves the sprites inside them. The constructor copies what it needs into plain members, which
 * the look-ups and the movement then work on. Background and foreground layers live in separate
 * vectors, but spriteLayer numbers them as one run.
 */
#include "pemberlock/presentation/ThemeData.h"

#include <cmath>

#include "pemberlock/presentation/ThemeField.h"

namespace {

ThemeData::Rgb rgbOf(const lua::LuaTable& table) {
    return {table.get<float>("r"), table.get<float>("g"), table.get<float>("b")};
}

// Layer tables from position 1 on; the first entry that is not a table ends the list.
std::vector<ThemeLayerData> layersOf(const lua::LuaTable& list, game::Resources* resources) {
    std::vector<ThemeLayerData> layers;
    // Lua position 1 becomes vector index 0, so the look-ups below count layers from 0.
    for (int i = 1;; ++i) {
        ThemeField entry(list, i);
        if (!entry.isTable()) break;
        layers.emplace_back(entry.table(), resources);
    }
    return layers;
}

// Leaves out at its default when the field is not a table.
void optionalRgb(const lua::LuaTable& theme, const char* key, ThemeData::Rgb& out) {
    ThemeField field(theme, key);
    if (field.isTable()) out = rgbOf(field.table());
}

ThemeLayerData* at(std::vector<ThemeLayerData>& layers, double number) {
    // Also false for NaN; -0.5 truncates to layer 0.
    if (!(number > -1.0 && number < static_cast<double>(layers.size()))) return nullptr;
    return &layers[static_cast<size_t>(number)];
}

}  // namespace

ThemeData::ThemeData(const lua::LuaTable& theme, game::Resources* resources) {
    colour = rgbOf(theme.get<lua::LuaTable>("color"));
    groundColour = rgbOf(theme.get<lua::LuaTable>("groundColor"));
    optionalRgb(theme, "backgroundTintColor", backgroundTint);
    backgroundLayers = layersOf(theme.get<lua::LuaTable>("bgLayers"), resources);
    foregroundLayers = layersOf(theme.get<lua::LuaTable>("fgLayers"), resources);
    optionalRgb(theme, "waterBottomColor", waterBottomColour);
}

// Foreground numbers follow the background ones: with 3 background layers, 2.5 gives background
// layer 2 and 4 gives foreground layer 1. The pointer goes into the vector and is valid only until
// that vector changes.
ThemeLayerData* ThemeData::spriteLayer(double number) {
    const double count = static_cast<double>(backgroundLayers.size());
    if (number > -1.0 && number < count) return at(backgroundLayers, number);
    return at(foregroundLayers, number - count);
}

ThemeLayerData* ThemeData::backgroundLayer(double number) {
    return at(backgroundLayers, number);
}

ThemeLayerData* ThemeData::foregroundLayer(double number) {
    return at(foregroundLayers, number);
}

void ThemeData::moveSprites(float dt, float simulationScale, float worldScale, float screenWidth) {
    auto move = [&](ThemeLayerData& layer) {
        for (ThemeSpriteData& entry : layer.themeSprites) {
            const float v = entry.speed;
            if (v == 0) continue;
            const float pivot = entry.sprite ? float(entry.sprite->getPivotX()) * entry.scaleX : 0.0f;
            const float width = entry.sprite ? float(entry.sprite->getWidth()) * entry.scaleX : 0.0f;
            // Taken before the move, so a sprite that crosses a bound in this step wraps on the
            // next call.
            const float old = entry.x * simulationScale - pivot;
            entry.x += v * dt;
            // The layer's width times (screen / (zoom x width)) is the screen in
            // world pixels; taken directly so a layer without a sprite wraps too.
            const float left = layer.scrollOffset - 0.5f * layer.spriteWidth * layer.scale - 1.1f * width;
            const float right = layer.scrollOffset + screenWidth / worldScale;
            // A zero worldScale makes the right bound non-finite, and a zero simulationScale would
            // be divided by below; the sprite then keeps its moved x without wrapping.
            if (!std::isfinite(left) || !std::isfinite(right) || simulationScale == 0) continue;
            // The speed's sign is tested too, so a sprite outside a bound but heading inwards is
            // left to drift in. With right 500, pivot 20 and simulationScale 20, x becomes 520 /
            // 20 = 26, which puts the sprite's left edge back at exactly 500.
            if (old < left && v < 0)
                entry.x = (right + pivot) / simulationScale;
            else if (old > right && v > 0)
                entry.x = (left + pivot) / simulationScale;
        }
    };
    for (ThemeLayerData& layer : backgroundLayers) move(layer);
    for (ThemeLayerData& layer : foregroundLayers) move(layer);
}
