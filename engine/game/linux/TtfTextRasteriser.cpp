#include "engine/game/linux/TtfTextRasteriser.h"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#include "engine/lang/Exception.h"
#include "engine/lang/Format.h"
#include "engine/lang/UTF.h"

namespace game {

namespace {

bool validUTF8(const std::string& text) {
    // The converters skip what they cannot decode, so a round trip that
    // changes the text had something undecodable in it.
    return lang::toUTF8(lang::toUTF32(text)) == text && text.find('\0') == std::string::npos;
}

uint8_t channel(uint32_t argb, int shift) {
    return static_cast<uint8_t>((argb >> shift) & 0xFF);
}

// Lays the coverage of a surface (its alpha; the text was drawn white) in
// colour over pixels, from (left, top), premultiplied.
void composite(SDL_Surface* surface, int left, int top, uint32_t colour, int width, int height, uint32_t* pixels) {
    SDL_Surface* s = surface;
    SDL_Surface* converted = nullptr;
    if (s->format->format != SDL_PIXELFORMAT_ARGB8888) {
        converted = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
        if (!converted) return;
        s = converted;
    }
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    const uint32_t a = channel(colour, 24), r = channel(colour, 16), g = channel(colour, 8), b = channel(colour, 0);
    for (int y = 0; y < s->h; ++y) {
        const int ty = top + y;
        if (ty < 0 || ty >= height) continue;
        const uint32_t* row =
            reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch);
        for (int x = 0; x < s->w; ++x) {
            const int tx = left + x;
            if (tx < 0 || tx >= width) continue;
            const uint32_t coverage = row[x] >> 24;
            if (coverage == 0) continue;
            const uint32_t sa = a * coverage / 255;
            const uint32_t sr = r * sa / 255, sg = g * sa / 255, sb = b * sa / 255;
            uint32_t& d = pixels[static_cast<size_t>(ty) * width + tx];
            const uint32_t keep = 255 - sa;
            const uint32_t dr = d & 0xFF, dg = (d >> 8) & 0xFF, db = (d >> 16) & 0xFF, da = d >> 24;
            d = (sr + dr * keep / 255) | ((sg + dg * keep / 255) << 8) | ((sb + db * keep / 255) << 16) |
                ((sa + da * keep / 255) << 24);
        }
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    if (converted) SDL_FreeSurface(converted);
}

class TtfFace : public TextRasteriser::Face {
public:
    explicit TtfFace(TTF_Font* font) : m_font(font) {}
    ~TtfFace() override { TTF_CloseFont(m_font); }

    float getAscender() override { return static_cast<float>(TTF_FontAscent(m_font)); }
    float getDescender() override { return static_cast<float>(-TTF_FontDescent(m_font)); }
    // The distance from one baseline to the next.
    float getLeading() override { return static_cast<float>(TTF_FontLineSkip(m_font)); }

    bool measure(const std::string& utf8, float& width, float& height) override {
        width = height = 0;
        if (utf8.empty() || !validUTF8(utf8)) return false;
        int w = 0, h = 0;
        if (TTF_SizeUTF8(m_font, utf8.c_str(), &w, &h) != 0) return false;
        width = static_cast<float>(w);
        height = static_cast<float>(h);
        return true;
    }

    void render(const std::string& utf8, int width, int height, uint32_t colour, int strokeWidth,
                uint32_t strokeColour, uint32_t* pixels) override {
        if (utf8.empty() || width <= 0 || height <= 0 || !validUTF8(utf8)) return;
        const SDL_Color white = {255, 255, 255, 255};
        const int stroke = std::max(strokeWidth, 0);
        if (stroke >= 1) {
            TTF_SetFontOutline(m_font, stroke);
            SDL_Surface* outline = TTF_RenderUTF8_Blended(m_font, utf8.c_str(), white);
            TTF_SetFontOutline(m_font, 0);
            if (outline) {
                composite(outline, 0, 0, strokeColour, width, height, pixels);
                SDL_FreeSurface(outline);
            }
        }
        SDL_Surface* fill = TTF_RenderUTF8_Blended(m_font, utf8.c_str(), white);
        if (fill) {
            composite(fill, stroke, stroke, colour, width, height, pixels);
            SDL_FreeSurface(fill);
        }
    }

private:
    TTF_Font* m_font;
};

std::string stringOf(FcPattern* p, const char* object) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(p, object, 0, &value) != FcResultMatch || !value) return std::string();
    return reinterpret_cast<const char*>(value);
}

