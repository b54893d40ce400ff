// Background theme layers drawn on the real GL context (offscreen, llvmpipe),
// with the pixels read back where the parallax puts the sprite's copies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/framework/App.h"
#include "engine/game/SpriteSheet.h"
#include "engine/gr/Image.h"
#include "engine/gr/gles2/GL_Context.h"
#include "engine/io/SchemeRegistry.h"
#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/PemberlockClassic.h"
#include "pemberlock/core/tests/GameTestSupport.h"
#include "testing/HeadlessGL.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr uint32_t RED = 0xFF0000FFu;    // A8B8G8R8 as read back
constexpr uint32_t GREEN = 0xFF00FF00u;
constexpr uint32_t CLEAR = 0xFF000000u;

// A 16 x 8 band: its left half red, its right half green, pivot at the top-left.
void addBand(gr::Context* context, game::Resources& resources) {
    lang::Ptr<gr::Image> image(context->createImage(16, 8, 0, img::SurfaceFormat::A8B8G8R8, 0));
    std::vector<uint32_t> pixels(16 * 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) pixels[size_t(y * 16 + x)] = x < 8 ? RED : GREEN;
    image->setSurfaceData(0, 0, pixels.data(), 16 * 4, 0, 16, 8, img::SurfaceFormat::A8B8G8R8);
    lang::Ptr<game::SpriteSheet> sheet(new game::SpriteSheet(image));
    sheet->addSprite("BAND", 0, 0, 16, 8, 0, 0);
    resources.addSpriteSheet("band", sheet);
}

TEST(ThemeOnGL, TiledBackgroundLayersFollowTheCameraByTheirParallax) {
#if defined(__SANITIZE_ADDRESS__)
    // Mesa keeps its allocations past the leak check.
    __lsan::ScopedDisabler mesaAllocations;
#endif
    gametest::GameFolders folders;
    folders.addStartScripts();
    folders.addDataFile("scripts/blocks.lua",
                        "damageFactors = {}\n"
                        "themes = {\n"
                        "  still = { color = { r = 0, g = 0, b = 0 }, groundColor = {}, fgLayers = {},\n"
                        "            bgLayers = { { 's', 'BAND', 0 } } },\n"
                        "  half = { color = {}, groundColor = {}, fgLayers = {}, bgLayers = { { 's', 'BAND', 0.5 } } },\n"
                        "  near = { color = {}, groundColor = {}, fgLayers = {}, bgLayers = { { 's', 'BAND', 1 } } },\n"
                        "  boxed = { color = {}, groundColor = {}, fgLayers = {},\n"
                        "            bgLayers = { { rect = { r = 255, g = 0, b = 0, a = 255, relLeft = 0.5,\n"
                        "                                    relBottom = 0.5, relWidth = 0.25, relHeight = 0.25 } },\n"
                        "                         { rect = { r = 0, g = 255, b = 0, a = 0 } } } },\n"
                        "}\n");
    gametest::GLGame game(96, 64);
    gr::gles2::GL_Context* context = &game.context();
    testing_support::HeadlessGL& gl = game.gl();
    GameLua& lua = game.lua();
    addBand(context, *lua.getResources());

    auto draw = [&](const std::string& chunk) {
        lua.setWorldScale(1);
        context->clear(0xFF000000u, true, true, true);
        const std::string code = chunk + "; drawBackgroundNative()";
        lua.getState()->executeBuffer(code.data(), static_cast<int>(code.size()), "test", &lua);
        context->flush();
    };
    auto row = [&](int y) {
        std::string out;
        for (int x : {2, 6, 10, 14}) {
            const uint32_t p = gl.readPixel(x, y);
            out += p == RED ? 'R' : p == GREEN ? 'G' : p == CLEAR ? '.' : '?';
        }
        return out;
    };
    struct Case {
        const char* setup;
        const char* expected;  // at x = 2, 6, 10, 14 of row 4
    };
    const Case cases[] = {
        {"setTheme('still'); setTopLeft(0, 0)", "RRGG"},
        {"setTheme('still'); setTopLeft(8, 0)", "RRGG"},   // parallax 0 stays put
        {"setTheme('half'); setTopLeft(8, 0)", "RGGR"},    // half the camera's 8 pixels
        {"setTheme('near'); setTopLeft(8, 0)", "GGRR"},    // all of them
        {"setTheme('near'); setTopLeft(24, 0)", "GGRR"},   // a whole band further: the same picture
        {"setTheme('near'); setWorldScale(2); setTopLeft(4, 0)", "RRGG"},  // copies at (16 i - 4) * 2
    };
    for (const Case& c : cases) {
        draw(c.setup);
        EXPECT_EQ(row(4), c.expected) << c.setup;
    }
    // The band's 8 rows sit at the camera's height.
    draw("setTheme('near'); setTopLeft(0, 0)");
    EXPECT_EQ(row(12), "....");
    draw("setTheme('near'); setTopLeft(0, -20)");
    EXPECT_EQ(row(4), "....");
    EXPECT_EQ(row(24), "RRGG");

    // Rectangle layers fill their fraction of the screen; alpha 0 fills nothing.
    draw("setTheme('boxed')");
    EXPECT_EQ(gl.readPixel(50, 34), RED);
    EXPECT_EQ(gl.readPixel(74, 34), CLEAR);
    EXPECT_EQ(gl.readPixel(50, 50), CLEAR);
    EXPECT_EQ(gl.readPixel(10, 10), CLEAR);

}

