// The shelf's game icons for `tessel gen-art shelf`: for each promoted game
// a rounded tile in its colour with an emblem of its own and its name on a
// band at the bottom, in the three looks the catalog names (current, to be
// updated, not installed), with the sheet description the local cloud
// serves beside the picture.
#include "tools/cli/GenArtShelf.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "testing/cloud/ShelfGames.h"
#include "tools/cli/FileOutput.h"
#include "tools/cli/GenArtCanvas.h"

namespace genart {
// Named: the tool is built as one unit with the other art files.
namespace shelficons {

namespace fs = std::filesystem;
using localcloud::kShelfGames;
using localcloud::kShelfIcon;

constexpr int kCell = kShelfIcon + 4;  // a draw scaled up samples no neighbour
constexpr int kBand = 15;              // the name's band at the bottom
const Rgba WHITE{1, 1, 1, 1};

Rgba rgb(uint32_t c) { return {float((c >> 16) & 0xFF) / 255, float((c >> 8) & 0xFF) / 255, float(c & 0xFF) / 255, 1}; }

// The emblem of a game in the area above the band, centred on (cx, cy).
void emblem(Canvas& c, const std::string& id, float cx, float cy, Rgba ground) {
    const Rgba ink = WHITE, dark = shade(ground, 0.55f);
    if (id == "brickfall") {
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3 - (row % 2); ++col) {
                const float x = cx - 16 + float(row % 2) * 5.5f + float(col) * 11, y = cy - 2 + float(row) * 7 - 6;
                c.roundRect(x, y, 10, 6, 1.5f, row == 0 && col == 1 ? Rgba{1, 0.85f, 0.3f, 1} : ink);
            }
        c.roundRect(cx + 6, cy - 16, 9, 6, 1.5f, ink);  // one falling
    } else if (id == "glidewing") {
        c.polygon({cx - 17, cx + 17, cx - 4}, {cy + 2, cy - 12, cy + 12}, ink);
        c.polygon({cx - 4, cx + 17, cx - 1}, {cy + 12, cy - 12, cy + 4}, shade(ink, 0.8f));
    } else if (id == "moletrack") {
        c.disc(cx, cy + 10, 16, shade(ground, 0.6f));
        c.disc(cx, cy + 2, 9, Rgba{0.35f, 0.25f, 0.2f, 1});
        c.disc(cx - 3.5f, cy, 1.8f, ink);
        c.disc(cx + 3.5f, cy, 1.8f, ink);
        c.disc(cx, cy + 4.5f, 2.2f, Rgba{0.95f, 0.6f, 0.65f, 1});
    } else if (id == "orbitals") {
        c.ring(cx, cy, 14, 2, Rgba{1, 1, 1, 0.7f});
        c.disc(cx, cy, 8, Rgba{1, 0.8f, 0.35f, 1});
        c.disc(cx + 12, cy - 8, 3, ink);
    } else if (id == "pondhop") {
        c.disc(cx, cy + 7, 13, shade(ground, 0.7f));
        c.disc(cx, cy - 1, 9, Rgba{0.55f, 0.9f, 0.45f, 1});
        c.disc(cx - 5, cy - 8, 3.5f, ink);
        c.disc(cx + 5, cy - 8, 3.5f, ink);
        c.disc(cx - 5, cy - 8, 1.6f, dark);
        c.disc(cx + 5, cy - 8, 1.6f, dark);
    } else if (id == "sandcastle") {
        const Rgba sand{1, 0.93f, 0.75f, 1};
        c.roundRect(cx - 15, cy - 2, 30, 14, 1, sand);
        c.roundRect(cx - 17, cy - 10, 9, 22, 1, sand);
        c.roundRect(cx + 8, cy - 10, 9, 22, 1, sand);
        c.roundRect(cx - 3, cy + 4, 6, 8, 2, dark);
        c.line(cx, cy - 2, cx, cy - 16, 1.2f, ink);
        c.polygon({cx, cx + 8, cx}, {cy - 16, cy - 13, cy - 10}, Rgba{0.9f, 0.25f, 0.2f, 1});
    } else if (id == "tidepool") {
        for (int w = 0; w < 3; ++w)
            for (int i = 0; i < 34; ++i) {
                const float x0 = cx - 17 + float(i), x1 = x0 + 1;
                auto wave = [&](float x) { return cy - 6 + float(w) * 8 + 2.5f * std::sin((x - cx) * 0.45f); };
                c.line(x0, wave(x0), x1, wave(x1), 2.2f, w == 1 ? ink : Rgba{1, 1, 1, 0.65f});
            }
    } else {  // zigzag and any other
        const float xs[] = {cx - 16, cx - 8, cx, cx + 8, cx + 16};
        for (int i = 0; i < 4; ++i)
            c.line(xs[i], cy + (i % 2 ? -10.0f : 10.0f), xs[i + 1], cy + (i % 2 ? 10.0f : -10.0f), 4, ink);
    }
}

// The name centred on the band, as large as fits (9 down to 6 points).
void name(Canvas& c, const std::string& ttf, const std::string& text, int x0, int y0) {
    if (!TTF_WasInit() && TTF_Init() != 0) throw std::runtime_error(std::string("TTF_Init: ") + TTF_GetError());
    for (int size = 9; size >= 6; --size) {
        TTF_Font* font = TTF_OpenFont(ttf.c_str(), size);
        if (!font) throw std::runtime_error(ttf + ": cannot open the font: " + TTF_GetError());
        TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
        int w = 0, h = 0;
        TTF_SizeUTF8(font, text.c_str(), &w, &h);
        if (w > kShelfIcon - 6 && size > 6) {
            TTF_CloseFont(font);
            continue;
        }
        SDL_Surface* s = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255});
        TTF_CloseFont(font);
        if (!s) throw std::runtime_error("cannot render \"" + text + "\": " + TTF_GetError());
        const int left = x0 + (kShelfIcon - s->w) / 2, top = y0 + kShelfIcon - kBand + (kBand - s->h) / 2;
        SDL_LockSurface(s);
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x) {
                const uint32_t p = static_cast<const uint32_t*>(s->pixels)[y * (s->pitch / 4) + x];
                uint8_t r, g, b, a;
                SDL_GetRGBA(p, s->format, &r, &g, &b, &a);
                // Only inside the tile.
                if (x + left >= x0 + 2 && x + left < x0 + kShelfIcon - 2) c.blend(left + x, top + y, WHITE, float(a) / 255);
            }
        SDL_UnlockSurface(s);
        SDL_FreeSurface(s);
        return;
    }
}

