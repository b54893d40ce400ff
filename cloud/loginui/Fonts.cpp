/*
 * Answers questions about text size and font metrics from faces that the text engine opens. Each
 * font and size pair is opened once and held until clear().
 */
#include "cloud/loginui/Fonts.h"

#include <map>
#include <utility>

#include "engine/game/TextRasteriser.h"

namespace qcs::ui {
namespace {

using Key = std::pair<std::string, int>;

std::map<Key, lang::Ptr<game::TextRasteriser::Face>>& faces() {
    static std::map<Key, lang::Ptr<game::TextRasteriser::Face>> held;
    return held;
}

game::TextRasteriser::Face* face(const std::string& font, int size) {
    // Sizes outside 1 to 4096 never reach the engine or the cache.
    if (size < 1 || size > 4096) return nullptr;
    auto& held = faces();
    auto it = held.find({font, size});
    // The result is stored even when it is null, so a font that could not be opened is not tried
    // again before clear().
    if (it == held.end()) it = held.emplace(Key{font, size}, game::TextRasteriser::get().open(font, size)).first;
    return it->second.get();
}

}  // namespace

Size Fonts::measure(const std::string& font, int size, const std::string& utf8) {
    game::TextRasteriser::Face* f = face(font, size);
    float width = 0, height = 0;
    if (!f || utf8.empty() || !f->measure(utf8, width, height)) return {};
    return {width, height};
}

Fonts::Metrics Fonts::metrics(const std::string& font, int size) {
    game::TextRasteriser::Face* f = face(font, size);
    if (!f) return {};
    return {f->getAscender(), f->getDescender(), f->getLeading()};
}

bool Fonts::available(const std::string& font, int size) { return face(font, size) != nullptr; }

void Fonts::clear() { faces().clear(); }

}  // namespace qcs::ui
