/*
 * Checks how sprites cut from a sheet get their texture coordinates, where anchors put the
 * rectangle they draw, and which references keep a sprite, its sheet and its texture alive. A
 * sprite is made by the sheet's addSprite, which keeps it and hands back a raw pointer. Drawing
 * goes to the fixture's recording context, and the tests read the recorded "draw" entries back
 * instead of pixels. The lifetime tests drop the owners in a chosen order and look on through weak
 * pointers, so the order of their lines is what they test.
 */
#include <gtest/gtest.h>

#include "engine/game/Anchor.h"
#include "engine/game/Sprite.h"
#include "engine/game/SpriteSheet.h"
#include "engine/game/tests/AssetFixtures.h"
#include "engine/game/tests/SceneRecording.h"
#include "engine/gr/Image.h"
#include "engine/io/ByteArrayInputStream.h"
#include "engine/lang/Exception.h"
#include "engine/lang/WeakPtr.h"

namespace game {
namespace {

using testing::AssetTest;

class Sprites : public AssetTest {
protected:
    // The label comes back as the subject of a recorded "draw", so a test can tell which texture
    // was drawn.
    lang::Ptr<SpriteSheet> sheetOf(int width, int height, const std::string& label = "sheet") {
        return new SpriteSheet(testing::labelledImage(*context, label, width, height));
    }
    // The values of the last recorded "draw": x, y, width, height.
    std::vector<float> lastDraw() const {
        // Searching from the end passes over the draws of earlier cases, which stay in the same
        // context.
        for (auto it = context->records().rbegin(); it != context->records().rend(); ++it)
            if (it->op == "draw") return std::vector<float>(it->values.begin(), it->values.begin() + 4);
        // With nothing drawn the result is empty and cannot equal four expected values, so the
        // comparison fails cleanly.
        return {};
    }
};

TEST_F(Sprites, TextureCoordinatesFollowTheOrientation) {
    // Width and height differ so that dividing by the wrong one shows: u is 10/100 and
    // (10+20)/100, v is 5/50 and (5+10)/50.
    lang::Ptr<SpriteSheet> sheet = sheetOf(100, 50);
    // A 20 by 10 region at (10, 5): uL 0.1, uR 0.3, vT 0.1, vB 0.3 (rotated:
    // 10 texels wide and 20 tall, so uR 0.2 and vB 0.5).
    struct Case {
        int orientation;
        // Corner i reads uv[2i] and uv[2i+1]. Orientation 1 starts with (uR, vT), a quarter turn;
        // 2 swaps left and right, 3 swaps top and bottom.
        float uv[8];  // top-left, top-right, bottom-left, bottom-right
    } cases[] = {
        {0, {0.1f, 0.1f, 0.3f, 0.1f, 0.1f, 0.3f, 0.3f, 0.3f}},
        {1, {0.2f, 0.1f, 0.2f, 0.5f, 0.1f, 0.1f, 0.1f, 0.5f}},
        {2, {0.3f, 0.1f, 0.1f, 0.1f, 0.3f, 0.3f, 0.1f, 0.3f}},
        {3, {0.1f, 0.3f, 0.3f, 0.3f, 0.1f, 0.1f, 0.3f, 0.1f}},
        {7, {0.1f, 0.1f, 0.3f, 0.1f, 0.1f, 0.3f, 0.3f, 0.3f}},  // unknown: upright
    };
    for (const Case& c : cases) {
        // Each round adds "s" again and so replaces the sprite of the round before; s is good for
        // its own round only.
        Sprite* s = sheet->addSprite("s", 10, 5, 20, 10, 0, 0, c.orientation);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(s->getTexCoords()[i].x, c.uv[2 * i]) << "orientation " << c.orientation << " corner " << i;
            EXPECT_FLOAT_EQ(s->getTexCoords()[i].y, c.uv[2 * i + 1]) << "orientation " << c.orientation << " corner " << i;
        }
    }
    // The rotated 10 by 20 case at (0, 0) of a 100 by 100 texture.
    lang::Ptr<SpriteSheet> square = sheetOf(100, 100);
    Sprite* r = square->addSprite("r", 0, 0, 10, 20, 0, 0, 1);
    // Rotated, the 10 by 20 sprite covers 20 by 10 texels: uR is 20/100 and vB is 10/100.
    EXPECT_FLOAT_EQ(r->getTexCoords()[0].x, 0.2f);
    EXPECT_FLOAT_EQ(r->getTexCoords()[1].y, 0.1f);
}

TEST_F(Sprites, AnchorsMoveTheDrawnCornerByTheNaturalSize) {
    lang::Ptr<SpriteSheet> sheet = sheetOf(64, 64);
    // The pivot (3, 4) is off centre and the height is odd, so pivot, centre and rounding give
    // different corners: 100 - 3 = 97, 200 - 4 = 196, 200 - 2 = 198.
    Sprite* s = sheet->addSprite("s", 0, 0, 10, 5, 3, 4);
    struct Case {
        const char* vertical;
        const char* horizontal;
        float x, y;
    } cases[] = {
        {"TOP", "LEFT", 100, 200},     {"VCENTER", "HCENTER", 95, 198},  // 5 >> 1 = 2, not 2.5
        {"BOTTOM", "RIGHT", 90, 195},  {"BASELINE", "HPIVOT", 97, 196},
        {"VPIVOT", "HPIVOT", 97, 196},
    };
    for (const Case& c : cases) {
        Anchor a;
        parseAnchor(a, c.vertical);
        parseAnchor(a, c.horizontal);
        s->draw(context.get(), 100, 200, a);
        EXPECT_EQ(lastDraw(), (std::vector<float>{c.x, c.y, 10, 5})) << c.vertical << " " << c.horizontal;
    }
    // Twice the size, anchored RIGHT: still moved by the natural width.
    s->drawScaled(context.get(), 100, 200, 20, 10, Anchor{Anchor::TOP, Anchor::RIGHT});
    // The corner is 100 - 10 = 90; moving by the drawn width would give 80.
    EXPECT_EQ(lastDraw(), (std::vector<float>{90, 200, 20, 10}));
}

TEST_F(Sprites, AnchorWords) {
    Anchor a{Anchor::BOTTOM, Anchor::RIGHT};
    // A word sets one axis and leaves the other: BOTTOM stays until "VPIVOT" replaces it.
    parseAnchor(a, "LEFT");
    parseAnchor(a, "VPIVOT");
    EXPECT_EQ(a, (Anchor{Anchor::VPIVOT, Anchor::LEFT}));
    parseAnchor(a, "TOP");
    parseAnchor(a, "TOP");
    // An empty word is accepted and changes neither axis.
    parseAnchor(a, "");
    EXPECT_EQ(a, (Anchor{Anchor::TOP, Anchor::LEFT}));
    // Words are matched with their case. A refused word throws before it touches the anchor, as
    // the next check shows.
    EXPECT_EQ(testing::thrown([&] { parseAnchor(a, "hcenter"); }), "Invalid anchor: hcenter");
    EXPECT_EQ(a, (Anchor{Anchor::TOP, Anchor::LEFT}));
}

TEST_F(Sprites, ASecondSpriteOfANameReplacesTheFirst) {
    lang::Ptr<SpriteSheet> sheet = sheetOf(64, 64);
    lang::WeakPtr<Sprite> first(sheet->addSprite("a", 0, 0, 1, 1, 0, 0));
    Sprite* second = sheet->addSprite("a", 0, 0, 2, 2, 0, 0);
    EXPECT_FALSE(first.alive());  // nobody else held it: released
    EXPECT_EQ(sheet->findSprite("a"), second);
    // Names are matched with their case too, and a miss answers null instead of throwing.
    EXPECT_EQ(sheet->findSprite("A"), nullptr);
    EXPECT_EQ(sheet->getSprites().size(), 1u);
}

TEST_F(Sprites, AHeldSpriteKeepsItsSheetAndTextureAlive) {
    lang::Ptr<SpriteSheet> sheet = sheetOf(64, 64, "kept");
    // A weak pointer adds no count, so it tells when the sheet really goes.
    lang::WeakPtr<SpriteSheet> watch(sheet.get());
    // A typed sprite pointer counts the sheet along with the sprite; that is what holds the sheet
    // once its owner lets go.
    lang::Ptr<Sprite> held(sheet->addSprite("a", 0, 0, 8, 8, 0, 0));
    lang::Ptr<Sprite> replaced(sheet->addSprite("b", 0, 0, 8, 8, 0, 0));
    sheet->addSprite("b", 0, 0, 4, 4, 0, 0);  // replaced is no longer the sheet's
    sheet = nullptr;                          // the owner lets go
    ASSERT_TRUE(watch.alive());
    EXPECT_EQ(held->getSheet(), watch.get());
    held->draw(context.get(), 0, 0, Anchor{Anchor::TOP, Anchor::LEFT});
    EXPECT_EQ(context->subjects("draw"), std::vector<std::string>{"kept"});
    held = nullptr;
    EXPECT_TRUE(watch.alive());  // the replaced sprite still holds it
    replaced = nullptr;
    EXPECT_FALSE(watch.alive());
}

TEST_F(Sprites, ObjectLevelHoldersAndWeakReferencesStayConsistent) {
    lang::Ptr<SpriteSheet> sheet = sheetOf(64, 64);
    lang::WeakPtr<SpriteSheet> watch(sheet.get());
    Sprite* raw = sheet->addSprite("a", 0, 0, 8, 8, 0, 0);
    lang::WeakPtr<Sprite> weak(raw);
    // Held as a plain Object, the sprite does not pass the count on to its sheet.
    lang::Ptr<lang::Object> plain(raw);  // counts the sprite only
    {
        // From the next line on this pointer alone keeps the sheet; the end of the block releases
        // it.
        lang::Ptr<Sprite> locked = weak.lock();  // counts the sheet too
        sheet = nullptr;
        EXPECT_TRUE(watch.alive());
    }
    EXPECT_FALSE(watch.alive());
    ASSERT_TRUE(weak.alive());  // the plain holder keeps the sprite
    // A sheet that goes clears the back pointer of a sprite that outlives it, so the raw draw
    // below has null to test and no dangling sheet.
    EXPECT_EQ(raw->getSheet(), nullptr);
    raw->draw(context.get(), 0, 0, Anchor{});  // draws nothing, crashes nothing
    EXPECT_TRUE(context->subjects("draw").empty());
    lang::Ptr<Sprite> again(raw);  // a sheetless sprite counts itself only
    again = nullptr;
    plain = nullptr;
    EXPECT_FALSE(weak.alive());
}

TEST_F(Sprites, ReleasingAndReloadingTheImage) {
    png("sheet.png", 32, 16);
    lang::Ptr<SpriteSheet> sheet(new SpriteSheet());
    sheet->loadImage(context.get(), "sheet.png");
    ASSERT_NE(sheet->getImage(), nullptr);
    EXPECT_EQ(sheet->getImage()->getWidth(), 32);
    Sprite* s = sheet->addSprite("s", 16, 8, 16, 8, 0, 0);
    // The left edge is 16/32 = 0.5, worked out when the sprite was added.
    EXPECT_FLOAT_EQ(s->getTexCoords()[0].x, 0.5f);
    // Releasing drops the image but not the sprites: pointers to them stay good, and drawing them
    // records nothing.
    sheet->releaseImage();
    EXPECT_EQ(sheet->getImage(), nullptr);
    EXPECT_EQ(sheet->findSprite("s"), s);
    s->draw(context.get(), 0, 0, Anchor{});
    EXPECT_TRUE(context->subjects("draw").empty());
    // A failing load keeps what the sheet had; a good one from a stream is
    // named after the stream.
    EXPECT_NE(testing::thrown([&] { sheet->loadImage(context.get(), "missing.png"); }), "");
    // The sheet had no image before the failed load, and it still has none.
    EXPECT_EQ(sheet->getImage(), nullptr);
    EXPECT_EQ(testing::thrown([&] { sheet->loadImage(nullptr, "sheet.png"); }),
              "No graphics context to load the image " + dir.file("sheet.png"));
    const std::string bytes = testing_support::readFile(dir.file("sheet.png"));
    lang::Ptr<io::ByteArrayInputStream> in(new io::ByteArrayInputStream(bytes.data(), int(bytes.size())));
    sheet->loadImage(context.get(), *in);
    EXPECT_EQ(sheet->getImage()->getTexture()->getName(), "ByteArrayInputStream");
    EXPECT_FLOAT_EQ(s->getTexCoords()[0].x, 0.5f);  // not recomputed
}

}  // namespace
}  // namespace game
