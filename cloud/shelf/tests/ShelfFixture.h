#pragma once

// Fixtures of the shelf's tests and benchmark, all made by our own code: a
// sprite sheet (PNG from the engine's image writer, its JSON description),
// a bitmap font of the ten digits (testing/ZE3VWriter) and catalogs.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cloud/shelf/CatalogReader.h"
#include "cloud/shelf/RawAssetsData.h"
#include "engine/img/ImageWriter.h"
#include "engine/io/ByteArrayInputStream.h"
#include "engine/io/ByteArrayOutputStream.h"
#include "testing/ZE3VWriter.h"

namespace quilmshelf::fixture {

// One sprite of a fixture sheet, filled with one colour (0xAARRGGBB).
struct SheetSprite {
    std::string name;
    int x, y, w, h, pivotX, pivotY;
    uint32_t argb;
};

inline std::string png(int width, int height, const std::vector<uint32_t>& argb) {
    io::ByteArrayOutputStream out;
    img::ImageWriter::writePNG(out, argb.data(), width, height, img::SurfaceFormat::A8R8G8B8);
    const std::vector<unsigned char>& bytes = *out.getBuffer();
    return std::string(bytes.begin(), bytes.end());
}

// A sheet image of width by height: each sprite's rectangle in its colour,
// transparent elsewhere.
inline std::string sheetPng(int width, int height, const std::vector<SheetSprite>& sprites) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    for (const SheetSprite& s : sprites)
        for (int y = s.y; y < s.y + s.h; ++y)
            for (int x = s.x; x < s.x + s.w; ++x) pixels[static_cast<size_t>(y) * width + x] = s.argb;
    return png(width, height, pixels);
}

// The description in the layout that carries a pivot per frame.
inline std::string sheetJson(const std::vector<SheetSprite>& sprites) {
    nlohmann::json frames = nlohmann::json::array();
    for (const SheetSprite& s : sprites)
        frames.push_back({{"filename", s.name},
                          {"frame", {{"x", s.x}, {"y", s.y}, {"w", s.w}, {"h", s.h}}},
                          {"pivot", {{"x", s.pivotX}, {"y", s.pivotY}}}});
    return nlohmann::json{{"meta", {{"app", "Sheetwright"}}}, {"frames", frames}}.dump();
}

// The panel's sprites: background 40 x 30 with its pivot top left, a handle
// 8 x 12 left of the origin, bubble, overlays, page dots, a decoration.
inline std::vector<SheetSprite> uiSprites() {
    return {
        {"bg", 0, 0, 40, 30, 0, 0, 0xFF203080u},
        {"handle", 40, 0, 8, 12, 8, 0, 0xFFF08020u},
        {"bubble", 48, 0, 6, 6, 9, 1, 0xFFE02020u},
        {"download", 40, 12, 3, 3, 1, 1, 0xFFFFFFFFu},
        {"update", 44, 12, 3, 3, 1, 1, 0xFFFFFF00u},
        {"dot", 48, 12, 2, 2, 1, 0, 0xFF808080u},
        {"dot_sel", 52, 12, 2, 2, 1, 0, 0xFFFFFFFFu},
        {"deco1", 0, 30, 40, 2, 0, 0, 0xFFFF00FFu},
    };
}

// Icons 8 x 8 with their pivot in the middle: "icon<n>", "icon<n>_update"
// and "icon<n>_missing" for n = 0 .. count - 1, in rows of eight.
inline std::vector<SheetSprite> iconSprites(int count) {
    std::vector<SheetSprite> out;
    for (int n = 0; n < count; ++n) {
        const int x = (n % 8) * 8, y = (n / 8) * 24;
        const uint32_t shade = 0x40u + static_cast<uint32_t>(n * 6 % 0xC0);
        out.push_back({"icon" + std::to_string(n), x, y, 8, 8, 4, 4, 0xFF000000u | (0xE0u << 16) | (shade << 8)});
        out.push_back({"icon" + std::to_string(n) + "_update", x, y + 8, 8, 8, 4, 4, 0xFF20C040u});
        out.push_back({"icon" + std::to_string(n) + "_missing", x, y + 16, 8, 8, 4, 4, 0xFF909090u});
    }
    return out;
}

