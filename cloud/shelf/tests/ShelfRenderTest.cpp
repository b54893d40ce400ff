// The shelf's drawing: what it draws in each state on a recording context,
// and a golden picture of the open panel on llvmpipe.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "cloud/shelf/tests/ShelfTestSupport.h"
#include "engine/gr/gles2/GL_Context.h"
#include "engine/io/ByteArrayOutputStream.h"
#include "engine/io/FileFormat.h"
#include "testing/HeadlessGL.h"
#include "testing/ImageCompare.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace quilmshelf::testing {
namespace {

using Record = gr::RecordingContext::Record;

std::vector<Record> recordsOf(const gr::RecordingContext& c, const std::string& op) {
    std::vector<Record> out;
    for (const Record& r : c.records())
        if (r.op == op) out.push_back(r);
    return out;
}

uint32_t argbOf(const Record& fill) {
    return static_cast<uint32_t>(std::llround(double(fill.values[0])));
}

// Every field of the 2D state that a drawing could leave changed.
::testing::AssertionResult sameState(const gr::Context::RenderState& a, const gr::Context::RenderState& b) {
    if (a.clip != b.clip) return ::testing::AssertionFailure() << "clip";
    if (a.x != b.x || a.y != b.y) return ::testing::AssertionFailure() << "translation";
    if (a.scaleX != b.scaleX || a.scaleY != b.scaleY) return ::testing::AssertionFailure() << "scale";
    if (a.m00 != b.m00 || a.m01 != b.m01 || a.m10 != b.m10 || a.m11 != b.m11)
        return ::testing::AssertionFailure() << "rotation";
    if (a.alpha != b.alpha || a.saturation != b.saturation) return ::testing::AssertionFailure() << "alpha";
    return ::testing::AssertionSuccess();
}

gr::Context::RenderState oddState() {
    gr::Context::RenderState s;
    s.clip = gr::Rect(1, 2, 150, 55);
    s.x = 3;
    s.y = 4;
    s.scaleX = 1.5f;
    s.scaleY = 0.5f;
    s.alpha = 0.75f;
    return s;
}

TEST_F(ShelfTest, TheClosedShelfDrawsOnlyItsHandleAndBubbleAndNoDimming) {
    closedShelf();
    context->setRenderState(oddState());
    context->clearRecords();
    shelf->render();
    EXPECT_TRUE(recordsOf(*context, "fillRect").empty());
    // Handle, bubble, then the count "3" in the bubble's font.
    const std::vector<Record> draws = recordsOf(*context, "draw");
    ASSERT_EQ(draws.size(), 3u);
    // In panel units from the origin at (200, panelY), panelY being
    // (60 - 30) / (1 / 1 + 1): the handle's pivot on the origin.
    EXPECT_EQ(draws[0].state.x, 200);
    EXPECT_EQ(draws[0].state.y, 15);
    EXPECT_EQ(draws[0].state.scaleX, 1);
    EXPECT_EQ(draws[0].values[0], -8);
    EXPECT_EQ(draws[0].values[1], 0);
    EXPECT_EQ(draws[1].values[0], -9);  // bubble
    EXPECT_TRUE(sameState(context->getRenderState(), oddState()));
}

TEST_F(ShelfTest, WithEveryGameCurrentThereIsNoBubble) {
    opener->schemes = {"https", "game0-v2", "game1-v2", "game2-v2"};
    closedShelf();
    context->clearRecords();
    shelf->render();
    EXPECT_EQ(recordsOf(*context, "draw").size(), 1u);  // the handle alone
}

TEST_F(ShelfTest, TheDimmingGrowsFromNothingClosedToTheCatalogsAlphaOpen) {
    closedShelf();
    begin(196, 20);
    frame();
    move(196, 20);
    frame();
    ASSERT_EQ(impl().state, QuilmShelf::STATE_DRAGGING);
    context->clearRecords();
    shelf->render();  // dragging, still at the closed position
    EXPECT_TRUE(recordsOf(*context, "fillRect").empty());
    end(196, 20);
    frames(120);
    ASSERT_EQ(impl().state, QuilmShelf::STATE_OPEN);
    context->clearRecords();
    shelf->render();
    const std::vector<Record> fills = recordsOf(*context, "fillRect");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(argbOf(fills[0]), 0x80000000u);
    EXPECT_EQ(fills[0].values[3], 200);  // the whole screen
    EXPECT_EQ(fills[0].values[4], 60);
}

TEST_F(ShelfTest, TheOpenPanelClipsItsIconsAndDrawsDotsAndDecorations) {
    openShelf(5);
    context->setRenderState(oddState());
    context->clearRecords();
    shelf->render();
    EXPECT_TRUE(sameState(context->getRenderState(), oddState()));

    const std::vector<Record> quads = recordsOf(*context, "drawQuad");
    ASSERT_EQ(quads.size(), 5u);  // every item; the clip cuts the others off
    for (const Record& q : quads) {
        EXPECT_EQ(q.state.clip, gr::Rect(160, 0, 200, 60));
        EXPECT_EQ(q.shader, "");
    }
    // Item 0 not installed: its missing-icon sprite at the icon's rectangle,
    // top left (12 - 4, 15 - 4) of the panel at (160, 15).
    EXPECT_EQ(quads[0].values[0], 168);
    EXPECT_EQ(quads[0].values[1], 26);
    // Three page dots centred on the background, the first one selected,
    // then the decoration.
    const std::vector<Record> draws = recordsOf(*context, "draw");
    std::vector<float> dotXs;
    for (const Record& d : draws)
        if (d.values[2] == 2 && d.values[3] == 2) dotXs.push_back(d.values[0]);
    EXPECT_EQ(dotXs, (std::vector<float>{13, 17, 21}));  // (40 - 12) / 2 + i * 4 - pivot 1
    EXPECT_EQ(draws.back().values[2], 40);  // "deco1"
    EXPECT_EQ(draws.back().values[3], 2);
}

TEST_F(ShelfTest, TheGamesSeeThroughStateDoesNotReachTheShelf) {
    openShelf(5);
    gr::Context::RenderState faded = oddState();
    faded.alpha = 0.25f;
    faded.saturation = 0.5f;
    context->setRenderState(faded);
    context->clearRecords();
    shelf->render();
    size_t drawn = 0;
    for (const Record& r : context->records()) {
        if (r.op != "draw" && r.op != "drawQuad" && r.op != "fillRect") continue;
        ++drawn;
        EXPECT_EQ(r.state.alpha, 1.0f) << r.op;
        EXPECT_EQ(r.state.saturation, 1.0f) << r.op;
    }
    EXPECT_GT(drawn, 5u);
    EXPECT_TRUE(sameState(context->getRenderState(), faded));
}

// The layout, the drawing and the touches all take the panel as the
// background's rectangle from the panel's origin, whatever its pivot.
TEST_F(ShelfTest, ABackgroundWithAnotherPivotIsDrawnLaidOutAndTouchedAsOne) {
    std::vector<fixture::SheetSprite> ui = fixture::uiSprites();
    ui[0].pivotX = 10;  // "bg"
    ui[0].pivotY = 6;
    makeShelf();
    impl().pendingAssets = fixture::raw(3, fixture::common(), ui);
    shelf->setAllowed(true);
    shelf->setInputCapturing(true);
    frames(60);
    tap(kWidth - 4, 20);
    frames(120);
    ASSERT_EQ(impl().state, QuilmShelf::STATE_OPEN);
    context->clearRecords();
    shelf->render();
    // The background first after the handle and bubble: its top-left corner on the origin.
    std::vector<Record> draws = recordsOf(*context, "draw");
    ASSERT_GE(draws.size(), 4u);
    EXPECT_EQ(draws[3].values[0], 0);
    EXPECT_EQ(draws[3].values[1], 0);
    // Icons in the middle of their cells, clipped at the background's left edge.
    EXPECT_FLOAT_EQ(impl().assets->items[0].x, 12);
    EXPECT_FLOAT_EQ(impl().assets->items[1].x, 28);
    for (const Record& q : recordsOf(*context, "drawQuad")) EXPECT_EQ(q.state.clip, gr::Rect(160, 0, 200, 60));
    // A tap near the background's right edge is on the panel and keeps it open.
    tap(kWidth - 2, 40);
    frames(30);
    EXPECT_EQ(impl().state, QuilmShelf::STATE_OPEN);
    // The icon where it is drawn: item 1, not installed, opens its store page.
    tap(kWidth - 40 + 28, 15 + 15);
    EXPECT_EQ(opener->opened, (std::vector<std::string>{"https://store.example/game1"}));
}

TEST_F(ShelfTest, APressedIconIsDrawnWithThePressedEffectUnlessTheStripMoved) {
    openShelf(2);
    begin(172, 30);
    frame();
    context->clearRecords();
    shelf->render();
    std::vector<Record> quads = recordsOf(*context, "drawQuad");
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[0].shader, "2d-sprite-modulate");
    EXPECT_EQ(quads[0].values.size(), 12u + 8u + 16u);  // with the halving colours
    EXPECT_EQ(quads[0].values[20], 127);
    EXPECT_EQ(quads[1].shader, "");
    move(176, 30);  // more than 3 % of the icon's width
    frame();
    context->clearRecords();
    shelf->render();
    quads = recordsOf(*context, "drawQuad");
    EXPECT_EQ(quads[0].shader, "");
    end(176, 30);
    frame();
}

