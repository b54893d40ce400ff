// Background theme layers drawn on the real GL context (offscreen, llvmpipe),
// with the pixels read back where the parallax puts the sprite's copies.
#include <gtest/gtest.h>

#include <cstdint>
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

}  // namespace
