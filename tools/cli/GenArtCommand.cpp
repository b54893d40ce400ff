// `tessel gen-art`: draws the game's art, font glyphs, sounds and texts from
// code, so the bundle is built from nothing but this repository.
//
//   tessel gen-art sprites --ttf FONT.ttf OUTDIR   PNGs and game.json (a sheet description)
//   tessel gen-art font --ttf FONT.ttf [--size N] OUTDIR   glyph PNGs and font.json
//   tessel gen-art sounds OUTDIR                   launch.wav, hit.wav, break.wav
//   tessel gen-art texts IN.json OUT.dat           a ZE3V text-group file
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

#include "engine/img/ImageWriter.h"
#include "engine/img/SurfaceFormat.h"
#include "engine/io/ByteArrayOutputStream.h"
#include "engine/util/JSON.h"
#include "testing/ZE3VWriter.h"
#include "tools/cli/Command.h"
#include "tools/cli/FileOutput.h"

namespace {

namespace fs = std::filesystem;

const char* const USAGE =
    "usage: tessel gen-art sprites --ttf FONT.ttf OUTDIR\n"
    "       tessel gen-art font --ttf FONT.ttf [--size N] OUTDIR\n"
    "       tessel gen-art sounds OUTDIR\n"
    "       tessel gen-art texts IN.json OUT.dat\n";

struct Rgba {
    float r, g, b, a;
};

Rgba mix(Rgba p, Rgba q, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t, p.a + (q.a - p.a) * t};
}

Rgba shade(Rgba c, float f) { return {c.r * f, c.g * f, c.b * f, c.a}; }

// A small fixed generator: the art must not change between builds.
struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed * 2654435761u + 1u) {}
    float next() {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 24);
    }
};

// Hash noise on integer lattice points, smoothed between them.
float lattice(int x, int y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

float smoothNoise(float x, float y, uint32_t seed) {
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    const float fx = x - float(ix), fy = y - float(iy);
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = lattice(ix, iy, seed), b = lattice(ix + 1, iy, seed);
    const float c = lattice(ix, iy + 1, seed), d = lattice(ix + 1, iy + 1, seed);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

struct Canvas {
    int width, height;
    std::vector<Rgba> px;
    Canvas(int w, int h) : width(w), height(h), px(size_t(w) * size_t(h), Rgba{0, 0, 0, 0}) {}

    Rgba& at(int x, int y) { return px[size_t(y) * size_t(width) + size_t(x)]; }
    void each(const std::function<Rgba(int, int, Rgba)>& f) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) at(x, y) = f(x, y, at(x, y));
    }
    // Source-over with a coverage factor.
    void blend(int x, int y, Rgba c, float cover = 1.0f) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        const float a = std::clamp(c.a * cover, 0.0f, 1.0f);
        Rgba& d = at(x, y);
        const float oa = a + d.a * (1 - a);
        if (oa <= 0) return;
        d = {(c.r * a + d.r * d.a * (1 - a)) / oa, (c.g * a + d.g * d.a * (1 - a)) / oa,
             (c.b * a + d.b * d.a * (1 - a)) / oa, oa};
    }
    // A disc with a soft one-texel rim.
    void disc(float cx, float cy, float r, Rgba c) {
        for (int y = int(cy - r - 1); y <= int(cy + r + 1); ++y)
            for (int x = int(cx - r - 1); x <= int(cx + r + 1); ++x) {
                const float d = std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy);
                blend(x, y, c, std::clamp(r - d + 0.5f, 0.0f, 1.0f));
            }
    }
    // A line of width w from (x0, y0) to (x1, y1).
    void line(float x0, float y0, float x1, float y1, float w, Rgba c) {
        const float len = std::max(1e-3f, std::hypot(x1 - x0, y1 - y0));
        for (int y = int(std::min(y0, y1) - w - 1); y <= int(std::max(y0, y1) + w + 1); ++y)
            for (int x = int(std::min(x0, x1) - w - 1); x <= int(std::max(x0, x1) + w + 1); ++x) {
                const float px0 = float(x) + 0.5f - x0, py0 = float(y) + 0.5f - y0;
                const float t = std::clamp((px0 * (x1 - x0) + py0 * (y1 - y0)) / (len * len), 0.0f, 1.0f);
                const float d = std::hypot(px0 - t * (x1 - x0), py0 - t * (y1 - y0));
                blend(x, y, c, std::clamp(w / 2 - d + 0.5f, 0.0f, 1.0f));
            }
    }
    void frame(int inset, Rgba c) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (x < inset || y < inset || x >= width - inset || y >= height - inset) blend(x, y, c);
    }

    std::string png() const {
        std::vector<uint8_t> bytes(px.size() * 4);
        for (size_t i = 0; i < px.size(); ++i) {
            const Rgba& c = px[i];
            bytes[i * 4 + 0] = uint8_t(std::lround(std::clamp(c.r, 0.0f, 1.0f) * 255));
            bytes[i * 4 + 1] = uint8_t(std::lround(std::clamp(c.g, 0.0f, 1.0f) * 255));
            bytes[i * 4 + 2] = uint8_t(std::lround(std::clamp(c.b, 0.0f, 1.0f) * 255));
            bytes[i * 4 + 3] = uint8_t(std::lround(std::clamp(c.a, 0.0f, 1.0f) * 255));
        }
        lang::Ptr<io::ByteArrayOutputStream> out(new io::ByteArrayOutputStream());
        img::ImageWriter::writePNG(*out, bytes.data(), width, height, img::SurfaceFormat::A8B8G8R8);
        return std::string(out->getBuffer()->begin(), out->getBuffer()->end());
    }
};

