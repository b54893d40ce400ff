/*
 * Draws the pictures of a shelf of games, writes their descriptions and publishes both, so that an
 * ad placement can lead a client to the shelf's catalogue. putShelfCatalog drives it: the sheet
 * and font functions each give a description and a PNG, shelfCatalog refers to them by URL, and
 * storePage makes the page of each game. The parts are tied together only by plain strings, so
 * file names, frame names and game ids have to agree between the drawing code, the catalogue and
 * the put calls.
 */
#include "testing/cloud/ShelfCatalog.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <nlohmann/json.hpp>
#include <vector>

#include "testing/ZE3VWriter.h"
#include "testing/cloud/AdsService.h"
#include "testing/cloud/ContentService.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/PngFile.h"
#include "testing/cloud/ShelfGames.h"

namespace localcloud {

namespace {

const char* const kPlacement = "MainMenuPromo";

using Game = ShelfGame;
const auto& kGames = kShelfGames;
constexpr int kIcon = kShelfIcon;

// A picture being drawn, 0xAARRGGBB a pixel.
struct Canvas {
    // Pixels start at 0, which is fully transparent, so whatever is not drawn stays see-through.
    Canvas(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h), 0) {}
    void fill(int x0, int y0, int w, int h, uint32_t argb) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) set(x, y, argb);
    }
    void set(int x, int y, uint32_t argb) {
        // Points outside the canvas are dropped, so a shape may hang over the edge without writing
        // out of bounds.
        if (x >= 0 && y >= 0 && x < width && y < height) pixels[static_cast<size_t>(y) * width + x] = argb;
    }
    std::string png() const { return pngFile(width, height, pixels); }
    int width, height;
    std::vector<uint32_t> pixels;
};

uint32_t opaque(uint32_t rgb) {
    return 0xFF000000u | rgb;
}

// The weights 30, 59 and 11 add up to 100, so the brightness stays within 0 to 255; halving it and
// adding 60 gives a dull range from 60 (black) to 187 (white: 255 / 2 = 127, plus 60). The alpha
// byte is 0, so the result still has to go through opaque.
uint32_t grey(uint32_t rgb) {
    const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    const uint32_t v = (r * 30 + g * 59 + b * 11) / 100 / 2 + 60;
    return (v << 16) | (v << 8) | v;
}

// One icon at (x0, y0): a tile with a border and the game's white shape.
void drawIcon(Canvas& c, int x0, int y0, uint32_t rgb, int shape, bool outdated) {
    c.fill(x0, y0, kIcon, kIcon, opaque(0x202020));
    // Inset by 2 on each side, which leaves the dark square below visible as the border.
    c.fill(x0 + 2, y0 + 2, kIcon - 4, kIcon - 4, opaque(rgb));
    const int cx = x0 + kIcon / 2, cy = y0 + kIcon / 2;
    for (int y = y0 + 8; y < y0 + kIcon - 8; ++y)
        for (int x = x0 + 8; x < x0 + kIcon - 8; ++x) {
            // Distances are compared squared, which needs no root and stays in integers.
            const int dx = x - cx, dy = y - cy, d2 = dx * dx + dy * dy;
            bool on = false;
            switch (shape) {
                // A disc of radius 16; the cases after it are a diamond reaching 18 pixels from
                // the centre, upright bars, and, for every other number, a ring between the radii
                // 10 and 18.
                case 0: on = d2 <= 16 * 16; break;
                case 1: on = std::abs(dx) + std::abs(dy) <= 18; break;
                // Strips of 6 pixels, every second one drawn: an offset of 8 lies in strip 1 and
                // stays off, offsets 12 to 17 make strip 2 and are drawn.
                case 2: on = ((x - x0) / 6) % 2 == 0 && std::abs(dy) <= 16; break;
                default: on = d2 <= 18 * 18 && d2 >= 10 * 10; break;
            }
            if (on) c.set(x, y, opaque(0xF8F8F8));
        }
    // A yellow band across the foot of the tile marks the outdated state; it starts 12 pixels
    // above the lower edge and is 10 high, so the border stays whole.
    if (outdated) c.fill(x0 + 2, y0 + kIcon - 12, kIcon - 4, 10, opaque(0xF0D020));
}

