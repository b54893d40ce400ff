// Any bytes as a delivered shelf catalog: the reader either gives a catalog
// whose numbers the shelf may divide and step by (grid counts in range,
// finite floats, positive times and height factor) or fails with a
// lang::Exception; every address it gives names a cache file without a
// folder in it.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cloud/shelf/CatalogReader.h"
#include "cloud/shelf/DiskCache.h"
#include "engine/io/URI.h"
#include "engine/lang/Exception.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void checkAddress(const std::string& address) {
    const std::string name = quilmshelf::DiskCache::fileNameFor(io::URI().resolve(io::URI(address)));
    check(name.size() >= 40 && name.size() <= 45);
    check(name.find('/') == std::string::npos && name.find('\0') == std::string::npos);
    check(name.find("..") == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    quilmshelf::CatalogReader::Catalog catalog;
    try {
        catalog = quilmshelf::CatalogReader::parse(text);
    } catch (const lang::Exception&) {
        return 0;
    }
    const quilmshelf::CommonConfig& c = catalog.config;
    check(c.iconsPerRow >= 1 && c.iconsPerRow <= quilmshelf::CatalogReader::MAX_GRID);
    check(c.iconsPerColumn >= 1 && c.iconsPerColumn <= quilmshelf::CatalogReader::MAX_GRID);
    check(std::isfinite(c.rowSpacing) && std::isfinite(c.pageDotSpacing) && std::isfinite(c.firstLastPageDrag));
    check(c.transitionExpandTime > 0 && std::isfinite(c.transitionExpandTime));
    check(c.transitionCollapseTime > 0 && std::isfinite(c.transitionCollapseTime));
    check(c.backgroundHeightFactor > 0 && std::isfinite(c.backgroundHeightFactor));
    check(c.backgroundTopBottomMarginRatio >= 0 && std::isfinite(c.backgroundTopBottomMarginRatio));
    check(c.pageSpringStrength >= 0 && std::isfinite(c.pageSpringStrength));
    if (catalog.items.empty()) check(catalog.sheets.empty() && catalog.fonts.empty());
    for (const auto& [desc, img] : catalog.sheets) {
        checkAddress(desc);
        checkAddress(img);
    }
    for (const auto& [name, files] : catalog.fonts) {
        checkAddress(files.first);
        checkAddress(files.second);
    }
    return 0;
}
