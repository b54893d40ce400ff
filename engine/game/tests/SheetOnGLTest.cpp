// A fixture sheet, a composite and a bitmap font drawn for real: llvmpipe
// through an offscreen GLES2 context and the renderer's GL images. Pixels
// are probed where the anchors put the sprites.
#include <gtest/gtest.h>

#include "engine/game/BitmapFont.h"
#include "engine/game/CompoSprite.h"
#include "engine/game/CompoSpriteSet.h"
#include "engine/game/SheetLoaderDAT.h"
#include "engine/game/SpriteSheet.h"
#include "engine/game/tests/AssetFixtures.h"
#include "engine/gr/tests/DrawTestSupport.h"
#include "engine/io/ByteArrayInputStream.h"

namespace game {
namespace {

using gr_test::rgb;
using testing::ZE3VWriter;

const uint32_t RED = 0xFFFF0000, GREEN = 0xFF00FF00, BLUE = 0xFF0000FF, YELLOW = 0xFFFFFF00;

class SheetOnGL : public gr_test::DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        // A 16 by 16 texture of four 8 by 8 quadrants.
        testing::writePng(bundle.file("quads.png"), 16, 16, [](int x, int y) {
            return y < 8 ? (x < 8 ? RED : GREEN) : (x < 8 ? BLUE : YELLOW);
        });
        ZE3VWriter w;
        w.sprt("quads.png", {{"red", 0, 0, 8, 8, 4, 4},
                             {"green", 8, 0, 8, 8, 4, 4},
                             {"blue", 0, 8, 8, 8, 0, 0},
                             {"yellow", 8, 8, 8, 8, 0, 8}});
        write("quads.dat", w.bytes());
        sheet = SheetLoaderDAT().loadSheet(context.get(), "quads.dat");
        context->clear(0xFF000000, true, false, false);
    }
    void TearDown() override {
        sheet = nullptr;
        DrawTest::TearDown();
    }
    lang::Ptr<SpriteSheet> sheet;
};

TEST_F(SheetOnGL, SpritesAndACompositeLandWhereTheirAnchorsSay) {
    sheet->findSprite("red")->draw(context.get(), 2, 2, Anchor{Anchor::TOP, Anchor::LEFT});         // 2..9
    sheet->findSprite("green")->draw(context.get(), 30, 20, Anchor{Anchor::BOTTOM, Anchor::RIGHT});  // 22..29, 12..19
    sheet->findSprite("blue")->draw(context.get(), 50, 6, Anchor{Anchor::VCENTER, Anchor::HCENTER}); // 46..53, 2..9
    sheet->findSprite("red")->drawScaled(context.get(), 44, 24, 16, 8, Anchor{Anchor::VPIVOT, Anchor::HPIVOT});

    // A composite: blue with its top-left corner at its position, yellow
    // whose pivot is its bottom-left corner next to it; the box is 16 by 8.
    const std::string compos = ZE3VWriter().comp({{"flag", {{"blue", 0, 0}, {"yellow", 8, 8}}}}).bytes();
    lang::Ptr<io::ByteArrayInputStream> in(new io::ByteArrayInputStream(compos.data(), int(compos.size())));
    SheetLoader::SheetMap sheets{{"quads", sheet}};
    lang::Ptr<CompoSpriteSet> set = SheetLoaderDAT().loadCompoSpriteSetFromStream(*in, sheets);
    CompoSprite* flag = set->getCompoSprites().at("flag").get();
    ASSERT_EQ(flag->getWidth(), 16);
    ASSERT_EQ(flag->getHeight(), 8);
    flag->draw(context.get(), 4, 40, Anchor{Anchor::TOP, Anchor::LEFT});        // 4..19, 40..47
    flag->draw(context.get(), 60, 60, Anchor{Anchor::BOTTOM, Anchor::RIGHT});   // 44..59, 52..59

    // The texture outlives the sheet's owner: the composite still draws it.
    sheet = nullptr;
    flag->draw(context.get(), 24, 32, Anchor{Anchor::VCENTER, Anchor::HCENTER});  // 16..31, 28..35
    context->flush();

    const testing_support::Picture shot = capture();
    struct Probe {
        int x, y;
        uint32_t abgr;
    } probes[] = {
        {5, 5, rgb(255, 0, 0)},    {1, 5, rgb(0, 0, 0)},      {10, 5, rgb(0, 0, 0)},
        {25, 15, rgb(0, 255, 0)},  {31, 15, rgb(0, 0, 0)},    {25, 21, rgb(0, 0, 0)},
        {49, 5, rgb(0, 0, 255)},   {45, 5, rgb(0, 0, 0)},
        {42, 22, rgb(255, 0, 0)},  {54, 26, rgb(255, 0, 0)},  {57, 22, rgb(0, 0, 0)},  // scaled: 40..55, 20..27
        {7, 43, rgb(0, 0, 255)},   {16, 43, rgb(255, 255, 0)}, {21, 43, rgb(0, 0, 0)},
        {48, 55, rgb(0, 0, 255)},  {56, 55, rgb(255, 255, 0)}, {48, 50, rgb(0, 0, 0)},
        {19, 31, rgb(0, 0, 255)},  {28, 31, rgb(255, 255, 0)}, {28, 37, rgb(0, 0, 0)},
    };
    for (const Probe& p : probes) EXPECT_EQ(shot.at(p.x, p.y), p.abgr) << "at " << p.x << "," << p.y;
}

TEST_F(SheetOnGL, ABitmapFontDrawsItsGlyphsOnTheBaseline) {
    // Glyphs "r" (the red quadrant) and "g" (the green one), baseline 8.
    write("font.dat", ZE3VWriter().font("quads.png", 0, 2, {{'r', 0, 0, 8, 8, 8}, {'g', 8, 0, 8, 8, 8}}).bytes());
    lang::Ptr<BitmapFont> font(new BitmapFont(context.get(), "font.dat"));
    font->drawString(context.get(), "rxg", 10, 30, Anchor{Anchor::BASELINE, Anchor::LEFT});  // r 10..17, g 20..27
    context->flush();
    const testing_support::Picture shot = capture();
    EXPECT_EQ(shot.at(13, 26), rgb(255, 0, 0));
    EXPECT_EQ(shot.at(18, 26), rgb(0, 0, 0));  // the tracking gap
    EXPECT_EQ(shot.at(23, 26), rgb(0, 255, 0));
    EXPECT_EQ(shot.at(23, 31), rgb(0, 0, 0));  // nothing below the baseline
}

}  // namespace
}  // namespace game
