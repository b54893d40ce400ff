// `tessel gen-art`: draws the game's art, font glyphs, sounds and texts from
// code, so the bundle is built from nothing but this repository.
//
//   tessel gen-art sprites --ttf FONT.ttf OUTDIR   PNGs and game.json (a sheet description)
//   tessel gen-art font --ttf FONT.ttf [--size N] OUTDIR   glyph PNGs and font.json
//   tessel gen-art sounds OUTDIR                   launch.wav, hit.wav, break.wav
//   tessel gen-art texts IN.json OUT.dat           a ZE3V text-group file
//   tessel gen-art ui OUTDIR                       the cloud views' images (GenArtUi.h)
//   tessel gen-art shelf --ttf FONT.ttf OUTDIR     the local cloud's shelf icons (GenArtShelf.h)
//
// Everything is deterministic: the same inputs give the same bytes.
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/util/JSON.h"
#include "testing/VideoClip.h"
#include "tools/cli/GenArtCanvas.h"
#include "tools/cli/GenArtShelf.h"
#include "tools/cli/GenArtUi.h"
#include "testing/ZE3VWriter.h"
#include "tools/cli/Command.h"
#include "tools/cli/FileOutput.h"

namespace {

namespace fs = std::filesystem;

const char* const USAGE =
    "usage: tessel gen-art sprites --ttf FONT.ttf OUTDIR\n"
    "       tessel gen-art font --ttf FONT.ttf [--size N] OUTDIR\n"
    "       tessel gen-art sounds OUTDIR\n"
    "       tessel gen-art texts IN.json OUT.dat\n"
    "       tessel gen-art ui OUTDIR\n"
    "       tessel gen-art shelf --ttf FONT.ttf OUTDIR\n"
    "       tessel gen-art video OUT [--size WxH] [--seconds S] [--fps N] [--tone HZ|0] [--codec h264|mpeg4|vp9]\n"
    "                            [--index-at-end]\n";

using genart::Canvas;
using genart::Noise;
using genart::Rgba;
using genart::mix;
using genart::shade;
using genart::smoothNoise;

void writeFile(const fs::path& path, const std::string& bytes) {
    cli::writeFileAtomically(path.string(), bytes.data(), bytes.size());
}

// Cracks spreading from a few fixed points; more of them for heavier damage.
void cracks(Canvas& c, int damage, uint32_t seed, Rgba colour) {
    Noise n(seed);
    const float size = float(std::min(c.width, c.height)), longer = float(std::max(c.width, c.height));
    for (int k = 0; k < damage * 3; ++k) {
        float x = c.width * (0.2f + 0.6f * n.next()), y = c.height * (0.2f + 0.6f * n.next());
        float a = n.next() * 6.2832f;
        for (int s = 0; s < 5; ++s) {
            const float step = longer * (0.05f + 0.05f * n.next());
            const float nx = x + std::cos(a) * step, ny = y + std::sin(a) * step;
            c.line(x, y, nx, ny, std::max(1.0f, size * 0.05f), colour);
            x = nx;
            y = ny;
            a += (n.next() - 0.5f) * 1.6f;
        }
    }
}

// Block faces at the block's own size in world pixels (a physics unit is 20),
// so that the game draws them texel for texel; the frame and cracks scale
// with the smaller side.
Canvas wood(int width, int height, int damage) {
    Canvas c(width, height);
    const Rgba light{0.80f, 0.58f, 0.32f, 1}, dark{0.55f, 0.36f, 0.17f, 1};
    // The grain runs along the longer side.
    const bool across = height > width;
    c.each([&](int x, int y, Rgba) {
        const float along = float(across ? y : x), side = float(across ? x : y);
        const float grain = 0.5f + 0.5f * std::sin(side * 1.1f + 3.0f * smoothNoise(along * 0.08f, side * 0.3f, 7));
        return mix(light, dark, grain * 0.7f + 0.15f * smoothNoise(x * 0.5f, y * 0.5f, 3));
    });
    c.frame(std::max(1, std::min(width, height) / 10), Rgba{0.40f, 0.25f, 0.10f, 1});
    cracks(c, damage, 11, Rgba{0.25f, 0.14f, 0.05f, 1});
    return c;
}

Canvas stone(int width, int height, int damage) {
    Canvas c(width, height);
    const Rgba light{0.70f, 0.71f, 0.74f, 1}, dark{0.45f, 0.46f, 0.50f, 1};
    c.each([&](int x, int y, Rgba) {
        const float n = 0.6f * smoothNoise(x * 0.25f, y * 0.25f, 5) + 0.4f * smoothNoise(x * 0.9f, y * 0.9f, 9);
        return mix(light, dark, n);
    });
    c.frame(std::max(1, std::min(width, height) / 10), Rgba{0.30f, 0.31f, 0.35f, 1});
    cracks(c, damage, 23, Rgba{0.15f, 0.15f, 0.18f, 1});
    return c;
}

Canvas glass(int width, int height, int damage) {
    Canvas c(width, height);
    c.each([&](int, int y, Rgba) {
        return mix(Rgba{0.70f, 0.90f, 1.0f, 0.55f}, Rgba{0.45f, 0.75f, 0.95f, 0.6f}, float(y) / float(height));
    });
    const float w = float(width), h = float(height);
    c.line(w * 0.15f, h * 0.8f, w * 0.8f, h * 0.15f, std::max(1.5f, std::min(w, h) * 0.08f), Rgba{1, 1, 1, 0.45f});
    c.frame(std::max(1, std::min(width, height) / 12), Rgba{0.85f, 0.97f, 1.0f, 0.95f});
    cracks(c, damage, 37, Rgba{1, 1, 1, 0.9f});
    return c;
}

Canvas projectile() {
    Canvas c(32, 32);
    c.disc(16, 16, 15, Rgba{0.55f, 0.05f, 0.05f, 1});
    c.disc(16, 16, 13.5f, Rgba{0.88f, 0.16f, 0.12f, 1});
    c.disc(11, 11, 4.5f, Rgba{1, 0.6f, 0.55f, 0.8f});
    c.disc(20, 14, 3, Rgba{1, 1, 1, 1});
    c.disc(21, 14, 1.5f, Rgba{0, 0, 0, 1});
    return c;
}

Canvas sling() {
    Canvas c(40, 100);
    const Rgba bark{0.45f, 0.28f, 0.12f, 1}, edge{0.30f, 0.18f, 0.07f, 1};
    c.line(20, 98, 20, 50, 11, edge);
    c.line(20, 52, 6, 6, 9, edge);
    c.line(20, 52, 34, 6, 9, edge);
    c.line(20, 98, 20, 50, 8, bark);
    c.line(20, 52, 6, 6, 6, bark);
    c.line(20, 52, 34, 6, 6, bark);
    return c;
}

// The projectile as a game object: 1.2 physics units across.
Canvas ball() {
    Canvas c(24, 24);
    c.disc(12, 12, 11.5f, Rgba{0.55f, 0.05f, 0.05f, 1});
    c.disc(12, 12, 10.2f, Rgba{0.88f, 0.16f, 0.12f, 1});
    c.disc(8.5f, 8.5f, 3.4f, Rgba{1, 0.6f, 0.55f, 0.8f});
    c.disc(15, 10.5f, 2.3f, Rgba{1, 1, 1, 1});
    c.disc(15.8f, 10.5f, 1.2f, Rgba{0, 0, 0, 1});
    return c;
}

// The theme's layers stand on the ground line (world y 0): their pivots are
// at their bottom edge, or below it for what floats in the sky.

// The sky from the zenith down to the horizon, drawn at twice its size.
Canvas sky() {
    Canvas c(64, 200);
    c.each([](int, int y, Rgba) { return mix(Rgba{0.30f, 0.55f, 0.88f, 1}, Rgba{0.82f, 0.93f, 1.0f, 1}, y / 199.0f); });
    return c;
}

Canvas sun() {
    Canvas c(96, 96);
    for (int r = 46; r > 30; r -= 2) c.disc(48, 48, float(r), Rgba{1.0f, 0.95f, 0.70f, 0.06f});
    c.disc(48, 48, 28, Rgba{1.0f, 0.90f, 0.45f, 1});
    c.disc(48, 48, 24, Rgba{1.0f, 0.96f, 0.62f, 1});
    return c;
}

// A ridge of hills: height from sines whose periods divide the width, so
// the copies of a row meet without a step.
Canvas hills(int height, uint32_t seed, Rgba body, float roughness) {
    Canvas c(512, height);
    const float base = float(height) * 0.55f;
    for (int x = 0; x < c.width; ++x) {
        const float u = float(x) / float(c.width) * 6.2832f;
        const float h = base + float(height) * (0.2f * std::sin(u * 2 + float(seed)) +
                                                0.12f * roughness * std::sin(u * 5 + float(seed) * 2) +
                                                0.06f * std::sin(u * 11));
        const float top = float(c.height) - h;
        for (int y = 0; y < c.height; ++y) {
            if (float(y) >= top + 1) c.at(x, y) = float(y) < top + 3 ? shade(body, 1.15f) : shade(body, 1.0f - 0.18f * (y - top) / h);
            else c.blend(x, y, shade(body, 1.15f), std::clamp(float(y) - top + 1, 0.0f, 1.0f));
        }
    }
    return c;
}

Canvas cloud() {
    Canvas c(128, 64);
    const Rgba w{1, 1, 1, 0.92f};
    c.disc(40, 38, 20, w);
    c.disc(64, 28, 24, w);
    c.disc(90, 38, 18, w);
    c.disc(64, 44, 18, w);
    return c;
}

// Three clouds on one sideways-repeating strip; none touches its edges.
Canvas clouds() {
    Canvas c(640, 110);
    const Rgba w{1, 1, 1, 0.9f}, shadow{0.86f, 0.90f, 0.97f, 0.9f};
    const float at[3][3] = {{90, 60, 1.0f}, {330, 40, 0.8f}, {520, 70, 1.15f}};
    for (const auto& k : at) {
        const float x = k[0], y = k[1], s = k[2];
        c.disc(x, y + 6 * s, 22 * s, shadow);
        c.disc(x - 26 * s, y + 6 * s, 16 * s, w);
        c.disc(x, y - 4 * s, 22 * s, w);
        c.disc(x + 24 * s, y + 4 * s, 17 * s, w);
        c.disc(x + 4 * s, y + 10 * s, 18 * s, w);
    }
    return c;
}

// The strip along the ground line: grass blades rising GRASS texels above
// it, turf, then earth in the theme's ground colour, which the drawing
// continues below the strip.
constexpr int GRASS = 6;
const Rgba EARTH{0.40f, 0.27f, 0.14f, 1};

Canvas ground() {
    Canvas c(128, 32);
    c.each([](int x, int y, Rgba) {
        const float n = smoothNoise(x * 0.25f, y * 0.25f, 17);
        // Periods that divide the width: the strip repeats sideways.
        const int turf = GRASS + 8 + int(std::lround(2 * std::sin(float(x) * 6.2832f / 32)));
        if (y < GRASS) {
            const float blade = 0.5f + 0.5f * std::sin(float(x) * 6.2832f * 9 / 128 + 2 * std::sin(float(x) * 6.2832f / 64));
            const bool inside = float(GRASS - y) < blade * float(GRASS);
            return inside ? mix(Rgba{0.34f, 0.70f, 0.22f, 1}, Rgba{0.26f, 0.58f, 0.16f, 1}, n) : Rgba{0, 0, 0, 0};
        }
        if (y < turf) return mix(Rgba{0.30f, 0.65f, 0.20f, 1}, Rgba{0.22f, 0.50f, 0.14f, 1}, n);
        // Towards the bottom the earth settles into the fill colour.
        const float settle = std::clamp(float(y - turf) / float(32 - turf - 2), 0.0f, 1.0f);
        return mix(mix(Rgba{0.52f, 0.36f, 0.20f, 1}, EARTH, n), EARTH, settle);
    });
    return c;
}

// Theme sprites: scenery placed on the ground line.
Canvas bush() {
    Canvas c(72, 40);
    const Rgba dark{0.16f, 0.42f, 0.14f, 1}, light{0.28f, 0.58f, 0.20f, 1};
    c.disc(20, 26, 14, dark);
    c.disc(52, 26, 15, dark);
    c.disc(36, 20, 18, dark);
    c.disc(32, 17, 11, light);
    c.disc(50, 22, 8, light);
    for (int y = 34; y < 40; ++y)
        for (int x = 8; x < 64; ++x) c.blend(x, y, dark);
    return c;
}

Canvas flower(Rgba petal) {
    Canvas c(16, 24);
    c.line(8, 23, 8, 9, 2, Rgba{0.20f, 0.50f, 0.15f, 1});
    c.line(8, 17, 12, 14, 1.5f, Rgba{0.20f, 0.50f, 0.15f, 1});
    for (int i = 0; i < 5; ++i) {
        const float a = float(i) * 1.2566f;
        c.disc(8 + 3.5f * std::cos(a), 7 + 3.5f * std::sin(a), 2.6f, petal);
    }
    c.disc(8, 7, 2, Rgba{1.0f, 0.85f, 0.2f, 1});
    return c;
}

Canvas rock() {
    Canvas c(44, 24);
    c.each([](int x, int y, Rgba) {
        const float dx = (float(x) + 0.5f - 22) / 21, dy = (float(y) + 0.5f - 24) / 22;
        const float d = dx * dx + dy * dy;
        if (d > 1) return Rgba{0, 0, 0, 0};
        return mix(Rgba{0.62f, 0.62f, 0.60f, 1}, Rgba{0.42f, 0.42f, 0.42f, 1}, std::clamp(d + 0.3f * smoothNoise(x * 0.3f, y * 0.3f, 4), 0.0f, 1.0f));
    });
    return c;
}

// The band of the sling, stretched between the fork and the projectile.
Canvas band() {
    Canvas c(16, 8);
    c.each([](int, int y, Rgba) { return mix(Rgba{0.36f, 0.16f, 0.08f, 1}, Rgba{0.22f, 0.09f, 0.04f, 1}, float(y) / 7.0f); });
    return c;
}

// Break particles: splinters, chips and shards.
Canvas splinter() {
    Canvas c(12, 5);
    c.line(1, 2.5f, 11, 2.5f, 3, Rgba{0.62f, 0.42f, 0.20f, 1});
    c.line(2, 2, 10, 2, 1, Rgba{0.82f, 0.60f, 0.34f, 1});
    return c;
}

Canvas chip() {
    Canvas c(9, 8);
    c.disc(4.5f, 4, 3.8f, Rgba{0.50f, 0.51f, 0.55f, 1});
    c.disc(3.5f, 3, 1.6f, Rgba{0.72f, 0.73f, 0.76f, 1});
    return c;
}

Canvas shard() {
    Canvas c(10, 10);
    c.line(2, 8, 8, 2, 3, Rgba{0.80f, 0.95f, 1.0f, 0.85f});
    c.line(3, 7, 7, 3, 1, Rgba{1, 1, 1, 0.95f});
    return c;
}

Canvas puff() {
    Canvas c(16, 16);
    for (int r = 7; r > 0; --r) c.disc(8, 8, float(r), Rgba{0.92f, 0.88f, 0.80f, 0.16f});
    return c;
}

Canvas button(Rgba face) {
    Canvas c(192, 64);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            // A rounded rectangle of corner radius 16.
            const float r = 16;
            const float dx = std::max({r - float(x) - 0.5f, float(x) + 0.5f - (c.width - r), 0.0f});
            const float dy = std::max({r - float(y) - 0.5f, float(y) + 0.5f - (c.height - r), 0.0f});
            const float d = std::hypot(dx, dy);
            const float cover = std::clamp(r - d + 0.5f, 0.0f, 1.0f);
            const Rgba col = d > r - 3 ? shade(face, 0.6f) : mix(shade(face, 1.2f), face, float(y) / c.height);
            c.blend(x, y, col, cover);
        }
    return c;
}

