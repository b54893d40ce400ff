#include "pemberlock/presentation/ThemeData.h"

#include "pemberlock/presentation/ThemeField.h"

namespace {

ThemeData::Rgb rgbOf(const lua::LuaTable& table) {
    return {table.get<float>("r"), table.get<float>("g"), table.get<float>("b")};
}

// Layer tables from position 1 on; the first entry that is not a table ends the list.
std::vector<ThemeLayerData> layersOf(const lua::LuaTable& list, game::Resources* resources) {
    std::vector<ThemeLayerData> layers;
    for (int i = 1;; ++i) {
        ThemeField entry(list, i);
        if (!entry.isTable()) break;
        layers.emplace_back(entry.table(), resources);
    }
    return layers;
}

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
