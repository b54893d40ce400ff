/*
 * Turns the catalog's JSON into checked settings, items and asset addresses. The "common" block
 * comes first and any bad value in it throws, so no catalog results. Products are more forgiving:
 * an unreadable one is noted in skipped and the rest go on. The addresses under "assets" are read
 * last, and only when at least one product was kept.
 */
#include "cloud/shelf/CatalogReader.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "engine/lang/Exception.h"
#include "engine/lang/Format.h"

namespace quilmshelf {

namespace {

float finiteFloat(const util::JSON& common, const char* key) {
    const float value = common.getFloat(key);
    if (!std::isfinite(value))
        throw lang::Exception(lang::Format("Invalid \"{0}\" in the catalog: {1}", key, std::to_string(value)));
    return value;
}

// Relies on finiteFloat to refuse NaN first, since NaN is neither below nor equal to 0 and would
// pass both tests here.
float positiveFloat(const util::JSON& common, const char* key, bool zeroAllowed) {
    const float value = finiteFloat(common, key);
    if (value < 0 || (!zeroAllowed && value == 0))
        throw lang::Exception(lang::Format("Invalid \"{0}\" in the catalog: {1}", key, std::to_string(value)));
    return value;
}

// Both ends are allowed: 1 and 1024 pass, 0 and 1025 throw.
int32_t gridCount(const util::JSON& common, const char* key) {
    const int32_t value = common.getInt(key);
    if (value < 1 || value > CatalogReader::MAX_GRID)
        throw lang::Exception(lang::Format("Invalid \"{0}\" in the catalog: {1}", key, std::to_string(value)));
    return value;
}

// The first missing or invalid key ends the reading with its exception. Spacings and the page drag
// need only be finite, so they may be negative. Names are not checked against the assets.
CommonConfig readCommon(const util::JSON& common) {
    common.checkType(util::JSON::Object);
    CommonConfig c;
    c.iconsPerRow = gridCount(common, "iconsPerRow");
    c.rowSpacing = finiteFloat(common, "rowSpacing");
    c.iconsPerColumn = gridCount(common, "iconsPerColumn");
    c.transitionExpandTime = positiveFloat(common, "transitionExpandTime", false);
    c.transitionCollapseTime = positiveFloat(common, "transitionCollapseTime", false);
    c.backgroundDimmingColor = CatalogReader::parseColor(common.getString("backgroundDimmingColor"));
    c.backgroundHeightFactor = positiveFloat(common, "backgroundHeightFactor", false);
    c.backgroundTopBottomMarginRatio = positiveFloat(common, "backgroundTopBottomMarginRatio", true);
    c.background = common.getString("background");
    c.decorationBase = common.getString("decorationBase");
    c.handle = common.getString("handle");
    c.overlayNotificationBubble = common.getString("overlayNotificationBubble");
    c.overlayDownloadIcon = common.getString("overlayDownloadIcon");
    c.overlayUpdateIcon = common.getString("overlayUpdateIcon");
    c.overlayNotificationFont = common.getString("overlayNotificationFont");
    c.pageDot = common.getString("pageDot");
    c.pageDotSelected = common.getString("pageDotSelected");
    c.pageDotSpacing = finiteFloat(common, "pageDotSpacing");
    c.pageSpringStrength = positiveFloat(common, "pageSpringStrength", true);
    c.firstLastPageDrag = finiteFloat(common, "firstLastPageDrag");
    return c;
}

}  // namespace

gr::Color CatalogReader::parseColor(const std::string& text) {
    if (text.empty() || text[0] != '#') return gr::Color(1, 1, 1, 1);
    // One unsigned number; only its low 32 bits count.
    const uint32_t rgba = static_cast<uint32_t>(std::strtoull(text.c_str() + 1, nullptr, 16));
    // Moves alpha from the lowest byte to the highest: #112233FF is read as 0x112233FF and becomes
    // 0xFF112233. Reading stops at the first character that is no hex digit, and missing digits
    // are not filled in, so #FF gives 0xFF000000.
    return gr::Color((rgba >> 8) | (rgba << 24));
}

CatalogReader::Catalog CatalogReader::read(const util::JSON& document) {
    Catalog catalog;
    catalog.config = readCommon(document.get("common"));

    for (const util::JSON& product : document.getArray("products")) {
        // Declared outside the try so that the handler can still use the name. The name is read
        // first; if it is what failed, the entry in skipped has an empty one.
        Item item;
        try {
            product.checkType(util::JSON::Object);
            item.name = product.getString("name");
            item.icon = product.getString("icon");
            item.iconUpdate = product.getString("iconUpdate");
            item.iconNotInstalled = product.getString("iconNotInstalled");
            item.launchId = product.getString("launchId");
            item.latestVersion = product.getString("latestVersion");
            item.storeId = product.getString("storeId");
            item.storeLinkId = product.getString("storeLinkId");
        } catch (const std::exception& e) {
            catalog.skipped.emplace_back(item.name, e.what());
            continue;
        }
        catalog.items.push_back(std::move(item));
    }
    // With nothing to draw, "assets" is not looked at, so a catalog without that block still
    // returns normally, with its config and skipped list.
    if (catalog.items.empty()) return catalog;

    const util::JSON& assets = document.get("assets");
    // Unlike a product, a sheet or font that lacks an address is not skipped: the exception leaves
    // read and the whole catalog is lost.
    for (const util::JSON& image : assets.getArray("images"))
        catalog.sheets.emplace_back(image.getString("desc"), image.getString("img"));
    for (const auto& [name, font] : assets.getObject("fonts"))
        catalog.fonts[name] = {font.getString("dat"), font.getString("img")};
    return catalog;
}

CatalogReader::Catalog CatalogReader::parse(const std::string& text) {
    util::JSON document;
    document.parse(text);
    return read(document);
}

}  // namespace quilmshelf