// A round button of the level (72 pixels) with its symbol: "pause" two
// bars, "retry" an arrow bent round.
Canvas roundButton(const std::string& symbol) {
    Canvas c(72, 72);
    const Rgba face{0.20f, 0.45f, 0.75f, 1};
    c.disc(36, 36, 34, shade(face, 0.6f));
    c.disc(36, 36, 31, face);
    c.disc(36, 30, 22, Rgba{1, 1, 1, 0.12f});
    const Rgba ink{1, 1, 1, 1};
    if (symbol == "pause") {
        c.line(28, 22, 28, 50, 8, ink);
        c.line(44, 22, 44, 50, 8, ink);
    } else {
        // Most of a ring, clockwise from the top, and an arrow head at its end.
        const float r = 15, start = -1.1f, end = start + 4.6f;
        for (int i = 0; i < 46; ++i) {
            const float a0 = start + float(i) * 0.1f, a1 = a0 + 0.1f;
            c.line(36 + r * std::cos(a0), 36 + r * std::sin(a0), 36 + r * std::cos(a1), 36 + r * std::sin(a1),
                   6, ink);
        }
        // The head: a triangle across the ring's end, pointing along it.
        const float ex = 36 + r * std::cos(end), ey = 36 + r * std::sin(end);
        const float tx = -std::sin(end), ty = std::cos(end), nx = std::cos(end), ny = std::sin(end);
        c.polygon({ex + 9 * tx, ex + 9 * nx - 2 * tx, ex - 9 * nx - 2 * tx},
                  {ey + 9 * ty, ey + 9 * ny - 2 * ty, ey - 9 * ny - 2 * ty}, ink);
    }
    return c;
}

