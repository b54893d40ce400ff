#pragma once

#include <string>
#include <vector>

namespace genart {

// `tessel gen-art shelf --ttf FONT.ttf OUTDIR`: the local cloud's shelf
// icons, one for each of its promoted games (testing/cloud/ShelfGames.h)
// with its emblem and its name, in the looks its catalog names (ID,
// ID_update, ID_missing), as OUTDIR/shelf_icons.png and the sheet's
// description OUTDIR/shelf_icons.json. Throws std::invalid_argument for bad
// arguments and std::runtime_error when the font or OUTDIR fails.
int shelfArt(const std::string& ttf, const std::vector<std::string>& rest);

}  // namespace genart
