// A toolkit screen drawn for real on llvmpipe and read back: backgrounds,
// the error bubble, a button, text in the system fonts and a link's
// underline, then the whole picture against its golden.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "cloud/loginui/Button.h"
#include "cloud/loginui/Fonts.h"
#include "cloud/loginui/ImageView.h"
#include "cloud/loginui/SErrorPopup.h"
#include "cloud/loginui/SHVBox.h"
#include "cloud/loginui/SLinkLabel.h"
#include "cloud/loginui/Screen.h"
#include "cloud/loginui/Window.h"
#include "engine/game/LabelPool.h"
#include "engine/game/TextRasteriser.h"
#include "engine/gr/gles2/GL_Context.h"
#include "engine/io/ByteArrayOutputStream.h"
#include "engine/io/FileFormat.h"
#include "engine/io/AppFolders.h"
#include "testing/EventPump.h"
#include "testing/HeadlessGL.h"
#include "testing/ImageCompare.h"
#include "testing/TempDir.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using namespace qcs::ui;

constexpr int W = 240;
constexpr int H = 160;

// 0xAABBGGRR of an opaque colour, as pictures hold them.
uint32_t rgb(unsigned r, unsigned g, unsigned b) { return 0xFF000000u | b << 16 | g << 8 | r; }

// Near white: the text's own pixels, antialiased edges aside.
bool light(uint32_t abgr) { return (abgr & 0xFF) > 200 && ((abgr >> 8) & 0xFF) > 200 && ((abgr >> 16) & 0xFF) > 200; }

class LoginToolkitOnGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        try {
            gl = std::make_unique<testing_support::HeadlessGL>(W, H);
        } catch (const std::exception& e) {
            GTEST_SKIP() << "no GL context: " << e.what();
        }
        context = gr::gles2::GL_Context::create(W, H, 0, nullptr);
        game::TextRasteriser::set(nullptr);
        Fonts::clear();
        Screen s;
        s.width = W;
        s.height = H;
        Screen::set(s);
        savedBundle = io::getBundleRoot();
        io::setBundleRoot(dir.path() + "/bundle/");
    }
    void TearDown() override {
        io::setBundleRoot(savedBundle);
        game::LabelPool::getInstance().clear();
        Screen::set(Screen());
        context = nullptr;
        gl.reset();
    }
    testing_support::Picture capture() {
        lang::Ptr<io::ByteArrayOutputStream> out(new io::ByteArrayOutputStream());
        context->captureScreen(*out, io::FileFormat::PNG);
        const auto& bytes = *out->getBuffer();
        return testing_support::decodePng(std::string(bytes.begin(), bytes.end()));
    }

#if defined(__SANITIZE_ADDRESS__)
    // Mesa's own allocations outlive the test.
    __lsan::ScopedDisabler mesaAllocations;
#endif
    // A picture of our own as a bundle image: columns of colours from a
    // list, each colour covering the given number of columns, rows alike.
    void image(const std::string& name, std::vector<std::pair<uint32_t, int>> columns, int height) {
        testing_support::Picture p;
        for (auto& [c, n] : columns) p.width += n;
        p.height = height;
        for (int y = 0; y < height; ++y)
            for (auto& [c, n] : columns)
                for (int i = 0; i < n; ++i)
                    for (int k = 0; k < 4; ++k) p.rgba.push_back(uint8_t(c >> (8 * k)));
        const std::string path = dir.path() + "/bundle/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        testing_support::writePng(path, p);
    }
    testing_support::Picture frame(Window& window) {
        context->clear(0xFF000000, true, true, false);
        window.render(context.get());
        context->flush();
        return capture();
    }

    std::string savedBundle;
    testing_support::TempDir dir;
    std::unique_ptr<testing_support::HeadlessGL> gl;
    lang::Ptr<gr::gles2::GL_Context> context;
};