TEST_F(ShelfTest, ASinglePageHasNoDotsAndDecorationsAreOptional) {
    nlohmann::json c = fixture::common();
    c["decorationBase"] = "none";
    openShelf(2, c);
    context->clearRecords();
    shelf->render();
    for (const Record& d : recordsOf(*context, "draw")) {
        EXPECT_FALSE(d.values[2] == 2 && d.values[3] == 2) << "a page dot";
        EXPECT_FALSE(d.values[2] == 40 && d.values[3] == 2) << "a decoration";
    }
}

TEST_F(ShelfTest, AScreenWithoutHeightDrawsNoPanelAndLeavesInputSound) {
    context = new gr::RecordingContext(kWidth, 0);
    makeShelf();
    handOver(3);
    shelf->setAllowed(true);
    shelf->setInputCapturing(true);
    frames(60);
    impl().enterState(QuilmShelf::STATE_OPEN);
    context->clearRecords();
    begin(1e30f, -1e30f);  // positions far outside any int
    frame();
    move(std::nanf(""), 5);
    frame();
    end(0, 0);
    frame();
    EXPECT_TRUE(recordsOf(*context, "draw").empty());
    EXPECT_TRUE(recordsOf(*context, "drawQuad").empty());
    EXPECT_EQ(impl().scale, 1.0f);  // the last good scale stays
}