void writeFile(const fs::path& path, const std::string& bytes) {
    cli::writeFileAtomically(path.string(), bytes.data(), bytes.size());
}

// Cracks spreading from a few fixed points; more of them for heavier damage.
void cracks(Canvas& c, int damage, uint32_t seed, Rgba colour) {
    Noise n(seed);
    for (int k = 0; k < damage * 3; ++k) {
        float x = c.width * (0.2f + 0.6f * n.next()), y = c.height * (0.2f + 0.6f * n.next());
        float a = n.next() * 6.2832f;
        for (int s = 0; s < 5; ++s) {
            const float step = c.width * (0.08f + 0.08f * n.next());
            const float nx = x + std::cos(a) * step, ny = y + std::sin(a) * step;
            c.line(x, y, nx, ny, 1.6f, colour);
            x = nx;
            y = ny;
            a += (n.next() - 0.5f) * 1.6f;
        }
    }
}

Canvas wood(int damage) {
    Canvas c(64, 64);
    const Rgba light{0.80f, 0.58f, 0.32f, 1}, dark{0.55f, 0.36f, 0.17f, 1};
    c.each([&](int x, int y, Rgba) {
        const float grain = 0.5f + 0.5f * std::sin(float(y) * 0.7f + 3.0f * smoothNoise(x * 0.08f, y * 0.3f, 7));
        return mix(light, dark, grain * 0.7f + 0.15f * smoothNoise(x * 0.5f, y * 0.5f, 3));
    });
    c.frame(3, Rgba{0.40f, 0.25f, 0.10f, 1});
    cracks(c, damage, 11, Rgba{0.25f, 0.14f, 0.05f, 1});
    return c;
}

Canvas stone(int damage) {
    Canvas c(64, 64);
    const Rgba light{0.70f, 0.71f, 0.74f, 1}, dark{0.45f, 0.46f, 0.50f, 1};
    c.each([&](int x, int y, Rgba) {
        const float n = 0.6f * smoothNoise(x * 0.15f, y * 0.15f, 5) + 0.4f * smoothNoise(x * 0.6f, y * 0.6f, 9);
        return mix(light, dark, n);
    });
    c.frame(3, Rgba{0.30f, 0.31f, 0.35f, 1});
    cracks(c, damage, 23, Rgba{0.15f, 0.15f, 0.18f, 1});
    return c;
}

