#pragma once

#include <string>

namespace localcloud {

class LocalCloud;

// The cross-promotion shelf's catalog on a started cloud: the ads placement
// "MainMenuPromo" answers a game-rendered banner whose content is the
// catalog (`/content/shelf.json`), which names a sheet of the panel's parts,
// a sheet of eight games' icons and a font of digits, all drawn here and
// served by the content service at this cloud's address. Running it again
// changes nothing. The games' icons drawn by the art tool (`tessel gen-art
// shelf`: its description and picture, both given) replace the drawn-in
// ones.
struct ShelfIcons {
    std::string description;  // the sheet's JSON
    std::string png;
};
void putShelfCatalog(LocalCloud& cloud, const ShelfIcons* icons = nullptr);

// The catalog's text for a cloud at address (tests compare with it).
std::string shelfCatalog(const std::string& address);

}  // namespace localcloud