// On real pixels.
class ShelfOnGL : public ShelfTest {
protected:
    static constexpr int kW = 160, kH = 120;  // scale 2

    void SetUp() override {
        ShelfTest::SetUp();
        try {
            gl = std::make_unique<testing_support::HeadlessGL>(kW, kH);
        } catch (const std::exception& e) {
            GTEST_SKIP() << "no GL context: " << e.what();
        }
        glContext = gr::gles2::GL_Context::create(kW, kH, 0, nullptr);
    }
    void TearDown() override {
        ShelfTest::TearDown();
        glContext = nullptr;
        gl.reset();
    }
    gr::Context* screen() override { return glContext.get(); }

    testing_support::Picture drawFrame() {
        glContext->clear(0xFF303030u, true, false, false);
        shelf->render();
        glContext->flush();
        lang::Ptr<io::ByteArrayOutputStream> out(new io::ByteArrayOutputStream());
        glContext->captureScreen(*out, io::FileFormat::PNG);
        const auto& bytes = *out->getBuffer();
        return testing_support::decodePng(std::string(bytes.begin(), bytes.end()));
    }

    std::unique_ptr<testing_support::HeadlessGL> gl;
    lang::Ptr<gr::gles2::GL_Context> glContext;
};

TEST_F(ShelfOnGL, TheOpenShelfMatchesItsGoldenPictureAndLeavesTheRenderState) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler mesaAllocations;  // Mesa keeps its allocations to the end
#endif
    opener->schemes = {"https", "game0-v2", "game1"};  // current, outdated, the rest missing
    makeShelf();
    handOver(5);
    shelf->setAllowed(true);
    shelf->setInputCapturing(true);
    frames(60);
    ASSERT_EQ(impl().state, QuilmShelf::STATE_CLOSED);
    const testing_support::Picture closed = drawFrame();
    EXPECT_EQ(closed.at(152, 40) & 0xFFFFFFu, 0x2080F0u);  // the handle (A8B8G8R8)
    EXPECT_EQ(closed.at(20, 60) & 0xFFFFFFu, 0x303030u);   // no dimming

    tap(152, 40);
    frames(120);
    ASSERT_EQ(impl().state, QuilmShelf::STATE_OPEN);
    const testing_support::Picture open = drawFrame();
    EXPECT_TRUE(testing_support::matchesGolden(open, testing_support::sourcePath("cloud/shelf/tests/golden/open-shelf.png"),
                                               2, testing_support::keptFolderFor(appData.path())));
    // The render state the game left, clip included, is the one it finds.
    glContext->getRenderState() = oddState();
    drawFrame();
    EXPECT_TRUE(sameState(glContext->getRenderState(), oddState()));
    glContext->getRenderState() = gr::Context::RenderState();
    // The first icon, current, in its cell: (80 + 12 * 2, 30 + 15 * 2).
    const uint32_t icon = open.at(104, 60);
    EXPECT_GT(icon & 0xFFu, 0x80u);  // red
    // The game is dimmed left of the panel.
    EXPECT_LT(open.at(20, 60) & 0xFFu, 0x30u);
}

}  // namespace
}  // namespace quilmshelf::testing
