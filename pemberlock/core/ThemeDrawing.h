#pragma once

class GameLua;
struct ThemeData;
struct ThemeLayerData;

// The drawing of the level theme's scenery: the background layers behind the
// play field, single layers, and the foreground with its ground and water.
// Screen = (world pixels - top-left) * world scale W; a layer's sprite
// repeats sideways with parallax, drifts, wobbles and follows the tilt; a
// gradient layer fills its band of world heights across the screen.
// Every function draws nothing without a current theme or context.
class ThemeDrawing {
public:
    explicit ThemeDrawing(GameLua& gameLua) : m_gameLua(gameLua) {}

    // Sets the background colour from the theme, then draws every background layer.
    void drawBackground();
    // Background layer n, or (n at least the count of background layers)
    // foreground layer n - count with the ground below it; another n is refused
    // with a warning.
    void drawLayer(double n);
    // The ground fill, every foreground layer (water layers only while the
    // level has water) and, when water was drawn, the water bottom fill.
    void drawForeground();

    // How many copies a tiled layer draws at most: with a tiny scale or width
    // the loop bound would otherwise run away.
    static constexpr int MAX_TILES = 4096;

private:
    // The theme's sky colour times its tint, opaque.
    void setBackgroundColour(const ThemeData& theme);
    void drawBackgroundLayer(const ThemeData& theme, ThemeLayerData& layer);
    // A gradient layer: its band across the screen, tinted.
    void drawGradient(const ThemeData& theme, const ThemeLayerData& layer);
    // The top of the ground below foreground layer 0, in screen pixels.
    int groundTop(const ThemeData& theme) const;
    void fillBelow(int top, unsigned argb);
    // The layer's theme sprites, each once, at their world place.
    void drawThemeSprites(const ThemeLayerData& layer);

    GameLua& m_gameLua;
};