// A portal: a standing oval ring of light, 12 by 60 pixels (0.6 by 3
// physics units).
Canvas portal() {
    Canvas c(12, 60);
    c.each([](int x, int y, Rgba) {
        const float u = (float(x) + 0.5f - 6) / 6, v = (float(y) + 0.5f - 30) / 30;
        const float r = std::sqrt(u * u + v * v);
        if (r > 1) return Rgba{0, 0, 0, 0};
        const float rim = std::clamp((r - 0.55f) / 0.45f, 0.0f, 1.0f);
        return mix(Rgba{0.55f, 0.35f, 0.95f, 0.55f}, Rgba{0.85f, 0.75f, 1.0f, 1}, rim);
    });
    return c;
}

// A spark of a portal pass.
Canvas spark() {
    Canvas c(10, 10);
    c.disc(5, 5, 4.5f, Rgba{0.70f, 0.55f, 1.0f, 0.8f});
    c.disc(5, 5, 2.0f, Rgba{1, 1, 1, 1});
    return c;
}

Canvas star(bool full) {
    Canvas c(48, 48);
    const Rgba fill = full ? Rgba{1.0f, 0.82f, 0.15f, 1} : Rgba{0.25f, 0.25f, 0.30f, 0.8f};
    const Rgba rim = full ? Rgba{0.75f, 0.45f, 0.05f, 1} : Rgba{0.12f, 0.12f, 0.15f, 0.9f};
    // A five-pointed star: the rim, then the fill inside it (0.8 of its size).
    for (float grow : {1.0f, 0.8f}) {
        std::vector<float> xs, ys;
        for (int i = 0; i < 10; ++i) {
            const float a = -1.5708f + float(i) * 0.62832f, r = (i % 2) ? 9.5f : 22.0f;
            const float vx = 24 + r * std::cos(a), vy = 25 + r * std::sin(a);
            xs.push_back(24 + (vx - 24) * grow);
            ys.push_back(25 + (vy - 25) * grow);
        }
        c.polygon(xs, ys, grow == 1.0f ? rim : fill);
    }
    return c;
}

