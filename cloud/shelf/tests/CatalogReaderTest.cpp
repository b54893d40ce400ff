/*
 * Checks that catalog text becomes the config, items, skipped products, sheet addresses and fonts
 * the shelf works from, and that colour text converts correctly. Most cases take the valid
 * document built by the shared fixture, change one part, dump it to text and parse that, so a
 * failure points at the changed part. A bad value in the common block or the assets fails the
 * whole parse with an exception, while a bad product is only set aside in the skipped list and the
 * rest of the catalog stays usable.
 */
#include "cloud/shelf/CatalogReader.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "cloud/shelf/tests/ShelfFixture.h"

namespace quilmshelf {
namespace {

// Turns a parse into a comparable string: the exception's message when it throws, or "" when the
// document was accepted. An exception with an empty message would therefore pass for acceptance.
std::string errorOf(const nlohmann::json& document) {
    try {
        CatalogReader::parse(document.dump());
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// Setting a key the block already holds replaces its value, so the document differs from a valid
// one in that key alone.
nlohmann::json withCommon(const std::string& key, const nlohmann::json& value) {
    nlohmann::json document = fixture::catalog("https://cdn.test/", 2);
    document["common"][key] = value;
    return document;
}

TEST(CatalogReader, ReadsEveryField) {
    const CatalogReader::Catalog c = CatalogReader::parse(fixture::catalog("https://cdn.test/", 3).dump());
    EXPECT_EQ(c.config.iconsPerRow, 2);
    EXPECT_EQ(c.config.iconsPerColumn, 1);
    EXPECT_FLOAT_EQ(c.config.transitionExpandTime, 0.25f);
    EXPECT_FLOAT_EQ(c.config.backgroundHeightFactor, 0.5f);
    EXPECT_EQ(c.config.background, "bg");
    EXPECT_EQ(c.config.overlayNotificationFont, "digits");
    EXPECT_FLOAT_EQ(c.config.firstLastPageDrag, 0.5f);
    // The fixture's text is "#00000080"; its last pair, 0x80 or 128, is the alpha.
    EXPECT_FLOAT_EQ(c.config.backgroundDimmingColor.a, 128.0f / 255);
    ASSERT_EQ(c.items.size(), 3u);
    EXPECT_EQ(c.items[2].name, "Game 2");
    EXPECT_EQ(c.items[2].iconNotInstalled, "icon2_missing");
    EXPECT_EQ(c.items[2].latestVersion, "v2");
    EXPECT_EQ(c.items[2].storeLinkId, "link2");
    EXPECT_EQ(c.items[2].installState, 0);
    ASSERT_EQ(c.sheets.size(), 2u);
    // Sheets keep the order of the "images" array, each a pair of description and image address,
    // so index 1 is the icon sheet.
    EXPECT_EQ(c.sheets[1].first, "https://cdn.test/icons.json");
    EXPECT_EQ(c.fonts.at("digits").second, "https://cdn.test/digits.png");
}

TEST(CatalogReader, EveryCommonKeyIsRequired) {
    // The keys come from the fixture's block, so a key added there is covered here without a new
    // case.
    const nlohmann::json common = fixture::common();
    for (const auto& [key, value] : common.items()) {
        nlohmann::json document = fixture::catalog("https://cdn.test/", 2);
        document["common"].erase(key);
        EXPECT_NE(errorOf(document), "") << key;
        // A value of the other kind is refused as well.
        EXPECT_NE(errorOf(withCommon(key, value.is_string() ? nlohmann::json(3) : nlohmann::json("3"))), "") << key;
    }
}

// 1e39 is a valid double but beyond the largest float, about 3.4e38, so it must be refused before
// narrowing. The grid sizes must lie in 1 to MAX_GRID; 4294967297.0 is 2^32 + 1, and its low 32
// bits give 1, which is in range.
TEST(CatalogReader, NumbersTheShelfDividesOrStepsByAreChecked) {
    struct Case {
        const char* key;
        nlohmann::json value;
        bool accepted;
    } cases[] = {
        {"iconsPerRow", 0, false},
        {"iconsPerRow", -1, false},
        {"iconsPerRow", 1, true},
        {"iconsPerRow", CatalogReader::MAX_GRID, true},
        {"iconsPerRow", CatalogReader::MAX_GRID + 1, false},
        {"iconsPerRow", 4294967297.0, true},  // the low 32 bits: 1
        {"iconsPerColumn", 0, false},
        {"iconsPerColumn", 2147483647, false},
        {"transitionExpandTime", 0, false},
        {"transitionCollapseTime", -0.5, false},
        {"transitionCollapseTime", 1e-3, true},
        {"backgroundHeightFactor", 0, false},
        {"backgroundHeightFactor", 1e39, false},  // no float holds it
        {"backgroundTopBottomMarginRatio", 0, true},
        {"backgroundTopBottomMarginRatio", -1, false},
        {"rowSpacing", -2, true},
        {"rowSpacing", 1e39, false},
        {"pageSpringStrength", -1, false},
        {"pageDotSpacing", -1e39, false},
        {"firstLastPageDrag", 1e39, false},
    };
    for (const Case& c : cases) {
        // The message must name the key, so a refusal for some other reason does not count as a
        // pass.
        const std::string error = errorOf(withCommon(c.key, c.value));
        if (c.accepted)
            EXPECT_EQ(error, "") << c.key << " " << c.value;
        else
            EXPECT_NE(error.find(std::string("Invalid \"") + c.key + "\" in the catalog"), std::string::npos)
                << c.key << " " << c.value << ": " << error;
    }
}

// Five entries go in, four products and a plain string. One comes out as an item and four as
// skipped, in document order, each listed with its name where that could be read.
TEST(CatalogReader, ProductsWithoutEveryKeyAreSkippedAndNamed) {
    nlohmann::json document = fixture::catalog("https://cdn.test/", 4);
    document["products"][1].erase("storeLinkId");
    document["products"][2].erase("name");
    document["products"][3]["latestVersion"] = 2;
    document["products"].push_back("not an object");
    const CatalogReader::Catalog c = CatalogReader::parse(document.dump());
    ASSERT_EQ(c.items.size(), 1u);
    EXPECT_EQ(c.items[0].name, "Game 0");
    ASSERT_EQ(c.skipped.size(), 4u);
    EXPECT_EQ(c.skipped[0].first, "Game 1");
    EXPECT_EQ(c.skipped[1].first, "");  // "name" itself failed
    EXPECT_EQ(c.skipped[2].first, "Game 3");
}

// With one usable product, missing assets are an error. Once the only product is incomplete, the
// same document without assets parses to an empty catalog.
TEST(CatalogReader, AssetsAreReadOnlyWithAProduct) {
    nlohmann::json document = fixture::catalog("https://cdn.test/", 1);
    document.erase("assets");
    EXPECT_NE(errorOf(document), "");
    document["products"] = nlohmann::json::array({{{"name", "half"}}});
    const CatalogReader::Catalog c = CatalogReader::parse(document.dump());
    EXPECT_TRUE(c.items.empty());
    EXPECT_TRUE(c.sheets.empty());

    // Each pass breaks one entry of a fresh catalog: a sheet's description, a sheet's image, then
    // a font's data. The pass number in the message tells which one was accepted.
    for (int n = 0; n < 3; ++n) {
        nlohmann::json broken = fixture::catalog("https://cdn.test/", 1);
        if (n == 0) broken["assets"]["images"][0].erase("desc");
        if (n == 1) broken["assets"]["images"][1].erase("img");
        if (n == 2) broken["assets"]["fonts"]["digits"].erase("dat");
        EXPECT_NE(errorOf(broken), "") << n;
    }
    EXPECT_NE(errorOf(nlohmann::json::array()), "");
    EXPECT_THROW(CatalogReader::parse("{\"common\": "), util::JSON::ParseError);
}

// The hex digits are read as one number and its lowest byte moves to the top: 0x11223344 becomes
// 0x44112233. Ten digits keep 0x22334455 and give 0x55223344. Text without the leading '#' gives
// opaque white, while '#' without hex digits gives 0.
TEST(CatalogReader, ColoursAreRgbaTextRotatedToArgb) {
    struct Case {
        const char* text;
        uint32_t argb;
    } cases[] = {
        {"#11223344", 0x44112233u},
        {"#FF000080", 0x80FF0000u},
        {"", 0xFFFFFFFFu},
        {"11223344", 0xFFFFFFFFu},
        {"#zz", 0x00000000u},
        {"#1122334455", 0x55223344u},  // only the low 32 bits count
    };
    for (const Case& c : cases) EXPECT_EQ(CatalogReader::parseColor(c.text).toARGB(), c.argb) << c.text;
}

}  // namespace
}  // namespace quilmshelf
