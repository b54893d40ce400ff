// A small level drawn by the native drawing functions the scripts call in a
// frame (theme background, objects with a shot's trail, foreground, two
// nine-slice boxes and UI texts) on the real GL context (offscreen,
// llvmpipe), read back and compared with a golden picture pixel by pixel.
//
// The fixture's pictures and font are drawn here by our own code. The golden
// picture pemberlock/tests/golden/native-scene-320x180.png is written from
// the actual one when the test runs with TESSEL_UPDATE_GOLDENS=1 (that is how
// it was made); review the new picture before committing it.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/framework/App.h"
#include "engine/game/SpriteSheet.h"
#include "engine/game/tests/AssetFixtures.h"
#include "engine/gr/Image.h"
#include "engine/gr/gles2/GL_Context.h"
#include "engine/io/ByteArrayOutputStream.h"
#include "engine/io/FileFormat.h"
#include "engine/io/SchemeRegistry.h"
#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/PemberlockClassic.h"
#include "pemberlock/core/tests/GameTestSupport.h"
#include "pemberlock/presentation/DrawUtils.h"
#include "testing/HeadlessGL.h"
#include "testing/ImageCompare.h"
#include "testing/ZE3VWriter.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr int WIDTH = 320, HEIGHT = 180;
// How far each channel of each pixel may lie from the golden picture's.
constexpr int TOLERANCE = 8;
const char* const GOLDEN = "pemberlock/tests/golden/native-scene-320x180.png";

// 0xAABBGGRR, the order the images take their pixels in.
uint32_t abgr(int r, int g, int b, int a = 255) {
    return uint32_t(a) << 24 | uint32_t(b) << 16 | uint32_t(g) << 8 | uint32_t(r);
}

using Pixels = std::function<uint32_t(int x, int y)>;