Canvas dot() {
    Canvas c(8, 8);
    c.disc(4, 4, 3.5f, Rgba{1, 1, 1, 0.9f});
    return c;
}

// An aiming dot: white with a dark rim, seen against sky and hills alike.
Canvas slingDot() {
    Canvas c(14, 14);
    c.disc(7, 7, 6.5f, Rgba{0.15f, 0.12f, 0.10f, 0.7f});
    c.disc(7, 7, 5.0f, Rgba{1, 1, 1, 1});
    return c;
}

Canvas panel() {
    Canvas c(64, 64);
    c.each([](int, int, Rgba) { return Rgba{0.08f, 0.10f, 0.16f, 0.78f}; });
    c.frame(2, Rgba{0.9f, 0.9f, 1.0f, 0.7f});
    return c;
}

// The nine slices of a panel box: a rounded frame of 3 * kSlice pixels cut
// into corners, edges and a middle, each kSlice square.
constexpr int kSlice = 12;

Canvas boxSlice(int column, int row) {
    const int side = 3 * kSlice;
    Canvas whole(side, side);
    const float r = 10;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const float dx = std::max({r - float(x) - 0.5f, float(x) + 0.5f - (side - r), 0.0f});
            const float dy = std::max({r - float(y) - 0.5f, float(y) + 0.5f - (side - r), 0.0f});
            const float d = std::hypot(dx, dy);
            const float cover = std::clamp(r - d + 0.5f, 0.0f, 1.0f);
            const bool rim = d > r - 2.5f;  // 2.5 pixels wide, round the corners too
            whole.blend(x, y, rim ? Rgba{0.9f, 0.9f, 1.0f, 0.85f} : Rgba{0.08f, 0.10f, 0.16f, 0.82f}, cover);
        }
    Canvas c(kSlice, kSlice);
    c.each([&](int x, int y, Rgba) { return whole.at(column * kSlice + x, row * kSlice + y); });
    return c;
}

