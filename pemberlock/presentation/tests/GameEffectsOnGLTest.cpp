// The game's effects, spotlight and masked images on a real GL context
// (Mesa llvmpipe, offscreen), with pixels read back.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "engine/game/SpriteSheet.h"
#include "engine/gr/tests/DrawTestSupport.h"
#include "pemberlock/presentation/DrawUtils.h"
#include "pemberlock/presentation/GameEffects.h"
#include "pemberlock/presentation/MaskedImage.h"
#include "pemberlock/presentation/Spotlight.h"

namespace {

using gr_test::rgb;
using img::SurfaceFormat;

uint32_t red(uint32_t abgr) {
    // In 0xAABBGGRR the red channel is the lowest byte.
    return abgr & 0xFF;
}
uint32_t brightness(uint32_t abgr) {
    // The sum runs from 0 to 765 and leaves alpha out. Shifts bind tighter than &, so each channel
    // is moved down before it is masked.
    return (abgr & 0xFF) + (abgr >> 8 & 0xFF) + (abgr >> 16 & 0xFF);
}

// The game's effect folder copied into the test's bundle as the build
// copies it into the game's.
class GameEffectsOnGL : public gr_test::DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        const std::string source = testing_support::sourcePath("pemberlock/presentation/effects");
        // mkdir creates one level at a time, so shaders has to come before shaders/gles2.
        mkdir(bundle.file("shaders").c_str(), 0700);
        mkdir(bundle.file("shaders/gles2").c_str(), 0700);
        DIR* dir = opendir(source.c_str());
        // The assertion leaves SetUp here, before readdir could be given a null directory.
        ASSERT_NE(dir, nullptr) << source;
        while (dirent* e = readdir(dir)) {
            // Copies the name, since the entry readdir returns may be overwritten by the next
            // call.
            const std::string name = e->d_name;
            // Leaves out ".", "..", hidden files, the readme and names of up to three characters.
            if (name.size() > 3 && name != "README.md" && name[0] != '.')
                write("shaders/gles2/" + name, testing_support::readFile(source + "/" + name));
        }
        closedir(dir);
        context->setShaderPath("shaders/gles2");
    }

    // A 4 x 4 image of one colour per pixel, as 0xAABBGGRR.
    lang::Ptr<gr::Image> image(int w, int h, const std::vector<uint32_t>& abgr) {
        // abgr must hold w * h pixels, row by row; the row pitch is w * 4 because a pixel takes
        // four bytes.
        lang::Ptr<gr::Image> i(context->createImage(w, h, 0, SurfaceFormat::A8B8G8R8, 0));
        i->setSurfaceData(0, 0, abgr.data(), w * 4, 0, w, h, SurfaceFormat::A8B8G8R8);
        return i;
    }
};

TEST_F(GameEffectsOnGL, EveryEffectTheGameLoadsCompilesOnThisRenderer) {
    for (const char* name : {"2d-sprite", "2d-sprite-alpha", "2d-vertexcolor", "2d-vertexcolor-alpha",
                             "2d-sprite-alpha-masked", "2d-sprite-modulate-inverted", "2d-sprite-fill",
                             "composite-spotlight", "sprite-straightalpha"}) {
        lang::Ptr<gr::Shader> shader = GameEffects::load(*context, name);
        ASSERT_NE(shader, nullptr) << name;
        EXPECT_TRUE(shader->isValid()) << name;
        EXPECT_EQ(shader->begin(), 1) << name;
        shader->end();
    }
    lang::Ptr<DrawUtils> utils(new DrawUtils(context.get(), nullptr));
    EXPECT_TRUE(utils->effectsAvailable());
}

TEST_F(GameEffectsOnGL, AMissingEffectIsLoggedAndLeavesTheHelpersWithoutEffects) {
    // Points at a folder that does not exist, after SetUp has set a working one. Loading must then
    // give null instead of throwing, and both helpers must still be constructible.
    context->setShaderPath("nowhere");
    EXPECT_EQ(GameEffects::load(*context, "composite-spotlight"), nullptr);
    lang::Ptr<DrawUtils> utils(new DrawUtils(context.get(), nullptr));
    EXPECT_FALSE(utils->effectsAvailable()) << "the flag never promises an effect that is not there";
    EXPECT_EQ(utils->getFillShader(), nullptr);
    lang::Ptr<Spotlight> spot(new Spotlight(context.get()));
    spot->draw();  // nothing to draw with, and no failure
}

