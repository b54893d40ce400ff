#pragma once

#include <string>
#include <vector>

#include "engine/game/TextRasteriser.h"

namespace game {

// The desktop's text engine: fonts found through fontconfig and drawn with
// SDL2_ttf (FreeType). A name is a font's PostScript name ("DejaVuSans-Bold"),
// its full name ("DejaVu Sans Bold") or a family ("DejaVu Sans", whose
// upright regular face is taken), matched exactly (case aside); a name
// fontconfig does not list is not available, so a missing font is never
// quietly replaced by another. Sizes are pixels (points at 72 dpi).
class TtfTextRasteriser : public TextRasteriser {
public:
    TtfTextRasteriser();
    ~TtfTextRasteriser() override;

    lang::Ptr<Face> open(const std::string& name, int size) override;
    // PostScript names, families in name order, each family's names sorted.
    std::vector<std::string> listFontNames() override;

    // The file and face index fontconfig gives for a name; false when none.
    static bool findFont(const std::string& name, std::string& file, int& index);
};

}  // namespace game