void addSprite(gr::Context* context, game::Resources& resources, const std::string& name, int width,
               int height, int pivotX, int pivotY, const Pixels& pixel) {
    lang::Ptr<gr::Image> image(context->createImage(width, height, 0, img::SurfaceFormat::A8B8G8R8, 0));
    std::vector<uint32_t> pixels(size_t(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[size_t(y * width + x)] = pixel(x, y);
    image->setSurfaceData(0, 0, pixels.data(), width * 4, 0, width, height, img::SurfaceFormat::A8B8G8R8);
    lang::Ptr<game::SpriteSheet> sheet(new game::SpriteSheet(image));
    sheet->addSprite(name, 0, 0, width, height, pivotX, pivotY);
    resources.addSpriteSheet(name, sheet);
}

void addScenery(gr::Context* context, game::Resources& resources) {
    // Rolling hills, a strip of grass over soil, a wooden crate, a bush.
    addSprite(context, resources, "HILLS", 64, 48, 0, 48, [](int x, int y) {
        const double top = 22 + 9 * std::sin(x * 2 * M_PI / 64) + 4 * std::sin(x * 6 * M_PI / 64);
        return y >= top ? abgr(70, 140 - y, 80) : 0u;
    });
    addSprite(context, resources, "GROUND", 32, 16, 0, 0, [](int x, int y) {
        if (y < 4 + (x % 5 == 0 ? 1 : 0)) return abgr(60, 170, 50);
        return (x + y) % 7 == 0 ? abgr(90, 60, 30) : abgr(120, 80, 40);
    });
    addSprite(context, resources, "CRATE", 20, 20, 10, 10, [](int x, int y) {
        const bool edge = x < 2 || y < 2 || x > 17 || y > 17;
        const bool brace = std::abs(x - y) < 2 || std::abs(x + y - 19) < 2;
        return edge ? abgr(90, 55, 20) : brace ? abgr(150, 100, 45) : abgr(200, 150, 80);
    });
    addSprite(context, resources, "BUSH", 24, 16, 12, 16, [](int x, int y) {
        const double dx = (x - 11.5) / 12, dy = (y - 16) / 16.0;
        return dx * dx + dy * dy < 1 ? abgr(30, 110 + 4 * (y % 3), 40) : 0u;
    });
    // The trail's dots (three sizes) and its puff.
    const int dots[] = {2, 3, 4};
    for (int i = 0; i < 3; ++i) {
        const int r = dots[i];
        addSprite(context, resources, "TRAIL_WHITE_" + std::to_string(i + 1), 2 * r, 2 * r, r, r,
                  [r](int x, int y) {
                      const double dx = x + 0.5 - r, dy = y + 0.5 - r;
                      return dx * dx + dy * dy <= r * r ? abgr(255, 255, 255) : 0u;
                  });
    }
    addSprite(context, resources, "PROJECTILE_SPECIAL", 10, 10, 5, 5, [](int x, int y) {
        const double dx = x - 4.5, dy = y - 4.5;
        return dx * dx + dy * dy <= 20 ? abgr(230, 230, 240, 200) : 0u;
    });
    // The box's frame: dark corners, lighter edges, a pale centre.
    const uint32_t frame = abgr(40, 40, 90), edge = abgr(90, 90, 170), centre = abgr(220, 220, 240);
    auto cornerOf = [frame](int x, int y) {
        return (x - 5.5) * (x - 5.5) + (y - 5.5) * (y - 5.5) < 49 ? frame : 0u;
    };
    addSprite(context, resources, "BOX_TL", 6, 6, 0, 0,
              [&](int x, int y) { return cornerOf(x + 6, y + 6) ? frame : 0u; });
    addSprite(context, resources, "BOX_TR", 6, 6, 0, 0,
              [&](int x, int y) { return cornerOf(x, y + 6) ? frame : 0u; });
    addSprite(context, resources, "BOX_BL", 6, 6, 0, 0,
              [&](int x, int y) { return cornerOf(x + 6, y) ? frame : 0u; });
    addSprite(context, resources, "BOX_BR", 6, 6, 0, 0,
              [&](int x, int y) { return cornerOf(x, y) ? frame : 0u; });
    addSprite(context, resources, "BOX_T", 4, 6, 0, 0, [=](int, int y) { return y < 2 ? frame : edge; });
    addSprite(context, resources, "BOX_B", 4, 6, 0, 0, [=](int, int y) { return y > 3 ? frame : edge; });
    addSprite(context, resources, "BOX_L", 6, 4, 0, 0, [=](int x, int) { return x < 2 ? frame : edge; });
    addSprite(context, resources, "BOX_R", 6, 4, 0, 0, [=](int x, int) { return x > 3 ? frame : edge; });
    addSprite(context, resources, "BOX_C", 4, 4, 0, 0, [=](int, int) { return centre; });
}

// A 5 x 7 pixel font drawn at twice its size: each glyph 10 x 14 with its
// baseline at the bottom, two pixels apart.
const std::map<char, std::vector<const char*>> LETTERS = {
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'C', {".####", "#....", "#....", "#....", "#....", "#....", ".####"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'V', {"#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."}},
    {' ', {".....", ".....", ".....", ".....", ".....", ".....", "....."}},
};

void addFont(const gametest::GameFolders& folders) {
    std::vector<testing_support::ZE3VWriter::Glyph> glyphs;
    std::vector<std::pair<char, int>> placed;  // the glyph and its column in the texture
    int column = 0;
    for (const auto& [c, rows] : LETTERS) {
        glyphs.push_back({c, column, 0, 10, 14, 14});
        placed.emplace_back(c, column);
        column += 12;
    }
    folders.addBundleFile("data/fonts/FONT_BASIC.dat",
                          testing_support::ZE3VWriter().font("font.png", 16, 2, glyphs).bytes());
    game::testing::writePng(
        folders.bundle() + "/data/fonts/font.png", column, 14, [&](int x, int y) -> uint32_t {
            for (const auto& [c, left] : placed) {
                if (x < left || x >= left + 10) continue;
                return LETTERS.at(c)[size_t(y / 2)][(x - left) / 2] == '#' ? 0xFFFFFFFFu : 0u;
            }
            return 0u;
        });
}

const char* const BLOCKS =
    "damageFactors = {}\n"
    "themes = {\n"
    "  meadow = { color = { r = 120, g = 180, b = 235 }, groundColor = { r = 120, g = 80, b = 40 },\n"
    "             bgLayers = { { rect = { r = 170, g = 210, b = 245, a = 255,\n"
    "                                     relLeft = 0, relBottom = 0.45, relWidth = 1, relHeight = 0.3 } },\n"
    "                          { 'h', 'HILLS', 0.5, 1.5 } },\n"
    "             fgLayers = { { 'g', 'GROUND', 1, 1 } } },\n"
    "}\n";

const char* const SCENE =
    "slices = { topLeft = 'BOX_TL', topMiddle = 'BOX_T', topRight = 'BOX_TR',\n"
    "           left = 'BOX_L', center = 'BOX_C', right = 'BOX_R',\n"
    "           bottomLeft = 'BOX_BL', bottomMiddle = 'BOX_B', bottomRight = 'BOX_BR' }\n"
    "setWorldScale(1); setTopLeft(0, -150)\n"
    "drawBackgroundNative()\n"
    "drawGameNative()\n"
    "drawForegroundNative()\n"
    "drawBoxNative(slices, 196, 14, 112, 40, 'LEFT', 'TOP',\n"
    "              { red = 0.1, green = 0.15, blue = 0.4, alpha = 0.8 })\n"
    "drawUITextNative({ visible = true, text = 'SCORE', scaleX = 1, scaleY = 1, x = 8, y = 6,\n"
    "                   color = { 1, 0.85, 0.2, 1 }, colorMode = 'fill' }, 196, 14)\n"
    "drawUITextNative({ visible = true, text = '120', scaleX = 1, scaleY = 1,\n"
    "                   hanchor = 'RIGHT', vanchor = 'BOTTOM',\n"
    "                   color = { 1, 1, 1, 1 }, colorMode = 'fill' }, 300, 50)\n"
    "drawBoxNative(slices, 60, 34, 96, 28, 'HCENTER', 'VCENTER')\n"
    "drawUITextNative({ visible = true, text = 'LEVEL 1', scaleX = 1, scaleY = 1,\n"
    "                   hanchor = 'HCENTER', vanchor = 'VCENTER',\n"
    "                   color = { 0.2, 0.2, 0.5, 1 }, colorMode = 'fill' }, 60, 34, 1, 1, 0, 0.5)\n"
    "drawBoxNative({}, 318, 178, 10, 10, 'RIGHT', 'BOTTOM', { red = 1 })\n";

// Crates standing in the grass (world y 0 is the ground's top), a bush that
// the trail of the last shot is drawn under.
const char* const OBJECTS =
    "local function crate(name, x, y, z)\n"
    "  createBox(name, '', x, y, 1, 1, 0, 0, 0, true, false, z); setSprite(name, 'CRATE')\n"
    "end\n"
    "crate('c1', 11, -0.3, 0); crate('c2', 12, -0.3, 0); crate('c3', 11.5, -1.3, 0)\n"
    "createBox('bush', '', 4, 0.2, 1, 1, 0, 0, 0, true, false, 2)\n"
    "setSprite('bush', 'BUSH'); setColliderType('bush', 3)\n"
    "startNewTrajectory()\n"
    "for i = 0, 12 do addToTrajectory(1, 30 + 14 * i, -20 - 9 * i + 0.45 * i * i) end\n"
    "addPuffToTrajectory(1, 30, -20)\n";

TEST(NativeSceneOnGL, ALevelDrawnNativelyMatchesItsGoldenPicture) {
#if defined(__SANITIZE_ADDRESS__)
    // Mesa keeps its allocations past the leak check.
    __lsan::ScopedDisabler mesaAllocations;
#endif
    gametest::GameFolders folders;
    folders.addStartScripts();
    folders.addDataFile("scripts/blocks.lua", BLOCKS);
    addFont(folders);
    // The game's own glyph effects, where the bundle keeps them; the drawing
    // helpers load them when the game starts.
    for (const char* file : {"2d-sprite-fill.fx", "2d-sprite-fill.fsh", "2d-sprite-modulate-inverted.fx",
                             "2d-sprite-modulate-inverted.fsh"}) {
        std::ifstream in(testing_support::sourcePath(std::string("pemberlock/presentation/effects/") + file),
                         std::ios::binary);
        ASSERT_TRUE(in) << file;
        folders.addBundleFile(
            std::string("data/shaders/gles2/") + file,
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    gametest::GLGame game(WIDTH, HEIGHT);
    gr::gles2::GL_Context* context = &game.context();
    ASSERT_EQ(context->getWidth(), WIDTH);
    GameLua& lua = game.lua();
    ASSERT_TRUE(lua.getDrawUtils()->effectsAvailable());
    addScenery(context, *lua.getResources());
    ASSERT_NE(lua.getResources()->createBitmapFont("fonts/FONT_BASIC.dat", false), nullptr);
    auto run = [&](const std::string& chunk) {
        lua.getState()->executeBuffer(chunk.data(), static_cast<int>(chunk.size()), "scene", &lua);
    };
    run(OBJECTS);
    run("setTheme('meadow')");

    // The frame clears to the theme's sky first, as the application does.
    run("drawBackgroundNative()");
    context->flush();
    context->clear(lua.getBackgroundColour(), true, true, true);
    run(SCENE);
    context->flush();
    lang::Ptr<io::ByteArrayOutputStream> out(new io::ByteArrayOutputStream());
    context->captureScreen(*out, io::FileFormat::PNG);
    const auto& bytes = *out->getBuffer();
    const testing_support::Picture shot = testing_support::decodePng(std::string(bytes.begin(), bytes.end()));
    ASSERT_EQ(shot.width, WIDTH);
    ASSERT_EQ(shot.height, HEIGHT);

    // The white box's bottom-right corner sits on (318, 178): its last pixel is (317, 177).
    EXPECT_EQ(shot.at(313, 173), 0xFFFFFFFFu);
    EXPECT_EQ(shot.at(317, 177), 0xFFFFFFFFu);
    EXPECT_NE(shot.at(318, 178), 0xFFFFFFFFu);
    EXPECT_NE(shot.at(307, 173), 0xFFFFFFFFu);

    // Beside the temporary folder, which goes with the test.
    EXPECT_TRUE(testing_support::matchesGolden(
        shot, testing_support::sourcePath(GOLDEN), TOLERANCE,
        testing_support::keptFolderFor(std::filesystem::path(folders.bundle()).parent_path().string())));

    // Numbers no picture can hold draw nothing and stop nothing.
    run("drawBoxNative(slices, 0 / 0, 1 / 0, 1e38, -1e38, 'RIGHT', 'BOTTOM', { red = 0 / 0 })\n"
        "drawBoxNative(slices, -1e30, 10, 3e38, 3e38, 'LEFT', 'TOP', { alpha = 0 })\n"
        "drawUITextNative({ visible = true, text = 'SCORE', scaleX = 1, scaleY = 1, x = 4 }, 10, 10, 0, 0)\n"
        "drawUITextNative({ visible = true, text = 'SCORE', scaleX = 1 / 0, scaleY = 0 / 0 }, 10, 10)\n");
    context->flush();

}

}  // namespace
