/*
 * Checks what a GLView gives the host: the renderer it settles on, the colour bits, the drawable,
 * the pacing of presented frames and the PNG it saves. Constructing a view leaves its GL context
 * current, so the tests call GL functions directly right after it. Pixels leave a view by two
 * ways, readPixels into memory and capture into a file, and one test reads the file back to
 * compare both. The capture tests also look at the folder afterwards, since a refused or finished
 * capture must leave no stray files.
 */
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/framework/linux/GLView.h"
#include "engine/gr/GraphicsException.h"
#include "engine/img/ImageReader.h"
#include "engine/io/FileFormat.h"
#include "engine/io/FileInputStream.h"
#include "testing/TempDir.h"

namespace {

using framework::GLView;

// The kinds are tried in list order, and one that cannot be made, or that is no kind at all such
// as 99, is passed over. So {5, 4, 3, 1, 0} ends at 1 without reaching 0, while {0, 1} stops at 0.
// A list that runs out makes the constructor throw.
TEST(GLViewTest, RendererWalkTakesTheFirstKindWhoseContextCanBeMade) {
    struct Case {
        std::vector<int> renderers;
        int selected;  // -1: "No renderer was chosen"
    };
    const Case cases[] = {
        {{1}, 1},        {{2, 1}, 1},  {{0}, 0}, {{0, 1}, 0}, {{5, 4, 3, 1, 0}, 1},
        {{}, -1},        {{2}, -1},    {{2, 3, 4, 5, -1, 99}, -1},
    };
    for (const Case& c : cases) {
        if (c.selected < 0) {
            try {
                GLView view("walk", 64, 32, 32, false, c.renderers);
                // Adds a failure without leaving the test, so the remaining lists are still tried.
                ADD_FAILURE() << "a renderer was chosen from " << c.renderers.size() << " kinds";
            } catch (const gr::GraphicsException& e) {
                EXPECT_STREQ(e.what(), "No renderer was chosen");
            }
            continue;
        }
        GLView view("walk", 64, 32, 32, false, c.renderers);
        EXPECT_EQ(view.getSelectedRenderer(), c.selected);
        // Null without a current context, so this also shows that the constructor made its context
        // current.
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        ASSERT_NE(version, nullptr);
        // ES 1 reports "OpenGL ES-CM 1.x", ES 2 and later "OpenGL ES 2.0" or above.
        EXPECT_EQ(std::string(version).find("ES-CM") != std::string::npos, c.selected == 0) << version;
    }
}

// Just the exact value 32 brings an alpha channel. The other depths tried, 24 and -32 among them,
// fall back to 5-6-5 without alpha.
TEST(GLViewTest, OnlyThirtyTwoBitsAsksForRGBA8) {
    const std::pair<int, GLView::ColorBits> cases[] = {
        {32, {8, 8, 8, 8}}, {24, {5, 6, 5, 0}}, {16, {5, 6, 5, 0}}, {0, {5, 6, 5, 0}}, {-32, {5, 6, 5, 0}}};
    for (const auto& [bits, expected] : cases) {
        const GLView::ColorBits got = GLView::colorBitsFor(bits);
        EXPECT_EQ(got.red, expected.red) << bits;
        EXPECT_EQ(got.green, expected.green) << bits;
        EXPECT_EQ(got.blue, expected.blue) << bits;
        EXPECT_EQ(got.alpha, expected.alpha) << bits;
    }
}

TEST(GLViewTest, DrawableIsTheWindowAndTheClearedColourReadsBack) {
    GLView view("size", 96, 40, 32, true, {1});
    EXPECT_EQ(view.getBackingWidth(), 96);
    EXPECT_EQ(view.getBackingHeight(), 40);
    EXPECT_FALSE(view.layoutSubviews());  // no size change: nothing rebuilt
    int depth = -1;
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
    // The driver may give more depth bits than were asked for, so only the lower bound can be
    // checked.
    EXPECT_GE(depth, 16);

    // Multiples of 1/255 are stored exactly in 8 bits, and three different values reveal swapped
    // channels.
    glClearColor(64 / 255.0f, 128 / 255.0f, 191 / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Only the bottom half red, to see that rows come top first.
    glEnable(GL_SCISSOR_TEST);
    // GL counts rows from the bottom, so y from 0 to 19 is the lower half of the 40 rows.
    glScissor(0, 0, 96, 20);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    const std::vector<uint8_t> px = view.readPixels();
    ASSERT_EQ(px.size(), 96u * 40u * 4u);
    EXPECT_EQ((std::vector<uint8_t>(px.begin(), px.begin() + 4)), (std::vector<uint8_t>{64, 128, 191, 255}));
    // The bottom right pixel, number 3839, starting at byte 15356.
    const size_t last = (96u * 40u - 1) * 4u;
    EXPECT_EQ((std::vector<uint8_t>(px.begin() + last, px.begin() + last + 4)),
              (std::vector<uint8_t>{255, 0, 0, 255}));

    testing_support::TempDir dir;
    const std::string path = dir.file("shot.png");
    // Must come before present: after a swap the content of the back buffer is undefined.
    view.capture(path);
    view.present();
    lang::Ptr<io::InputStream> in(new io::FileInputStream(path));
    img::ImageReader reader(in, io::FileFormat::PNG);
    ASSERT_EQ(reader.getWidth(), 96);
    ASSERT_EQ(reader.getHeight(), 40);
    std::vector<uint8_t> back(96 * 40 * 4);
    // This format lays the bytes out as readPixels does, red first, so the two buffers can be
    // compared whole.
    reader.readSurface(back.data(), 96 * 4, 96, 40, img::SurfaceFormat::A8B8G8R8);
    EXPECT_EQ(back, px);
}

// Resident bytes of this process.
size_t residentBytes() {
    long pages = 0, resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return 0;
    // The first two fields of statm are the total and the resident size, both in pages. A failed
    // read gives 0, which the caller rejects.
    const int read = std::fscanf(statm, "%ld %ld", &pages, &resident);
    std::fclose(statm);
    return read == 2 ? size_t(resident) * size_t(sysconf(_SC_PAGESIZE)) : 0;
}

TEST(GLViewTest, PresentedFramesDoNotPileUpInTheDriver) {
    // The offscreen window's surface is a pbuffer, whose swap alone hands
    // nothing to the rasteriser: frames nobody reads back must not queue up.
    GLView view("frames", 1136, 640, 32, false, {1});
    EXPECT_TRUE(view.hasFrameFences()) << "Mesa's EGL has fences: present holds one frame in flight";
    const GLuint program = glCreateProgram();
    auto attach = [&](GLenum type, const char* text) {
        const GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        // An attached shader is only marked here and goes when the program is deleted.
        glDeleteShader(shader);
    };
    attach(GL_VERTEX_SHADER, "attribute vec4 p;\nvoid main() { gl_Position = p; }\n");
    attach(GL_FRAGMENT_SHADER, "precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0); }\n");
    // Has to precede the link, which is when a bound location takes effect; the draws below rely
    // on location 0.
    glBindAttribLocation(program, 0, "p");
    glLinkProgram(program);
    glUseProgram(program);
    glEnableVertexAttribArray(0);
    // Small quads, each its own draw, as a busy 2D frame draws.
    std::vector<float> quads;
    for (int i = 0; i < 100; ++i) {
        // Twenty columns by five rows, 0.1 apart and 0.09 wide, so the quads do not touch. Quad 21
        // starts at (-0.9, -0.9).
        const float x = float(i % 20) / 10.0f - 1.0f, y = float(i / 20) / 10.0f - 1.0f, s = 0.09f;
        for (float v : {x, y, x + s, y, x, y + s, x + s, y + s}) quads.push_back(v);
    }
    size_t settled = 0;
    for (int frame = 0; frame < 1750; ++frame) {
        glClear(GL_COLOR_BUFFER_BIT);
        for (int i = 0; i < 100; ++i) {
            // No buffer is bound, so GL reads straight from this vector, 8 floats a quad; it must
            // not grow or go away while drawing.
            glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quads.data() + i * 8);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        view.present();
        // The first 251 frames let the driver's own caches fill, so that only growth after them is
        // measured.
        if (frame == 250) settled = residentBytes();
    }
    [[maybe_unused]] const size_t end = residentBytes();
    ASSERT_GT(settled, 0u);
    // Queued unflushed, these 1,500 frames take some 60 MiB more. Under a
    // sanitizer the resident size is mostly the sanitizer's (shadow memory,
    // freed blocks held back, per-thread history), which grows with every
    // block the driver's threads touch: the bound holds for the plain build.
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(end, settled + (size_t(24) << 20)) << "grew from " << settled << " to " << end << " bytes";
#endif
    glDeleteProgram(program);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The link must be replaced by a new file at that name. Were it followed, the picture would
// overwrite the text in victim.txt.
TEST(GLViewTest, CaptureReplacesASymlinkPlantedAtTheNameInsteadOfWritingThroughIt) {
    GLView view("link", 8, 8, 32, false, {1});
    testing_support::TempDir dir;
    const std::string victim = dir.file("victim.txt");
    testing_support::writeFile(victim, "keep me");
    ASSERT_EQ(symlink(victim.c_str(), dir.file("shot.png").c_str()), 0);
    view.capture(dir.file("shot.png"));
    EXPECT_EQ(testing_support::readFile(victim), "keep me");
    EXPECT_FALSE(std::filesystem::is_symlink(dir.file("shot.png")));
    // The PNG signature carries these letters after its first byte.
    EXPECT_EQ(testing_support::readFile(dir.file("shot.png")).substr(1, 3), "PNG");
    // Nothing else is left in the folder.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) files += entry.is_regular_file();
    // The victim and the picture; a temporary file left behind would make three.
    EXPECT_EQ(files, 2u);
}

TEST(GLViewTest, CaptureRefusesAFormatItCannotWrite) {
    GLView view("fmt", 8, 8, 32, false, {1});
    testing_support::TempDir dir;
    EXPECT_THROW(view.capture(dir.file("shot.gif")), std::exception);
    EXPECT_THROW(view.capture(dir.file("missing/shot.png")), std::exception);
    // Neither failure may leave a partial or temporary file.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