// Each channel of 0xAABBGGRR within tolerance of the wanted bytes.
bool near(uint32_t pixel, unsigned r, unsigned g, unsigned b, int tolerance = 2) {
    const int got[3] = {int(pixel & 0xFF), int((pixel >> 8) & 0xFF), int((pixel >> 16) & 0xFF)};
    const int want[3] = {int(r), int(g), int(b)};
    for (int c = 0; c < 3; ++c)
        if (std::abs(got[c] - want[c]) > tolerance) return false;
    return (pixel >> 24) == 0xFF;
}

TEST(ThemeOnGL, AGradientLayerFillsItsBandOfWorldHeightsAcrossTheScreen) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler mesaAllocations;
#endif
    gametest::GameFolders folders;
    folders.addStartScripts();
    folders.addDataFile("scripts/blocks.lua",
                        "damageFactors = {}\n"
                        "local sky = { 'sky', gradient = { top = { r = 200, g = 0, b = 0 },\n"
                        "                                  bottom = { r = 0, g = 0, b = 240 }, y0 = 0, y1 = 48 } }\n"
                        "themes = {\n"
                        "  sky = { color = {}, groundColor = {}, fgLayers = {}, bgLayers = { sky, { 's', 'BAND', 1 } } },\n"
                        "  dim = { color = {}, groundColor = {}, fgLayers = {}, bgLayers = { sky },\n"
                        "          backgroundTintColor = { r = 128, g = 255, b = 64 } },\n"
                        "  flat = { color = {}, groundColor = {}, fgLayers = {},\n"
                        "           bgLayers = { { 'sky', gradient = { top = { r = 9 }, y0 = 5, y1 = 5 } } } },\n"
                        "}\n");
    gametest::GLGame game(96, 64);
    gr::gles2::GL_Context* context = &game.context();
    testing_support::HeadlessGL& gl = game.gl();
    GameLua& lua = game.lua();
    addBand(context, *lua.getResources());
    auto draw = [&](const std::string& chunk) {
        lua.setWorldScale(1);
        context->clear(0xFF000000u, true, true, true);
        const std::string code = chunk + "; drawBackgroundNative()";
        lua.getState()->executeBuffer(code.data(), static_cast<int>(code.size()), "test", &lua);
        context->flush();
    };
    // Row y's colour is that of its centre between the band's top and bottom.
    auto expectRow = [&](int y, double t, const char* setup, double tint[3]) {
        const unsigned r = unsigned(std::lround(200 * (1 - t) * tint[0])), b = unsigned(std::lround(240 * t * tint[2]));
        for (int x : {1, 50, 95}) EXPECT_TRUE(near(gl.readPixel(x, y), r, 0, b)) << setup << " row " << y << std::hex << " " << gl.readPixel(x, y);
    };
    double plain[3] = {1, 1, 1};
    draw("setTheme('sky'); setTopLeft(8, 0)");
    expectRow(10, 10.5 / 48, "sky", plain);
    expectRow(24, 24.5 / 48, "sky", plain);
    expectRow(47, 47.5 / 48, "sky", plain);
    EXPECT_EQ(gl.readPixel(50, 48), CLEAR);
    // The sprite layer after it keeps its place by the camera: its copies as without the band.
    EXPECT_EQ(gl.readPixel(2, 4), GREEN);
    EXPECT_EQ(gl.readPixel(10, 4), RED);

    // The band follows the camera's height and the world scale.
    draw("setTheme('sky'); setTopLeft(0, -10)");
    EXPECT_EQ(gl.readPixel(50, 9), CLEAR);
    expectRow(20, 10.5 / 48, "camera", plain);  // below the sprite band's rows 10 to 17
    expectRow(57, 47.5 / 48, "camera", plain);
    EXPECT_EQ(gl.readPixel(50, 58), CLEAR);
    // Cut at the screen's top edge, the rows keep their colours.
    draw("setTheme('sky'); setTopLeft(0, 24)");
    expectRow(0, 24.5 / 48, "cut", plain);
    expectRow(23, 47.5 / 48, "cut", plain);
    EXPECT_EQ(gl.readPixel(50, 24), CLEAR);
    draw("setTheme('sky'); setWorldScale(0.5); setTopLeft(0, 0)");
    expectRow(23, 23.5 / 24, "scale", plain);
    EXPECT_EQ(gl.readPixel(50, 24), CLEAR);

    // The theme's background tint dims it as it dims a sprite layer.
    double tint[3] = {128 / 255.0, 1, 64 / 255.0};
    draw("setTheme('dim'); setTopLeft(0, 0)");
    expectRow(24, 24.5 / 48, "dim", tint);

    // A band of no height draws nothing.
    draw("setTheme('flat'); setTopLeft(0, 0)");
    for (int y : {0, 4, 5, 6}) EXPECT_EQ(gl.readPixel(50, y), CLEAR) << y;
}

}  // namespace