// One icon at (x0, y0): the tile, lit from above, its emblem and its name.
void icon(Canvas& c, const std::string& ttf, const localcloud::ShelfGame& g, int x0, int y0, bool update) {
    const Rgba ground = rgb(g.colour);
    const float s = float(kShelfIcon);
    c.roundRect(float(x0), float(y0), s, s, 10, shade(ground, 0.45f));
    c.roundRect(float(x0) + 1.5f, float(y0) + 1.5f, s - 3, s - 3, 9, [&](int, int y) {
        const float t = float(y - y0) / s;
        return mix(mix(ground, WHITE, 0.35f), shade(ground, 0.8f), t);
    });
    emblem(c, g.id, float(x0) + s / 2, float(y0) + (s - kBand) / 2 + 1, ground);
    // The band: darker ground, the name in white.
    c.roundRect(float(x0) + 1.5f, float(y0) + s - kBand - 1.5f, s - 3, float(kBand), 6,
                update ? Rgba{0.55f, 0.4f, 0.05f, 0.9f} : Rgba{0.05f, 0.05f, 0.1f, 0.55f});
    name(c, ttf, g.name, x0, y0 - 1);
}

nlohmann::json frame(const std::string& name, int x, int y) {
    return {{"filename", name},
            {"frame", {{"x", x}, {"y", y}, {"w", kShelfIcon}, {"h", kShelfIcon}}},
            {"pivot", {{"x", kShelfIcon / 2}, {"y", kShelfIcon / 2}}}};
}

}  // namespace shelficons

using namespace shelficons;

int shelfArt(const std::string& ttf, const std::vector<std::string>& rest) {
    if (ttf.empty() || rest.size() != 1) throw std::invalid_argument("shelf wants --ttf FONT.ttf OUTDIR");
    const fs::path out = rest[0];
    std::error_code error;
    fs::create_directories(out, error);
    if (error || !fs::is_directory(out)) throw std::runtime_error("shelf: cannot make the folder " + out.string());
    const int count = int(std::size(kShelfGames));
    Canvas c(count * kCell, 3 * kCell);
    nlohmann::json frames = nlohmann::json::array();
    for (int n = 0; n < count; ++n) {
        const localcloud::ShelfGame& g = kShelfGames[n];
        const int x = n * kCell;
        const std::string id = g.id;
        // Current; to be updated (an amber band, beside the shelf's own
        // update mark); not installed: the game as it is, the shelf marks it.
        icon(c, ttf, g, x, 0, false);
        icon(c, ttf, g, x, kCell, true);
        icon(c, ttf, g, x, 2 * kCell, false);
        frames.push_back(frame(id, x, 0));
        frames.push_back(frame(id + "_update", x, kCell));
        frames.push_back(frame(id + "_missing", x, 2 * kCell));
    }
    const std::string png = c.png();
    const std::string description =
        nlohmann::json{{"meta", {{"app", "Sheetwright"}}}, {"frames", frames}}.dump(1) + "\n";
    cli::writeFileAtomically((out / "shelf_icons.png").string(), png.data(), png.size());
    cli::writeFileAtomically((out / "shelf_icons.json").string(), description.data(), description.size());
    std::printf("%s: %d games' icons in shelf_icons.png and shelf_icons.json\n", out.string().c_str(), count);
    return 0;
}

}  // namespace genart