// Digits 0-9, each 3 x 5, white, side by side in a 30 x 5 image.
inline std::string fontData() {
    std::vector<testing_support::ZE3VWriter::Glyph> glyphs;
    for (int d = 0; d < 10; ++d) glyphs.push_back({'0' + d, d * 3, 0, 3, 5, 5});
    testing_support::ZE3VWriter w;
    w.font("digits.png", 0, 1, glyphs);
    return w.bytes();
}

inline std::string fontPng() {
    return png(30, 5, std::vector<uint32_t>(150, 0xFFFFFFFFu));
}

// A "common" block that every check accepts.
inline nlohmann::json common() {
    return {{"iconsPerRow", 2},
            {"rowSpacing", 1.0},
            {"iconsPerColumn", 1},
            {"transitionExpandTime", 0.25},
            {"transitionCollapseTime", 0.25},
            {"backgroundDimmingColor", "#00000080"},
            {"backgroundHeightFactor", 0.5},
            {"backgroundTopBottomMarginRatio", 1.0},
            {"background", "bg"},
            {"decorationBase", "deco"},
            {"handle", "handle"},
            {"overlayNotificationBubble", "bubble"},
            {"overlayDownloadIcon", "download"},
            {"overlayUpdateIcon", "update"},
            {"overlayNotificationFont", "digits"},
            {"pageDot", "dot"},
            {"pageDotSelected", "dot_sel"},
            {"pageDotSpacing", 2.0},
            {"pageSpringStrength", 10.0},
            {"firstLastPageDrag", 0.5}};
}

// Product n: icons "icon<n>", launch scheme "game<n>", version "v2".
inline nlohmann::json product(int n) {
    const std::string id = std::to_string(n);
    return {{"name", "Game " + id},
            {"icon", "icon" + id},
            {"iconUpdate", "icon" + id + "_update"},
            {"iconNotInstalled", "icon" + id + "_missing"},
            {"launchId", "game" + id},
            {"latestVersion", "v2"},
            {"storeId", "https://store.example/game" + id},
            {"storeLinkId", "link" + id}};
}

inline nlohmann::json products(int count) {
    nlohmann::json out = nlohmann::json::array();
    for (int n = 0; n < count; ++n) out.push_back(product(n));
    return out;
}

// The files a catalog of `items` products names, by name on the server.
inline std::map<std::string, std::string> files(int items) {
    return {{"ui.json", sheetJson(uiSprites())},
            {"ui.png", sheetPng(64, 32, uiSprites())},
            {"icons.json", sheetJson(iconSprites(items))},
            {"icons.png", sheetPng(64, 24 * ((items + 7) / 8), iconSprites(items))},
            {"digits.dat", fontData()},
            {"digits.png", fontPng()}};
}

// A catalog whose assets lie under base ("https://host:port/content/").
inline nlohmann::json catalog(const std::string& base, int items) {
    return {{"common", common()},
            {"products", products(items)},
            {"assets",
             {{"images",
               {{{"desc", base + "ui.json"}, {"img", base + "ui.png"}},
                {{"desc", base + "icons.json"}, {"img", base + "icons.png"}}}},
              {"fonts", {{"digits", {{"dat", base + "digits.dat"}, {"img", base + "digits.png"}}}}}}}};
}

inline lang::Ptr<io::ByteArrayInputStream> stream(const std::string& bytes) {
    return new io::ByteArrayInputStream(bytes.data(), static_cast<int>(bytes.size()));
}

// What a load would hand over for that catalog, made in memory.
inline lang::Ptr<RawAssetsData> raw(int items, const nlohmann::json& commonBlock = common(),
                                    const std::vector<SheetSprite>& ui = uiSprites()) {
    const std::map<std::string, std::string> f = files(items);
    lang::Ptr<RawAssetsData> data(new RawAssetsData());
    data->sheets.emplace_back(stream(sheetJson(ui)), stream(sheetPng(64, 32, ui)));
    data->sheets.emplace_back(stream(f.at("icons.json")), stream(f.at("icons.png")));
    data->fonts["digits"] = {stream(f.at("digits.dat")), stream(f.at("digits.png"))};
    const CatalogReader::Catalog c = CatalogReader::parse(
        nlohmann::json{{"common", commonBlock},
                       {"products", products(items)},
                       {"assets", {{"images", nlohmann::json::array()}, {"fonts", nlohmann::json::object()}}}}
            .dump());
    data->items = c.items;
    data->config = c.config;
    return data;
}

}  // namespace quilmshelf::fixture
