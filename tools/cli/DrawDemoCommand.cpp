/*
 * Draws a fixed picture with the engine's GLES2 renderer, without a visible window, and writes it
 * to a file. drawDemo checks the arguments, opens the headless window, creates the context on it,
 * runs drawScene and then captures the screen; that order matters, as each step uses the one
 * before. drawScene takes its two textures from checkerSprite and discSprite. Bad arguments give
 * exit code 2, a failure while drawing or writing gives 1.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "engine/gr/Image.h"
#include "engine/gr/gles2/GL_Context.h"
#include "engine/img/SurfaceFormat.h"
#include "testing/HeadlessGL.h"
#include "tools/cli/Command.h"

namespace {

const char* kUsage = "usage: tessel draw-demo --out FILE.png [--size WIDTHxHEIGHT]\n";

// A 16 x 16 opaque sprite: a checker of two warm colours with a dark frame.
std::vector<uint32_t> checkerSprite() {
    std::vector<uint32_t> px(256);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Cells are 4 pixels wide: x = 5, y = 2 gives 1 + 0, which is odd, so the pixel gets
            // the first colour; x = 5, y = 6 gives 1 + 1 and the second.
            uint32_t c = ((x / 4 + y / 4) % 2) ? 0xFF2080F0u : 0xFF40D0FFu;  // 0xAABBGGRR
            if (x == 0 || y == 0 || x == 15 || y == 15) c = 0xFF202020u;
            px[size_t(y * 16 + x)] = c;
        }
    return px;
}

// A 16 x 16 sprite with alpha: a white disc fading out towards its rim.
std::vector<uint32_t> discSprite() {
    std::vector<uint32_t> px(256);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // 7.5 is the middle of the pixel indices 0 to 15, so the disc is symmetric.
            const float dx = float(x) - 7.5f, dy = float(y) - 7.5f;
            const float d = std::sqrt(dx * dx + dy * dy) / 8.0f;
            // Alpha falls with the square of the distance, slowly near the centre and faster at
            // the rim. Pixel (7, 7) has d = 0.088 and gets alpha 253 of 255; the corner (0, 0) has
            // d = 1.33 and gets 0.
            const float a = d >= 1.0f ? 0.0f : 1.0f - d * d;
            // Adding 0.5 rounds to the nearest whole alpha. The colour stays white even where
            // alpha is 0, so interpolating between pixels on scaling brings in no dark rim.
            px[size_t(y * 16 + x)] = uint32_t(a * 255.0f + 0.5f) << 24 | 0x00FFFFFFu;
        }
    return px;
}

// The demo picture, laid out for 160 x 120 pixels: rectangles, lines, circles, sprites and alpha sprites
// through the renderer's immediate 2D drawing and its batcher.
void drawScene(gr::Context& context) {
    // The coordinates below are constants: another --size changes the surface, not the layout.
    context.clear(0xFF1A2233, true, true, false);
    context.fillRect(0xFFC03030, 8, 8, 56, 40, 0);
    context.fillRect(0xFF30A040, 40, 28, 56, 40, 0);
    // Drawn after the opaque rectangles, so that it blends with what is already there.
    context.fillRect(0x80F0E020, 24, 52, 72, 24, 0);  // half-transparent
    context.drawLine(0xFFFFFFFF, 4, 116, 156, 84, 1);
    context.drawLine(0xFFFFFFFF, 4, 100, 156, 68, 3);
    context.drawLine(0xFF00E0E0, 104, 8, 104, 112, 2);
    context.fillCircle(0xFFF09020, 128, 32, 20);
    context.fillCircle(0x8040C0F0, 140, 48, 16);

    // This image has no alpha channel, unlike the disc's, so the checker can only become
    // transparent through the render state. Both are filled from A8B8G8R8 pixels, the layout the
    // sprite functions write.
    lang::Ptr<gr::Image> checker(context.createImage(16, 16, 0, img::SurfaceFormat::B8G8R8, 0));
    const std::vector<uint32_t> checkerPixels = checkerSprite();
    checker->setSurfaceData(0, 0, checkerPixels.data(), 64, 0, 16, 16, img::SurfaceFormat::A8B8G8R8);
    lang::Ptr<gr::Image> disc(context.createImage(16, 16, 0, img::SurfaceFormat::A8B8G8R8, 0));
    const std::vector<uint32_t> discPixels = discSprite();
    disc->setSurfaceData(0, 0, discPixels.data(), 64, 0, 16, 16, img::SurfaceFormat::A8B8G8R8);

    checker->drawRegion(&context, 112, 72, 0, 0, 16, 16, 16, 16);
    checker->drawRegion(&context, 132, 72, 0, 0, 16, 16, 24, 24);
    // A turned sprite: a quarter of a right angle about its centre.
    gr::Context::RenderState& state = context.getRenderState();
    const float angle = float(M_PI / 8);
    // The angle and the matrix describe the same turn and must be changed together; for 22.5
    // degrees the cosine is 0.924 and the sine 0.383.
    state.angle = angle;
    state.m00 = std::cos(angle);
    state.m01 = std::sin(angle);
    state.m10 = -std::sin(angle);
    state.m11 = std::cos(angle);
    // Half of 16 each way, the sprite's centre.
    state.pivotX = 8;
    state.pivotY = 8;
    checker->drawRegion(&context, 12, 84, 0, 0, 16, 16, 16, 16);
    // state refers to the context's own render state, so this assignment resets it there;
    // otherwise the disc would be turned as well.
    state = gr::Context::RenderState();
    disc->drawRegion(&context, 48, 16, 0, 0, 16, 16, 32, 32);  // alpha from the texture
    state.alpha = 0.5f;
    checker->drawRegion(&context, 64, 80, 0, 0, 16, 16, 32, 32);  // alpha from the render state
    state = gr::Context::RenderState();
    context.present();
}

int drawDemo(const std::vector<std::string>& args) {
    std::string out;
    int width = 160, height = 120;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            std::printf("%s", kUsage);
            std::printf("Draws rectangles, lines, circles, sprites and alpha sprites with the renderer on an\n"
                        "offscreen GLES2 context and writes the picture (PNG, JPG or RAW by the extension).\n");
            return 0;
        }
        if (args[i] == "--out" && i + 1 < args.size()) {
            out = args[++i];
        } else if (args[i] == "--size" && i + 1 < args.size()) {
            char tail = 0;
            // tail catches anything after the height, so exactly two conversions mean a clean
            // size: "160x120" gives 2, "160x120px" gives 3 and "160" gives 1. The limits keep each
            // side within 1 to 4096.
            if (std::sscanf(args[++i].c_str(), "%dx%d%c", &width, &height, &tail) != 2 || width < 1 ||
                height < 1 || width > 4096 || height > 4096) {
                std::fprintf(stderr, "tessel draw-demo: bad size %s\n%s", args[i].c_str(), kUsage);
                return 2;
            }
        } else {
            std::fprintf(stderr, "%s", kUsage);
            return 2;
        }
    }
    if (out.empty()) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    try {
        // The final 0 keeps a driver already set in the environment. It has to happen before
        // HeadlessGL starts the video system.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        // Declared before the context, so it is destroyed after it and the context is released
        // while its window still exists.
        testing_support::HeadlessGL window(width, height);
        lang::Ptr<gr::gles2::GL_Context> context(gr::gles2::GL_Context::create(width, height, 0, nullptr));
        drawScene(*context);
        context->captureScreen(out);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tessel draw-demo: %s\n", e.what());
        return 1;
    }
}

}  // namespace

TESSEL_COMMAND("draw-demo", "--out FILE.png [--size WxH]",
               "draw lines, rectangles, circles, sprites and alpha sprites offscreen and write the picture",
               drawDemo);