// --- glyphs -------------------------------------------------------------------

struct Ttf {
    TTF_Font* font = nullptr;
    TTF_Font* outline = nullptr;
    int stroke;
    Ttf(const std::string& file, int size, int strokeWidth) : stroke(strokeWidth) {
        if (!TTF_WasInit() && TTF_Init() != 0) throw std::runtime_error(std::string("TTF_Init: ") + TTF_GetError());
        font = TTF_OpenFont(file.c_str(), size);
        outline = TTF_OpenFont(file.c_str(), size);
        if (!font || !outline) throw std::runtime_error(file + ": cannot open the font: " + TTF_GetError());
        TTF_SetFontHinting(font, TTF_HINTING_NORMAL);
        TTF_SetFontHinting(outline, TTF_HINTING_NORMAL);
        TTF_SetFontOutline(outline, stroke);
    }
    ~Ttf() {
        if (font) TTF_CloseFont(font);
        if (outline) TTF_CloseFont(outline);
    }
    Ttf(const Ttf&) = delete;
    Ttf& operator=(const Ttf&) = delete;

    int ascent() const { return TTF_FontAscent(font) + stroke; }

    // One glyph: white fill over a dark outline; its baseline at ascent().
    Canvas glyph(uint32_t code, Rgba fill) {
        SDL_Surface* o = TTF_RenderGlyph32_Blended(outline, code, SDL_Color{255, 255, 255, 255});
        SDL_Surface* f = TTF_RenderGlyph32_Blended(font, code, SDL_Color{255, 255, 255, 255});
        if (!o || !f) {
            if (o) SDL_FreeSurface(o);
            if (f) SDL_FreeSurface(f);
            throw std::runtime_error("cannot render glyph " + std::to_string(code) + ": " + TTF_GetError());
        }
        Canvas c(std::max(1, o->w), std::max(1, o->h));
        auto coverage = [](SDL_Surface* s, int x, int y) {
            if (x < 0 || y < 0 || x >= s->w || y >= s->h) return 0.0f;
            SDL_LockSurface(s);
            const uint32_t p = static_cast<const uint32_t*>(s->pixels)[y * (s->pitch / 4) + x];
            SDL_UnlockSurface(s);
            uint8_t r, g, b, a;
            SDL_GetRGBA(p, s->format, &r, &g, &b, &a);
            return float(a) / 255.0f;
        };
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                c.blend(x, y, Rgba{0.1f, 0.08f, 0.15f, 1}, coverage(o, x, y));
                c.blend(x, y, fill, coverage(f, x - stroke, y - stroke));
            }
        SDL_FreeSurface(o);
        SDL_FreeSurface(f);
        return c;
    }
};

std::string utf8(uint32_t code) {
    std::string s;
    if (code < 0x80) {
        s += char(code);
    } else if (code < 0x800) {
        s += char(0xC0 | (code >> 6));
        s += char(0x80 | (code & 0x3F));
    } else {
        s += char(0xE0 | (code >> 12));
        s += char(0x80 | ((code >> 6) & 0x3F));
        s += char(0x80 | (code & 0x3F));
    }
    return s;
}