Canvas glass(int damage) {
    Canvas c(64, 64);
    c.each([&](int, int y, Rgba) { return mix(Rgba{0.70f, 0.90f, 1.0f, 0.55f}, Rgba{0.45f, 0.75f, 0.95f, 0.6f}, y / 64.0f); });
    c.line(10, 50, 50, 10, 5, Rgba{1, 1, 1, 0.45f});
    c.line(22, 56, 56, 22, 2, Rgba{1, 1, 1, 0.35f});
    c.frame(3, Rgba{0.85f, 0.97f, 1.0f, 0.95f});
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

Canvas sky() {
    Canvas c(64, 256);
    c.each([](int, int y, Rgba) { return mix(Rgba{0.32f, 0.58f, 0.90f, 1}, Rgba{0.80f, 0.92f, 1.0f, 1}, y / 255.0f); });
    return c;
}

// A ridge of hills: height from layered smooth noise, in one colour with a lighter crest.
Canvas hills(uint32_t seed, Rgba body, float roughness) {
    Canvas c(512, 128);
    for (int x = 0; x < c.width; ++x) {
        // Wraps at the edge so the layer tiles.
        const float u = float(x) / float(c.width) * 6.2832f;
        const float h = 50 + 25 * std::sin(u * 2 + float(seed)) + 15 * roughness * std::sin(u * 5 + float(seed) * 2) +
                        8 * std::sin(u * 11);
        for (int y = 0; y < c.height; ++y) {
            const float top = float(c.height) - h;
            if (float(y) >= top) c.at(x, y) = float(y) < top + 3 ? shade(body, 1.2f) : shade(body, 1.0f - 0.15f * (y - top) / h);
            else c.blend(x, y, body, std::clamp(float(y) - top + 1, 0.0f, 1.0f));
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

Canvas ground() {
    Canvas c(128, 64);
    c.each([](int x, int y, Rgba) {
        const float n = smoothNoise(x * 0.2f, y * 0.2f, 17);
        if (y < 10 + int(3 * std::sin(x * 0.2f))) return mix(Rgba{0.30f, 0.65f, 0.20f, 1}, Rgba{0.22f, 0.50f, 0.14f, 1}, n);
        return mix(Rgba{0.52f, 0.36f, 0.20f, 1}, Rgba{0.40f, 0.27f, 0.14f, 1}, n);
    });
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

Canvas star(bool full) {
    Canvas c(48, 48);
    const Rgba fill = full ? Rgba{1.0f, 0.82f, 0.15f, 1} : Rgba{0.25f, 0.25f, 0.30f, 0.8f};
    const Rgba rim = full ? Rgba{0.75f, 0.45f, 0.05f, 1} : Rgba{0.12f, 0.12f, 0.15f, 0.9f};
    // Inside test of a five-pointed star by its polygon, sampled 4 x 4 per texel.
    float vx[10], vy[10];
    for (int i = 0; i < 10; ++i) {
        const float a = -1.5708f + float(i) * 0.62832f, r = (i % 2) ? 9.5f : 22.0f;
        vx[i] = 24 + r * std::cos(a);
        vy[i] = 25 + r * std::sin(a);
    }
    auto inside = [&](float x, float y, float grow) {
        bool in = false;
        for (int i = 0, j = 9; i < 10; j = i++) {
            const float xi = 24 + (vx[i] - 24) * grow, yi = 25 + (vy[i] - 25) * grow;
            const float xj = 24 + (vx[j] - 24) * grow, yj = 25 + (vy[j] - 25) * grow;
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
        }
        return in;
    };
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            int outer = 0, inner = 0;
            for (int s = 0; s < 16; ++s) {
                const float sx = float(x) + (float(s % 4) + 0.5f) / 4, sy = float(y) + (float(s / 4) + 0.5f) / 4;
                outer += inside(sx, sy, 1.0f);
                inner += inside(sx, sy, 0.8f);
            }
            c.blend(x, y, rim, float(outer) / 16);
            c.blend(x, y, fill, float(inner) / 16);
        }
    return c;
}

Canvas dot() {
    Canvas c(8, 8);
    c.disc(4, 4, 3.5f, Rgba{1, 1, 1, 0.9f});
    return c;
}

Canvas panel() {
    Canvas c(64, 64);
    c.each([](int, int, Rgba) { return Rgba{0.08f, 0.10f, 0.16f, 0.78f}; });
    c.frame(2, Rgba{0.9f, 0.9f, 1.0f, 0.7f});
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

// The characters of the texts: printable ASCII and the letters of the second language.
std::vector<uint32_t> charset() {
    std::vector<uint32_t> codes;
    for (uint32_t c = 32; c < 127; ++c) codes.push_back(c);
    for (uint32_t c : {0xC4u, 0xD6u, 0xDCu, 0xDFu, 0xE4u, 0xF6u, 0xFCu}) codes.push_back(c);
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
    for (int d = 0; d < 3; ++d) {
        add("wood_" + std::to_string(d), wood(d));
        add("stone_" + std::to_string(d), stone(d));
        add("glass_" + std::to_string(d), glass(d));
    }
    add("projectile", projectile());
    add("sling", sling());
    add("bg_sky", sky());
    add("bg_hills_far", hills(3, Rgba{0.45f, 0.62f, 0.78f, 1}, 0.5f));
    add("bg_hills_near", hills(8, Rgba{0.33f, 0.58f, 0.30f, 1}, 1.0f));
    add("cloud", cloud());
    add("ground", ground());
    add("button", button(Rgba{0.20f, 0.60f, 0.25f, 1}));
    add("button_locked", button(Rgba{0.40f, 0.40f, 0.45f, 1}));
    add("star_full", star(true));
    add("star_empty", star(false));
    add("dot", dot());
    // The names the native trajectory drawing asks for.
    add("TRAIL_WHITE_1", dot());
    add("TRAIL_WHITE_2", dot());
    add("TRAIL_WHITE_3", dot());
    add("PROJECTILE_SPECIAL", cloud());
    add("panel", panel());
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

int genArt(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::fprintf(stderr, "%s", USAGE);
        return 2;
    }
    try {
        const Args a = parse(args, 1);
        if (args[0] == "sprites") return sprites(a);
        if (args[0] == "font") return font(a);
        if (args[0] == "sounds") return sounds(a);
        if (args[0] == "texts") return texts(a);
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

TESSEL_COMMAND("gen-art", "sprites|font|sounds|texts ...",
               "draw the game's sprites and font glyphs (PNG + sheet descriptions), synthesise its sounds (WAV), "
               "write its text groups",
               genArt);