// The pivot counts from the frame's own top-left corner and may lie outside the frame. The
// handle's pivot x of 24 equals its width, so its right edge meets the origin; an overlay's -12
// and 28 put its corner 12 to the right of the origin and 28 above it.
nlohmann::json frame(const char* name, int x, int y, int w, int h, int px, int py) {
    return {{"filename", name}, {"frame", {{"x", x}, {"y", y}, {"w", w}, {"h", h}}}, {"pivot", {{"x", px}, {"y", py}}}};
}

// The description in the layout that carries a pivot per frame.
std::string sheet(const nlohmann::json& frames) {
    return nlohmann::json{{"meta", {{"app", "Sheetwright"}}}, {"frames", frames}}.dump();
}

// The panel 240 x 150 (its top-left corner its pivot), the handle 24 x 60
// left of the origin with a "<" on it, the bubble on the handle's top-left
// corner, the overlays on the icons' upper right (clear of the names on
// their lower edge), the page dots under the icons. The parts lie 4 texels
// apart: a scaled draw samples no neighbour.
void panelSheet(std::string& json, std::string& png) {
    Canvas c(320, 160);
    c.fill(0, 0, 240, 150, opaque(0xF0F0F0));
    c.fill(3, 3, 234, 144, opaque(0x24345A));
    c.fill(3, 3, 234, 4, opaque(0x3C5A96));
    c.fill(244, 0, 24, 60, opaque(0xF0F0F0));
    c.fill(246, 2, 22, 56, opaque(0xE07828));
    // Two strokes part from the tip at the left: at i = 0 they overlap around y = 30, at i = 9
    // they stand at x = 261 with y = 21 and y = 38.
    for (int i = 0; i < 10; ++i) {
        c.fill(252 + i, 30 - i, 3, 2, opaque(0xF8F8F8));
        c.fill(252 + i, 29 + i, 3, 2, opaque(0xF8F8F8));
    }
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 18; ++x) {
            // Doubled coordinates put the centre between the two middle pixels: x from 0 to 17
            // gives dx from -17 to 17, so the disc is symmetric. The radii are doubled too: beyond
            // 13 lies the white rim, inside it the red.
            const int dx = 2 * x - 17, dy = 2 * y - 17;
            if (dx * dx + dy * dy <= 17 * 17) c.set(272 + x, y, opaque(dx * dx + dy * dy >= 13 * 13 ? 0xF8F8F8 : 0xD02828));
        }
    c.fill(272, 22, 16, 16, opaque(0x208040));  // download: a box with an arrow down
    c.fill(278, 24, 4, 6, opaque(0xF8F8F8));
    // The arrow's head, rows of 10, 8, 6, 4 and 2 pixels, each one further in.
    for (int i = 0; i < 5; ++i) c.fill(275 + i, 30 + i, 10 - 2 * i, 1, opaque(0xF8F8F8));
    c.fill(272, 42, 16, 16, opaque(0xC89614));  // update: a box with a bar
    c.fill(275, 48, 10, 4, opaque(0xF8F8F8));
    c.fill(272, 62, 8, 8, opaque(0x6878A0));
    c.fill(284, 62, 8, 8, opaque(0xF8F8F8));
    // These rectangles repeat the ones drawn above; a part that is moved or resized has to be
    // changed in both places.
    json = sheet(nlohmann::json::array({
        frame("shelf_bg", 0, 0, 240, 150, 0, 0),
        frame("shelf_handle", 244, 0, 24, 60, 24, 0),
        frame("shelf_bubble", 272, 0, 18, 18, 32, 8),
        frame("shelf_download", 272, 22, 16, 16, -12, 28),
        frame("shelf_update", 272, 42, 16, 16, -12, 28),
        frame("shelf_dot", 272, 62, 8, 8, 4, -136),
        frame("shelf_dot_selected", 284, 62, 8, 8, 4, -136),
    }));
    png = c.png();
}