// The characters of the texts: printable ASCII, the letters of the second
// language and the currency signs a store's prices are written with.
std::vector<uint32_t> charset() {
    std::vector<uint32_t> codes;
    for (uint32_t c = 32; c < 127; ++c) codes.push_back(c);
    for (uint32_t c : {0xC4u, 0xD6u, 0xDCu, 0xDFu, 0xE4u, 0xF6u, 0xFCu}) codes.push_back(c);
    for (uint32_t c : {0xA3u, 0xA5u, 0x20ACu}) codes.push_back(c);
    return codes;
}

// One entry of a description; the names and files here are plain ASCII.
std::string entry(const std::string& fields) { return "    {" + fields + "}"; }
std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// --- commands -----------------------------------------------------------------

struct Args {
    std::string ttf;
    int size = 28;
    std::vector<std::string> rest;
};

Args parse(const std::vector<std::string>& args, size_t from) {
    Args a;
    for (size_t i = from; i < args.size(); ++i) {
        if (args[i] == "--ttf" && i + 1 < args.size()) {
            a.ttf = args[++i];
        } else if (args[i] == "--size" && i + 1 < args.size()) {
            a.size = std::stoi(args[++i]);
            if (a.size < 6 || a.size > 200) throw std::invalid_argument("--size wants 6 to 200");
        } else if (!args[i].empty() && args[i][0] == '-') {
            throw std::invalid_argument("unknown option " + args[i]);
        } else {
            a.rest.push_back(args[i]);
        }
    }
    return a;
}

void describe(const fs::path& out, const std::string& file, const std::string& key,
              const std::vector<std::string>& entries, const std::string& texture) {
    std::string doc = "{\n  \"texture\": " + quoted(texture) + ",\n  \"padding\": 2,\n  " + quoted(key) + ": [\n";
    for (size_t i = 0; i < entries.size(); ++i) doc += entries[i] + (i + 1 < entries.size() ? ",\n" : "\n");
    writeFile(out / file, doc + "  ]\n}\n");
}

int sprites(const Args& a) {
    if (a.rest.size() != 1 || a.ttf.empty()) throw std::invalid_argument("sprites wants --ttf FONT.ttf OUTDIR");
    const fs::path out = a.rest[0];
    fs::create_directories(out);
    std::vector<std::string> list;
    auto add = [&](const std::string& name, const Canvas& c) {
        writeFile(out / (name + ".png"), c.png());
        list.push_back(entry("\"name\": " + quoted(name) + ", \"file\": " + quoted(name + ".png")));
    };
    // Pivot (x, y) from the top-left corner; tiled sprites repeat sideways.
    auto addAt = [&](const std::string& name, const Canvas& c, int px, int py, bool tiled) {
        writeFile(out / (name + ".png"), c.png());
        list.push_back(entry("\"name\": " + quoted(name) + ", \"file\": " + quoted(name + ".png") +
                             ", \"pivot\": [" + std::to_string(px) + ", " + std::to_string(py) + "]" +
                             (tiled ? ", \"tile\": true" : "")));
    };
    // The block definitions of the scripts (blocks.lua): name, size in world pixels.
    struct Block {
        const char* name;
        int width, height;
    };
    const Block blocks[] = {{"wood_box", 32, 32},   {"wood_post", 12, 60},   {"wood_plank", 80, 10},
                            {"stone_box", 32, 32},  {"stone_post", 14, 60},  {"stone_plank", 88, 12},
                            {"glass_box", 28, 28},  {"glass_post", 10, 52},  {"glass_plank", 72, 8}};
    for (const Block& b : blocks)
        for (int d = 0; d < 3; ++d) {
            const std::string name = std::string(b.name) + "_" + std::to_string(d);
            const std::string kind(b.name);
            if (kind.rfind("wood", 0) == 0) add(name, wood(b.width, b.height, d));
            else if (kind.rfind("stone", 0) == 0) add(name, stone(b.width, b.height, d));
            else add(name, glass(b.width, b.height, d));
        }
    add("projectile", projectile());
    add("ball", ball());
    add("sling", sling());
    add("band", band());
    // The theme "meadow" (blocks.lua): layers and theme sprites.
    addAt("bg_sky", sky(), 32, 200, true);
    addAt("bg_sun", sun(), 48, 96 + 210, false);
    addAt("bg_clouds", clouds(), 320, 110 + 180, true);
    addAt("bg_hills_far", hills(150, 3, Rgba{0.50f, 0.66f, 0.80f, 1}, 0.5f), 256, 150, true);
    addAt("bg_hills_near", hills(96, 8, Rgba{0.36f, 0.60f, 0.32f, 1}, 1.0f), 256, 96, true);
    addAt("fg_ground", ground(), 64, GRASS, true);
    addAt("bush", bush(), 36, 38, false);
    addAt("flower_red", flower(Rgba{0.90f, 0.25f, 0.25f, 1}), 8, 23, false);
    addAt("flower_white", flower(Rgba{0.97f, 0.97f, 0.97f, 1}), 8, 23, false);
    addAt("rock", rock(), 22, 22, false);
    add("cloud", cloud());
    add("splinter", splinter());
    add("chip", chip());
    add("shard", shard());
    add("puff", puff());
    // The aiming dots of the sling.
    add("PARTICLE_SLINGDOT", slingDot());
    add("button", button(Rgba{0.20f, 0.60f, 0.25f, 1}));
    add("button_locked", button(Rgba{0.40f, 0.40f, 0.45f, 1}));
    add("button_pause", roundButton("pause"));
    add("button_retry", roundButton("retry"));
    add("portal", portal());
    add("spark", spark());
    add("star_full", star(true));
    add("star_empty", star(false));
    // The names the native trajectory drawing asks for.
    add("TRAIL_WHITE_1", dot());
    add("TRAIL_WHITE_2", dot());
    add("TRAIL_WHITE_3", dot());
    add("PROJECTILE_SPECIAL", cloud());
    add("panel", panel());
    // The panel box's slices; edges and middle are stretched, so they are
    // packed as tiles (no blend with the sheet's padding at their ends).
    const char* const slices[3][3] = {{"box_tl", "box_t", "box_tr"}, {"box_l", "box_c", "box_r"},
                                      {"box_bl", "box_b", "box_br"}};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            addAt(slices[row][column], boxSlice(column, row), kSlice / 2, kSlice / 2, row == 1 || column == 1);
    // Digits for numbers the texts cannot hold (the score).
    Ttf ttf(a.ttf, 30, 2);
    for (uint32_t c = '0'; c <= '9'; ++c) add("num_" + utf8(c), ttf.glyph(c, Rgba{1, 0.95f, 0.7f, 1}));
    describe(out, "game.json", "sprites", list, "game.png");
    std::printf("%s: game.json\n", out.string().c_str());
    return 0;
}

