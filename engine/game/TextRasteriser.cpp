/*
 * Keeps the process's one rasteriser in a function-local static, which get fills when it finds it
 * empty, on first use or after a null was set.
 */
#include "engine/game/TextRasteriser.h"

#include "engine/game/linux/TtfTextRasteriser.h"

namespace game {

namespace {
lang::Ptr<TextRasteriser>& current() {
    static lang::Ptr<TextRasteriser> rasteriser;
    return rasteriser;
}
}  // namespace

TextRasteriser::Face::~Face() = default;
TextRasteriser::~TextRasteriser() = default;

TextRasteriser& TextRasteriser::get() {
    lang::Ptr<TextRasteriser>& r = current();
    if (!r) r = new TtfTextRasteriser();
    return *r;
}

void TextRasteriser::set(lang::Ptr<TextRasteriser> rasteriser) {
    // References handed out by get earlier do not follow the replacement.
    current() = std::move(rasteriser);
}

}  // namespace game
