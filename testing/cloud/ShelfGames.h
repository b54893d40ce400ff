#pragma once

#include <cstdint>

namespace localcloud {

// The maker's other games that the local cloud's shelf promotes: the
// catalog's products and the icons `tessel gen-art shelf` draws for them.
struct ShelfGame {
    const char* id;     // the icon's sprite, its launch scheme
    const char* name;   // shown on its icon
    uint32_t colour;    // 0xRRGGBB, the icon's ground
    int shape;          // 0 circle, 1 diamond, 2 bars, 3 ring (the drawn-in icons)
};

inline constexpr ShelfGame kShelfGames[] = {
    {"brickfall", "Brickfall", 0xE0503C, 0}, {"glidewing", "Glidewing", 0x3C8CE0, 1},
    {"moletrack", "Mole Track", 0x8C5A32, 2}, {"orbitals", "Orbitals", 0x7850C8, 3},
    {"pondhop", "Pond Hop", 0x3CB45A, 1},     {"sandcastle", "Sandcastle", 0xE0B43C, 0},
    {"tidepool", "Tide Pool", 0x28A0A0, 3},   {"zigzag", "Zig Zag", 0xD25096, 2},
};

// The icons' side in sprite units.
inline constexpr int kShelfIcon = 56;

}  // namespace localcloud