TEST_F(LoginToolkitOnGLTest, ASignInLikeScreenDrawsItsPartsWhereTheyAre) {
    auto window = std::make_shared<Window>(Rect{0, 0, W, H});
    window->setBackgroundColor(0xFF203040u);

    auto button = std::make_shared<Button>(Rect{20, 100, 90, 36});
    button->setBackgroundColor(Button::Normal, 0xFF2E8B57u);
    button->setTitle("Sign in");
    button->titleLabel().setFont("OpenSans-CondensedBold", 16);
    button->titleLabel().setTextColor(0xFFFFFFFFu);
    window->addSubview(button);

    auto link = std::make_shared<qcs::SLinkLabel>("https://example.org/help");
    link->setFont("OpenSans", 13);
    link->setTextColor(0xFFFFD700u);
    link->setText("Forgot password?");
    link->sizeToFit();
    link->setFrame({118, 110, link->frame().width, link->frame().height});
    window->addSubview(link);

    auto row = std::make_shared<qcs::SHVBox>();
    row->setFrame({0, 70, W, 20});
    row->setSpacing(8);
    for (uint32_t colour : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}) {
        auto dot = std::make_shared<View>(Rect{0, 0, 12, 12});
        dot->setBackgroundColor(colour);
        row->addSubview(dot);
    }
    window->addSubview(row);

    auto popup = std::make_shared<qcs::SErrorPopup>();
    popup->setText("Wrong password");
    window->addSubview(popup);
    popup->anchorToRect({180, 10, 24, 24});

    // A hidden view and a transparent one draw nothing.
    auto hidden = std::make_shared<View>(Rect{0, 0, 10, 10});
    hidden->setBackgroundColor(0xFFFFFFFFu);
    hidden->setHidden(true);
    window->addSubview(hidden);
    auto faded = std::make_shared<View>(Rect{0, 140, 240, 20});
    faded->setBackgroundColor(0xFFFFFFFFu);
    faded->setAlpha(0.5f);
    window->addSubview(faded);

    context->clear(0xFF000000, true, true, false);
    window->render(context.get());
    context->flush();
    const testing_support::Picture shot = capture();
    ASSERT_EQ(shot.width, W);

    EXPECT_EQ(shot.at(3, 3), rgb(0x20, 0x30, 0x40)) << "the hidden view drew nothing";
    EXPECT_EQ(shot.at(22, 102), rgb(0x2E, 0x8B, 0x57)) << "the button's corner";
    // The three dots are centred: 12 + 8 + 12 + 8 + 12 = 52 from x 94.
    EXPECT_EQ(row->subviews()[0]->frame().x, 94);
    EXPECT_EQ(shot.at(100, 85), rgb(255, 0, 0));
    EXPECT_EQ(shot.at(120, 85), rgb(0, 255, 0));
    EXPECT_EQ(shot.at(140, 85), rgb(0, 0, 255));
    EXPECT_EQ(shot.at(100, 76), rgb(0x20, 0x30, 0x40)) << "the dots sit on the box's bottom (78 to 90)";
    EXPECT_EQ(shot.at(100, 89), rgb(255, 0, 0));
    // Half white over the background.
    const uint32_t half = shot.at(5, 150);
    EXPECT_NEAR(int(half & 0xFF), (0x20 + 255) / 2, 2);

    // The bubble: its frame is the bubble's colour, with white text inside.
    const Rect p = popup->frame();
    EXPECT_EQ(p.width, 211);
    EXPECT_EQ(p.y, 32);
    int white = 0;
    for (int y = int(p.y); y < int(p.bottom()); ++y)
        for (int x = int(p.x); x < int(p.right()); ++x) white += light(shot.at(x, y));
    EXPECT_GT(white, 20) << "the message is drawn";
    EXPECT_NE(shot.at(int(p.x) + 2, int(p.y) + 2), rgb(0x20, 0x30, 0x40));

    // The link's underline is a full row of its colour near its bottom edge.
    const Rect l = link->frame();
    const Rect u = link->underlineRect();
    const int row0 = int(std::round(l.y + u.y));
    int gold = 0;
    for (int x = int(l.x); x < int(l.right()); ++x) gold += shot.at(x, row0) == rgb(0xFF, 0xD7, 0x00);
    EXPECT_GE(gold, int(l.width) - 1);
    EXPECT_LT(u.y, l.height) << "the line sits just above the bottom edge";

    // The button's title in white inside it.
    int title = 0;
    for (int y = 100; y < 136; ++y)
        for (int x = 20; x < 110; ++x) title += light(shot.at(x, y));
    EXPECT_GT(title, 20);

    EXPECT_TRUE(testing_support::matchesGolden(
        shot, testing_support::sourcePath("cloud/loginui/tests/golden/toolkit-screen.png"), 24,
        testing_support::keptFolderFor(dir.path())));
}