int intOf(FcPattern* p, const char* object, int fallback) {
    int value = fallback;
    if (FcPatternGetInteger(p, object, 0, &value) != FcResultMatch) return fallback;
    return value;
}

// fontconfig started once for the process and finished at its exit. Only
// its configuration and lists are used, and every pattern, object set and
// font set is destroyed before the call that made it returns, so nothing of
// ours is left for FcFini to pull away; without FcFini, what its start-up
// allocates is reported as leaked.
void useFontconfig() {
    static const struct Session {
        Session() { FcInit(); }
        ~Session() { FcFini(); }
    } session;
}

}  // namespace

TtfTextRasteriser::TtfTextRasteriser() {
    if (TTF_Init() != 0) throw lang::Exception(lang::Format("Text engine failed to start: {0}", TTF_GetError()));
    useFontconfig();
}

// The library stays up for the process: fonts made through this rasteriser
// may be closed after it is gone (at exit, in any order).
TtfTextRasteriser::~TtfTextRasteriser() = default;

bool TtfTextRasteriser::findFont(const std::string& name, std::string& file, int& index) {
    if (name.empty() || name.find('\0') != std::string::npos) return false;
    useFontconfig();
    const char* objects[] = {FC_POSTSCRIPT_NAME, FC_FULLNAME, FC_FAMILY};
    for (const char* object : objects) {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, object, reinterpret_cast<const FcChar8*>(name.c_str()));
        FcObjectSet* set = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH, nullptr);
        FcFontSet* fonts = FcFontList(nullptr, pattern, set);
        FcObjectSetDestroy(set);
        FcPatternDestroy(pattern);
        if (!fonts) continue;
        // Of a family, the face nearest to upright, regular and normal width;
        // ties go to the file name, so the choice never depends on the cache.
        int best = -1;
        long bestScore = 0;
        std::string bestFile;
        for (int i = 0; i < fonts->nfont; ++i) {
            FcPattern* f = fonts->fonts[i];
            const std::string path = stringOf(f, FC_FILE);
            if (path.empty()) continue;
            const long score = std::labs(intOf(f, FC_WEIGHT, FC_WEIGHT_REGULAR) - FC_WEIGHT_REGULAR) * 1000 +
                               std::labs(intOf(f, FC_SLANT, FC_SLANT_ROMAN)) * 10 +
                               std::labs(intOf(f, FC_WIDTH, FC_WIDTH_NORMAL) - FC_WIDTH_NORMAL);
            if (best < 0 || score < bestScore || (score == bestScore && path < bestFile)) {
                best = i;
                bestScore = score;
                bestFile = path;
            }
        }
        if (best >= 0) {
            file = bestFile;
            index = intOf(fonts->fonts[best], FC_INDEX, 0);
        }
        FcFontSetDestroy(fonts);
        if (best >= 0) return true;
    }
    return false;
}

lang::Ptr<TextRasteriser::Face> TtfTextRasteriser::open(const std::string& name, int size) {
    if (size <= 0) return nullptr;
    std::string file;
    int index = 0;
    if (!findFont(name, file, index)) return nullptr;
    TTF_Font* font = TTF_OpenFontIndex(file.c_str(), size, index);
    if (!font) return nullptr;
    return new TtfFace(font);
}

std::vector<std::string> TtfTextRasteriser::listFontNames() {
    useFontconfig();
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* set = FcObjectSetBuild(FC_FAMILY, FC_POSTSCRIPT_NAME, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, set);
    FcObjectSetDestroy(set);
    FcPatternDestroy(pattern);
    std::map<std::string, std::set<std::string>> families;
    if (fonts) {
        for (int i = 0; i < fonts->nfont; ++i) {
            const std::string family = stringOf(fonts->fonts[i], FC_FAMILY);
            const std::string name = stringOf(fonts->fonts[i], FC_POSTSCRIPT_NAME);
            if (!family.empty() && !name.empty()) families[family].insert(name);
        }
        FcFontSetDestroy(fonts);
    }
    std::vector<std::string> names;
    for (const auto& family : families) names.insert(names.end(), family.second.begin(), family.second.end());
    return names;
}

}  // namespace game