int font(const Args& a) {
    if (a.rest.size() != 1 || a.ttf.empty()) throw std::invalid_argument("font wants --ttf FONT.ttf OUTDIR");
    const fs::path out = a.rest[0];
    fs::create_directories(out);
    Ttf ttf(a.ttf, a.size, 2);
    std::vector<std::string> list;
    for (uint32_t code : charset()) {
        const std::string file = "g" + std::to_string(code) + ".png";
        writeFile(out / file, ttf.glyph(code, Rgba{1, 1, 1, 1}).png());
        list.push_back(entry("\"code\": " + std::to_string(code) + ", \"file\": " + quoted(file) +
                             ", \"baseline\": " + std::to_string(ttf.ascent())));
    }
    describe(out, "font.json", "glyphs", list, "ui.png");
    std::printf("%s: font.json\n", out.string().c_str());
    return 0;
}

// 16-bit mono PCM at 22050 Hz.
std::string wav(const std::vector<float>& samples) {
    const uint32_t rate = 22050, bytes = uint32_t(samples.size() * 2);
    std::string w;
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) w += char((v >> (8 * i)) & 0xFF); };
    auto u16 = [&](uint32_t v) { for (int i = 0; i < 2; ++i) w += char((v >> (8 * i)) & 0xFF); };
    w += "RIFF";
    u32(36 + bytes);
    w += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    w += "data";
    u32(bytes);
    for (float s : samples) u16(uint32_t(uint16_t(int16_t(std::lround(std::clamp(s, -1.0f, 1.0f) * 32000)))));
    return w;
}

std::vector<float> synth(float seconds, const std::function<float(float, float)>& f) {
    std::vector<float> s(size_t(seconds * 22050));
    for (size_t i = 0; i < s.size(); ++i) s[i] = f(float(i) / 22050.0f, float(i) / float(s.size()));
    return s;
}

int sounds(const Args& a) {
    if (a.rest.size() != 1) throw std::invalid_argument("sounds wants OUTDIR");
    const fs::path out = a.rest[0];
    fs::create_directories(out);
    Noise n1(1), n2(2), n3(3);
    // Launch: a rising whoosh of filtered noise over a sweep.
    float low = 0;
    writeFile(out / "launch.wav", wav(synth(0.45f, [&](float t, float u) {
                  low += (n1.next() * 2 - 1 - low) * (0.05f + 0.4f * u);
                  const float sweep = std::sin(6.2832f * (180 * t + 500 * t * t));
                  return (0.6f * low + 0.25f * sweep) * std::sin(3.1416f * u);
              })));
    // Hit: a low thump with a short click.
    writeFile(out / "hit.wav", wav(synth(0.25f, [&](float t, float) {
                  const float thump = std::sin(6.2832f * (90 - 120 * t) * t) * std::exp(-t * 18);
                  return 0.8f * thump + 0.3f * (n2.next() * 2 - 1) * std::exp(-t * 120);
              })));
    // Break: crackling bursts fading out.
    writeFile(out / "break.wav", wav(synth(0.6f, [&](float t, float) {
                  const float burst = std::sin(t * 90) > 0.2f ? 1.0f : 0.35f;
                  return 0.7f * (n3.next() * 2 - 1) * burst * std::exp(-t * 6) +
                         0.2f * std::sin(6.2832f * 1400 * t) * std::exp(-t * 30);
              })));
    std::printf("%s: launch.wav hit.wav break.wav\n", out.string().c_str());
    return 0;
}