TEST_F(LoginToolkitOnGLTest, TheBubbleImageStretchesItsMiddleAndKeepsItsCaps) {
    // 40 red columns, 1 green, 40 blue; the rows alike do not matter here.
    image("halverndata/images/identity/error_popup_one_row.png",
          {{rgb(255, 0, 0), 40}, {rgb(0, 255, 0), 1}, {rgb(0, 0, 255), 40}}, 41);
    auto window = std::make_shared<Window>(Rect{0, 0, W, H});
    auto popup = std::make_shared<qcs::SErrorPopup>();
    popup->label().setText("");
    window->addSubview(popup);
    popup->setFrame({10, 10, 211, 50});
    const testing_support::Picture shot = frame(*window);
    EXPECT_EQ(shot.at(12, 30), rgb(255, 0, 0));
    EXPECT_EQ(shot.at(48, 30), rgb(255, 0, 0)) << "the left cap keeps its 40 columns";
    // The one green column spans the middle (its edges blend as the texture
    // is filtered).
    for (int x : {70, 116, 160}) EXPECT_EQ(shot.at(x, 30), rgb(0, 255, 0)) << "the middle column stretches, x " << x;
    EXPECT_EQ(shot.at(183, 30), rgb(0, 0, 255));
    EXPECT_EQ(shot.at(219, 30), rgb(0, 0, 255));
    EXPECT_EQ(shot.at(222, 30), rgb(0, 0, 0)) << "nothing past the bubble";
}

TEST_F(LoginToolkitOnGLTest, AnImageViewPlaysItsImagesOnTheFrameClock) {
    const uint32_t colours[] = {rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255)};
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        const std::string name = "halverndata/images/identity/dot-" + std::to_string(i + 1);
        image(name + ".png", {{colours[i], 8}}, 8);
        names.push_back(name);
    }
    auto window = std::make_shared<Window>(Rect{0, 0, W, H});
    auto dots = std::make_shared<ImageView>(Rect{20, 20, 16, 16});
    dots->setAnimationImages(names);
    dots->setAnimationDuration(0.3f);
    dots->setImageName("halverndata/images/identity/no-such-image");
    window->addSubview(dots);
    EXPECT_EQ(frame(*window).at(28, 28), rgb(0, 0, 0)) << "a missing image draws nothing";
    // A name that would leave the bundle is refused like a missing image
    // (the picture lies beside the bundle, inside the temporary folder).
    image("../outside.png", {{rgb(255, 255, 255), 8}}, 8);
    dots->setImageName("../outside.png");
    EXPECT_EQ(frame(*window).at(28, 28), rgb(0, 0, 0));
    dots->startAnimating();
    // Frame by frame for two thirds of a second: the pictures follow one another in
    // order, a tenth of a second (six frames) each, and start again: the
    // seventh comes at frame 36.
    std::vector<uint32_t> seen;
    for (int i = 0; i < 40; ++i) {
        const uint32_t now = frame(*window).at(28, 28);
        if (seen.empty() || seen.back() != now) seen.push_back(now);
        testing_support::pumpFrames(1);
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{colours[0], colours[1], colours[2], colours[0], colours[1], colours[2],
                                           colours[0]}));
    dots->stopAnimating();
    dots->setFallbackColor(0xFF808080u);
    EXPECT_EQ(frame(*window).at(28, 28), rgb(0x80, 0x80, 0x80));
}

}  // namespace
