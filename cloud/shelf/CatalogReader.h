#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cloud/shelf/CommonConfig.h"
#include "cloud/shelf/Item.h"
#include "engine/gr/Color.h"
#include "engine/util/JSON.h"

namespace quilmshelf {

// Reads the shelf's catalog: the "common" block, the "products" and the
// addresses of the sprite sheets and fonts under "assets". The catalog comes
// from a server, so every number the shelf divides by or steps with is
// checked here, before the catalog is kept: counts of icons per row and per
// column from 1 to MAX_GRID, finite floats, transition times and the height
// factor above 0, the margin ratio not below 0.
class CatalogReader {
public:
    static constexpr int MAX_GRID = 1024;

    struct Catalog {
        CommonConfig config;
        std::vector<Item> items;
        // (description address, image address) per sheet, in catalog order.
        std::vector<std::pair<std::string, std::string>> sheets;
        // font name -> (data address, image address), in name order.
        std::map<std::string, std::pair<std::string, std::string>> fonts;
        // Products that could not be read: (name read so far, reason).
        std::vector<std::pair<std::string, std::string>> skipped;
    };

    // Throws lang::Exception (util::JSON's own for a missing key or a value
    // of another type) for a bad "common" block, a missing "products" array
    // and, when a product was read, a bad "assets" block. Products that lack
    // a key are skipped and listed; with none read the addresses stay empty.
    static Catalog read(const util::JSON& document);
    // The same from text (a util::JSON::ParseError for text that is no JSON).
    static Catalog parse(const std::string& text);

    // "#RRGGBBAA" as a colour; an empty text or one without the "#" is
    // opaque white.
    static gr::Color parseColor(const std::string& text);
};

}  // namespace quilmshelf