// IN.json: {"languages": ["en", ...], "texts": {"ID": ["text in en", ...], ...}}
int texts(const Args& a) {
    if (a.rest.size() != 2) throw std::invalid_argument("texts wants IN.json OUT.dat");
    util::JSON doc;
    doc.parse(cli::readWholeFile(a.rest[0]));
    if (!doc.isObject() || !doc.hasKey("languages") || !doc.hasKey("texts"))
        throw std::invalid_argument(a.rest[0] + ": wants \"languages\" and \"texts\"");
    std::vector<std::string> languages;
    for (const util::JSON& l : doc["languages"].getArray()) languages.push_back(l.getString());
    if (languages.empty()) throw std::invalid_argument(a.rest[0] + ": no languages");
    std::vector<std::string> ids;
    std::vector<std::vector<std::string>> byLanguage(languages.size());
    for (const auto& member : doc["texts"].getObject()) {
        const util::JSON::ArrayType& values = member.second.getArray();
        if (values.size() != languages.size())
            throw std::invalid_argument(a.rest[0] + ": \"" + member.first + "\" needs one text per language");
        ids.push_back(member.first);
        for (size_t i = 0; i < values.size(); ++i) byLanguage[i].push_back(values[i].getString());
    }
    testing_support::ZE3VWriter w;
    w.text(languages, ids, byLanguage);
    const std::string bytes = w.bytes();
    cli::writeFileAtomically(a.rest[1], bytes.data(), bytes.size());
    std::printf("%s: %zu texts in %zu languages\n", a.rest[1].c_str(), ids.size(), languages.size());
    return 0;
}

// A test clip: a moving pattern with a tone, encoded by FFmpeg.
int video(const std::vector<std::string>& args) {
    testing_support::VideoClipOptions o;
    std::string out;
    auto number = [&](size_t& i) {
        if (i + 1 >= args.size()) throw std::invalid_argument(args[i] + " wants a value");
        size_t used = 0;
        const double v = std::stod(args[++i], &used);
        if (used != args[i].size() || !std::isfinite(v) || v < 0) throw std::invalid_argument("bad value " + args[i]);
        return v;
    };
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--size" && i + 1 < args.size()) {
            if (std::sscanf(args[++i].c_str(), "%dx%d", &o.width, &o.height) != 2 || o.width > 3840 || o.height > 2160)
                throw std::invalid_argument("--size wants WxH, even, up to 3840x2160");
        } else if (a == "--seconds") {
            o.seconds = number(i);
            if (o.seconds > 600) throw std::invalid_argument("--seconds wants up to 600");
        } else if (a == "--fps") {
            o.fps = static_cast<int>(number(i));
            if (o.fps < 1 || o.fps > 120) throw std::invalid_argument("--fps wants 1 to 120");
        } else if (a == "--tone") {
            o.toneHz = number(i);
        } else if (a == "--codec" && i + 1 < args.size()) {
            o.codec = args[++i];
        } else if (a == "--index-at-end") {
            o.indexFirst = false;
        } else if (!a.empty() && a[0] == '-') {
            throw std::invalid_argument("unknown option " + a);
        } else if (out.empty()) {
            out = a;
        } else {
            throw std::invalid_argument("video wants one OUT");
        }
    }
    if (out.empty()) throw std::invalid_argument("video wants OUT");
    std::string error;
    if (!testing_support::makeVideoClip(out, o, error)) throw std::runtime_error(error);
    std::printf("%s: %dx%d, %d fps, %.2f s, %s%s\n", out.c_str(), o.width, o.height, o.fps, o.seconds, o.codec.c_str(),
                o.toneHz > 0 ? ", with a tone" : "");
    return 0;
}

int genArt(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::fprintf(stderr, "%s", USAGE);
        return 2;
    }
    try {
        if (args[0] == "video") return video(args);
        const Args a = parse(args, 1);
        if (args[0] == "sprites") return sprites(a);
        if (args[0] == "font") return font(a);
        if (args[0] == "sounds") return sounds(a);
        if (args[0] == "texts") return texts(a);
        if (args[0] == "ui") return genart::uiArt(a.rest);
        if (args[0] == "shelf") return genart::shelfArt(a.ttf, a.rest);
        std::fprintf(stderr, "tessel gen-art: unknown kind \"%s\"\n%s", args[0].c_str(), USAGE);
        return 2;
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "tessel gen-art: %s\n%s", e.what(), USAGE);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tessel gen-art: %s\n", e.what());
        return 1;
    }
}

}  // namespace

TESSEL_COMMAND("gen-art", "sprites|font|sounds|texts|ui|shelf|video ...",
               "draw the game's sprites and font glyphs (PNG + sheet descriptions), synthesise its sounds (WAV), "
               "write its text groups, draw the cloud views' images, make test video clips",
               genArt);