TEST_F(GameEffectsOnGL, FillAndInvertedSpritesColourTheirPixels) {
    lang::Ptr<game::SpriteSheet> sheet(new game::SpriteSheet(image(4, 4, std::vector<uint32_t>(16, rgb(200, 100, 0)))));
    game::Sprite* sprite = sheet->addSprite("s", 0, 0, 4, 4, 0, 0);
    lang::Ptr<DrawUtils> utils(new DrawUtils(context.get(), nullptr));
    context->clear(0xFF000000, true, false, false);
    // At scale 4 each 4 x 4 sprite covers 16 x 16 pixels, and positions scale as well: the sprite
    // at x = 8 spans 32 to 48. The pixels read, (8, 8) and (40, 8), are the two centres.
    context->getRenderState().scaleX = context->getRenderState().scaleY = 4;
    utils->drawSprite(context.get(), sprite, 0, 0, gr::Color(0, 1, 0, 1), utils->getFillShader());
    utils->drawSprite(context.get(), sprite, 8, 0, gr::Color(1, 1, 1, 1), utils->getModulateInvertedShader());
    context->flush();
    const testing_support::Picture p = capture();
    EXPECT_EQ(p.at(8, 8), rgb(0, 255, 0)) << "fill: the colour where the sprite is";
    // Each channel is 255 minus the sheet's colour: 200, 100, 0 become 55, 155, 255, with 2 steps
    // allowed for rounding.
    const uint32_t inverted = p.at(40, 8);
    EXPECT_NEAR(int(inverted & 0xFF), 55, 2);
    EXPECT_NEAR(int(inverted >> 8 & 0xFF), 155, 2);
    EXPECT_NEAR(int(inverted >> 16 & 0xFF), 255, 2);
}

TEST_F(GameEffectsOnGL, TheSpotlightLeavesItsSpotBrighterThanTheCorners) {
    context->clear(0xFFFFFFFF, true, false, false);
    lang::Ptr<Spotlight> spot(new Spotlight(context.get()));
    ASSERT_NE(spot->getShader(), nullptr);
    spot->setPosition(32, 32);
    spot->draw();
    context->flush();
    testing_support::Picture p = capture();
    // The screen was cleared to white, 765 in brightness, so the margin of 300 asks for a clear
    // darkening of the corners and not a rounding difference.
    EXPECT_GT(brightness(p.at(32, 32)), brightness(p.at(1, 1)) + 300);
    EXPECT_GT(brightness(p.at(32, 32)), brightness(p.at(62, 62)) + 300);

    // Off centre: the spot is where it was put, in screen orientation.
    context->clear(0xFFFFFFFF, true, false, false);
    spot->setPosition(16, 16);
    spot->draw();
    context->flush();
    p = capture();
    // A spot flipped vertically would sit at (16, 48), equally far from both pixels read here, and
    // the margin would fail. The centred spot above cannot show such a flip.
    EXPECT_GT(brightness(p.at(16, 16)), brightness(p.at(48, 48)) + 300);
}

TEST_F(GameEffectsOnGL, AMaskedImageShowsItsTextureOnlyWhereTheMaskIsOpaque) {
    // The mask: left column of texels transparent, the rest opaque.
    std::vector<uint32_t> mask(16, 0xFFFFFFFF);
    // Clears the alpha of texels 0 and 1 in each row and keeps their colour white, so only alpha
    // can make the difference. At 16 pixels per texel, x from 0 to 31 is masked out and x from 32
    // to 63 is shown.
    for (int y = 0; y < 4; ++y) mask[size_t(y) * 4] = 0x00FFFFFF, mask[size_t(y) * 4 + 1] = 0x00FFFFFF;
    lang::Ptr<game::SpriteSheet> sheet(new game::SpriteSheet(image(4, 4, mask)));
    game::Sprite* sprite = sheet->addSprite("m", 0, 0, 4, 4, 0, 0);
    lang::Ptr<gr::Image> texture = image(4, 4, std::vector<uint32_t>(16, rgb(255, 0, 0)));
    lang::Ptr<MaskedImage> batch(new MaskedImage(context.get()));
    ASSERT_NE(batch->getShader(), nullptr);
    context->clear(0xFF000000, true, false, false);
    context->getRenderState().scaleX = context->getRenderState().scaleY = 16;  // the 4 x 4 sprite fills the screen
    batch->draw(0, 0, texture.get(), sprite);
    // draw only collects: one sprite is two triangles, six vertices. Pixels appear with the
    // batch's flush, which also empties it and lets go of the texture; the context's flush must
    // follow before the capture.
    EXPECT_EQ(batch->getVertexCount(), 6u);
    batch->flush();
    EXPECT_TRUE(batch->isEmpty());
    EXPECT_EQ(batch->getTexture(), nullptr);
    context->flush();
    const testing_support::Picture p = capture();
    EXPECT_EQ(red(p.at(8, 32)), 0u) << "masked out";
    // x = 20 lies in the second texel column, so this fails if only the first one masks.
    EXPECT_EQ(red(p.at(20, 10)), 0u);
    EXPECT_EQ(p.at(40, 32), rgb(255, 0, 0)) << "shown";
    EXPECT_EQ(p.at(48, 48), rgb(255, 0, 0));
}

}  // namespace