// One column for each game and one row for each state: as it is, outdated, not installed. The
// cells are 4 pixels larger than an icon, the same gap as between the parts of the panel.
void iconSheet(std::string& json, std::string& png) {
    const int count = static_cast<int>(std::size(kGames));
    const int cell = kIcon + 4;
    Canvas c(count * cell, 3 * cell);
    nlohmann::json frames = nlohmann::json::array();
    for (int n = 0; n < count; ++n) {
        const Game& g = kGames[n];
        const int x = n * cell;
        drawIcon(c, x, 0, g.colour, g.shape, false);
        drawIcon(c, x, cell, g.colour, g.shape, true);
        drawIcon(c, x, 2 * cell, grey(g.colour), g.shape, false);
        const std::string id = g.id;
        for (int v = 0; v < 3; ++v) {
            // The suffixes have to be those that shelfCatalog gives as "iconUpdate" and
            // "iconNotInstalled"; the plain id is the "icon".
            const std::string name = id + (v == 0 ? "" : v == 1 ? "_update" : "_missing");
            frames.push_back(frame(name.c_str(), x, v * cell, kIcon, kIcon, kIcon / 2, kIcon / 2));
        }
    }
    json = sheet(frames);
    png = c.png();
}

// Digits 5 x 7, a row of bits (the high bit on the left) a line.
const uint8_t kDigits[10][7] = {
    {14, 17, 19, 21, 25, 17, 14}, {4, 12, 4, 4, 4, 4, 14},    {14, 17, 1, 2, 4, 8, 31}, {31, 2, 4, 2, 1, 17, 14},
    {2, 6, 10, 18, 31, 2, 2},     {31, 16, 30, 1, 1, 17, 14}, {6, 8, 16, 30, 17, 17, 14}, {31, 1, 2, 4, 8, 8, 8},
    {14, 17, 17, 14, 17, 17, 14}, {14, 17, 17, 15, 1, 2, 12},
};

// Draws the ten digits side by side, each in a cell 6 wide: 5 pixels of digit and an empty column
// as spacing, hence the canvas of 60 by 7.
void digitFont(std::string& data, std::string& png) {
    Canvas c(60, 7);
    std::vector<testing_support::ZE3VWriter::Glyph> glyphs;
    for (int d = 0; d < 10; ++d) {
        // 16 >> x tests the bits from the left: the second row of the digit 1 is 12, binary 01100,
        // and sets x = 1 and x = 2.
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 5; ++x)
                if (kDigits[d][y] & (16 >> x)) c.set(d * 6 + x, y, opaque(0xFFFFFF));
        glyphs.push_back({'0' + d, d * 6, 0, 6, 7, 7});
    }
    testing_support::ZE3VWriter w;
    w.font("shelf_digits.png", 0, 0, glyphs);
    data = w.bytes();
    png = c.png();
}

// A store page of the local cloud for one of the shelf's games: its icon's
// colour, its name and a word that it is not sold here.
std::string storePage(const Game& g) {
    // Exactly "#", six digits and the closing zero; the mask below keeps the number to six digits,
    // so 0xE07828 gives "#E07828" and nothing is cut off.
    char colour[8];
    std::snprintf(colour, sizeof colour, "#%06X", static_cast<unsigned>(g.colour & 0xFFFFFF));
    return std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>") + g.name +
           "</title><style>body{font:18px sans-serif;text-align:center;background:#1d2633;color:#fff}"
           "div{width:120px;height:120px;margin:60px auto 20px;border-radius:24px;background:" +
           colour + "}</style></head><body><div></div><h1>" + g.name +
           "</h1><p>A game of the local cloud's shelf: this store sells nothing.</p></body></html>";
}

}  // namespace

std::string shelfCatalog(const std::string& address) {
    const std::string base = address + ContentService::path("");
    nlohmann::json products = nlohmann::json::array();
    for (const Game& g : kGames) {
        const std::string id = g.id;
        // The icon names are frames of the icon sheet, and the "storeId" is the address under
        // which putShelfCatalog stores the game's page.
        products.push_back({{"name", g.name},
                            {"icon", id},
                            {"iconUpdate", id + "_update"},
                            {"iconNotInstalled", id + "_missing"},
                            {"launchId", id},
                            {"latestVersion", "v1"},
                            {"storeId", base + "store_" + id + ".html"},
                            {"storeLinkId", "shelf-" + id}});
    }
    // The handle, the bubble, the overlays and the page dots name frames of panelSheet, and
    // "digits" is the key under "fonts" below; renaming one means renaming both.
    const nlohmann::json common = {{"iconsPerRow", 3},
                                   {"rowSpacing", 0.5},
                                   {"iconsPerColumn", 2},
                                   {"transitionExpandTime", 0.3},
                                   {"transitionCollapseTime", 0.3},
                                   {"backgroundDimmingColor", "#00000090"},
                                   {"backgroundHeightFactor", 0.6},
                                   {"backgroundTopBottomMarginRatio", 1.0},
                                   {"background", "shelf_bg"},
                                   {"decorationBase", "shelf_deco"},
                                   {"handle", "shelf_handle"},
                                   {"overlayNotificationBubble", "shelf_bubble"},
                                   {"overlayDownloadIcon", "shelf_download"},
                                   {"overlayUpdateIcon", "shelf_update"},
                                   {"overlayNotificationFont", "digits"},
                                   {"pageDot", "shelf_dot"},
                                   {"pageDotSelected", "shelf_dot_selected"},
                                   {"pageDotSpacing", 2.0},
                                   {"pageSpringStrength", 10.0},
                                   {"firstLastPageDrag", 0.5}};
    // The braces decide the JSON type: a list made only of pairs that begin with a string becomes
    // an object, any other an array. So "images" is an array of two objects, while "fonts" is an
    // object with the key "digits".
    return nlohmann::json{
        {"common", common},
        {"products", products},
        {"assets",
         {{"images",
           {{{"desc", base + "shelf_panel.json"}, {"img", base + "shelf_panel.png"}},
            {{"desc", base + "shelf_icons.json"}, {"img", base + "shelf_icons.png"}}}},
          {"fonts", {{"digits", {{"dat", base + "shelf_digits.dat"}, {"img", base + "shelf_digits.png"}}}}}}}}
        .dump();
}

// Without icons the sheet is drawn here. A caller's own sheet has to hold the same frame names,
// three for each game, since the catalogue refers to them either way. The pointer is read only
// during the call.
void putShelfCatalog(LocalCloud& cloud, const ShelfIcons* icons) {
    auto& content = cloud.service<ContentService>();
    std::string json, png;
    panelSheet(json, png);
    content.put("shelf_panel.json", json, "application/json");
    content.put("shelf_panel.png", png, "image/png");
    if (icons) {
        json = icons->description;
        png = icons->png;
    } else {
        iconSheet(json, png);
    }
    content.put("shelf_icons.json", json, "application/json");
    content.put("shelf_icons.png", png, "image/png");
    // From here json carries the bytes of the font, not JSON, and so it is stored without the JSON
    // content type.
    digitFont(json, png);
    content.put("shelf_digits.dat", json);
    content.put("shelf_digits.png", png, "image/png");
    // The address is written into the catalogue and the placement as text; should the cloud's
    // address change, both have to be put again.
    content.put("shelf.json", shelfCatalog(cloud.address()), "application/json");
    // Each game's store page, where a tap on its icon leads.
    for (const Game& g : kGames) content.put(std::string("store_") + g.id + ".html", storePage(g), "text/html; charset=utf-8");
    // Set last, so that a client given the ad finds the catalogue and its files already in place.
    cloud.service<AdsService>().setPlacement(kPlacement, {{"type", "ad"},
                                                          {"adType", "banner"},
                                                          {"contentType", "image"},
                                                          {"content", cloud.address() + ContentService::path("shelf.json")},
                                                          {"adId", "shelf-catalog-1"}});
}

}  // namespace localcloud
