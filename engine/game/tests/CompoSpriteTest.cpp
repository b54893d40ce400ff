/*
 * Checks how a composite sprite measures, draws, names and keeps alive the sprites placed in it.
 * The fixture cuts two sprites out of one small image; the tests place them in composites and
 * compare the reported size and pivot, or the quads the drawing context recorded. Bounds are
 * stored in the composite: adding an entry refreshes them, while writing an entry's fields needs
 * an updateBounds call afterwards. Drawing looks at the visibility flag itself, so hiding an entry
 * counts there at once.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/game/CompoSprite.h"
#include "engine/game/SpriteSheet.h"
#include "engine/game/tests/AssetFixtures.h"
#include "engine/game/tests/SceneRecording.h"
#include "engine/lang/WeakPtr.h"

namespace game {
namespace {

// The box has its pivot in the middle and the arm at its top-left corner, so around its position
// the box spans -5 to 5 in x and the arm 0 to 4. The sprite pointers are raw and keep nothing
// alive: a test that lets go of the sheet needs a composite to hold it while it draws.
class Composites : public testing::AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        sheet = new SpriteSheet(testing::labelledImage(*context, "parts", 64, 64));
        box = sheet->addSprite("box", 0, 0, 10, 6, 5, 3);
        arm = sheet->addSprite("arm", 10, 0, 4, 8, 0, 0);
    }
    static std::vector<int> bounds(const CompoSprite& c) {
        return {c.getWidth(), c.getHeight(), c.getPivotX(), c.getPivotY()};
    }
    lang::Ptr<SpriteSheet> sheet;
    Sprite* box = nullptr;
    Sprite* arm = nullptr;
};

TEST_F(Composites, BoundsOfTheVisibleEntries) {
    const float quarter = 1.5707964f;
    // A pivot is the negated left or top edge, so it can lie outside the box: moved to (20, 10),
    // the left edge is 20 - 5 = 15 and pivotX is -15. In the truncated row the edges run from 0.75
    // - 1.25 = -0.5 to 2.0 and become 0 and 2, hence width 2 and pivotX 0.
    struct Case {
        const char* what;
        math::float2 at, scale, flip;
        float angle;
        std::vector<int> expected;  // width, height, pivotX, pivotY
    } cases[] = {
        {"at the origin", {0, 0}, {1, 1}, {1, 1}, 0, {10, 6, 5, 3}},
        {"moved", {20, 10}, {1, 1}, {1, 1}, 0, {10, 6, -15, -7}},
        {"scaled", {0, 0}, {2, 3}, {1, 1}, 0, {20, 18, 10, 9}},
        {"flipped", {0, 0}, {1, 1}, {-1, 1}, 0, {10, 6, 5, 3}},
        // A quarter turn about the pivot: the 10 by 6 box stands 6 wide and
        // 10 tall.
        {"turned", {0, 0}, {1, 1}, {1, 1}, quarter, {6, 10, 3, 5}},
        // Corners truncate toward zero: 2.5 wide at scale 0.25 gives 2.
        {"truncated", {0.75f, 0}, {0.25f, 1}, {1, 1}, 0, {2, 6, 0, 3}},
    };
    for (const Case& c : cases) {
        lang::Ptr<CompoSprite> compo(new CompoSprite());
        compo->addEntry("box", "", box, c.at, c.scale, c.flip, c.angle);
        EXPECT_EQ(bounds(*compo), c.expected) << c.what;
    }
    // Two entries widen one box; hiding one narrows it again once the
    // bounds are recomputed, and none visible gives an empty box.
    lang::Ptr<CompoSprite> two(new CompoSprite());
    two->addEntry("box", 0, 0, box);
    CompoSprite::Entry* second = two->addEntry("arm", 20, 0, arm);
    // The box covers x -5 to 5 and y -3 to 3, the arm at x 20 covers 20 to 24 and 0 to 8; together
    // that is 24 + 5 = 29 wide and 8 + 3 = 11 tall.
    EXPECT_EQ(bounds(*two), (std::vector<int>{29, 11, 5, 3}));
    second->visible = false;
    EXPECT_EQ(bounds(*two), (std::vector<int>{29, 11, 5, 3}));  // fields alone change nothing
    two->updateBounds();
    EXPECT_EQ(bounds(*two), (std::vector<int>{10, 6, 5, 3}));
    two->getEntry(0)->visible = false;
    two->updateBounds();
    EXPECT_EQ(bounds(*two), (std::vector<int>{0, 0, 0, 0}));
    // Values no int holds neither crash nor wrap.
    lang::Ptr<CompoSprite> wild(new CompoSprite());
    wild->addEntry("box", "", box, {std::numeric_limits<float>::quiet_NaN(), 3e38f}, {1, 1}, {1, 1}, 0);
    wild->addEntry("arm", "", arm, {-3e38f, 0}, {1, 1}, {1, 1}, 0);
    // The arm's left edge lies far below the smallest int, so the width is pinned to the largest
    // 32-bit int.
    EXPECT_EQ(wild->getWidth(), 2147483647);
}

TEST_F(Composites, AnchorsPlaceTheBoxAndTheRenderStateComesBack) {
    lang::Ptr<CompoSprite> compo(new CompoSprite());
    compo->addEntry("box", 0, 0, box);
    struct Case {
        Anchor anchor;
        float left, top;  // where the box's top-left corner lands for (100, 50)
    } cases[] = {
        {Anchor{Anchor::TOP, Anchor::LEFT}, 100, 50},
        {Anchor{Anchor::BOTTOM, Anchor::RIGHT}, 90, 44},
        {Anchor{Anchor::VCENTER, Anchor::HCENTER}, 95, 47},
        {Anchor{Anchor::VPIVOT, Anchor::HPIVOT}, 95, 47},
    };
    // RIGHT and BOTTOM take the full size off the point, 100 - 10 = 90 and 50 - 6 = 44. The centre
    // and pivot rows agree because this box has its pivot in the middle.
    for (const Case& c : cases) {
        context->clearRecords();
        compo->draw(context.get(), 100, 50, c.anchor);
        const auto quads = testing::quads(*context);
        ASSERT_EQ(quads.size(), 1u);
        EXPECT_FLOAT_EQ(testing::cornerX(quads[0], 0), c.left);
        EXPECT_FLOAT_EQ(quads[0].values[1], c.top);
        EXPECT_FLOAT_EQ(testing::cornerX(quads[0], 3), c.left + 10);
        EXPECT_FLOAT_EQ(quads[0].values[10], c.top + 6);
    }
    // The state's translation and scale go into the quad; while the entries
    // draw the state is neutral, and afterwards it is as it was.
    gr::Context::RenderState& state = context->getRenderState();
    state.x = 10, state.y = 5, state.scaleX = 2, state.scaleY = 2, state.alpha = 0.5f;
    // A copy, since `state` refers to the live object and would change along with it.
    const gr::Context::RenderState before = state;
    context->clearRecords();
    compo->draw(context.get(), 100, 50, Anchor{Anchor::TOP, Anchor::LEFT});
    const auto quads = testing::quads(*context);
    ASSERT_EQ(quads.size(), 1u);
    // The box's pivot sits at 100 + 5; the state adds 10 and doubles the sum to 230. Half the box
    // at scale 2 is 10, so the edges land at 220 and 240.
    EXPECT_FLOAT_EQ(testing::cornerX(quads[0], 0), (100 + 5 + 10) * 2 - 10);  // origin scaled, pivot 5 at scale 2
    EXPECT_FLOAT_EQ(testing::cornerX(quads[0], 3), (100 + 5 + 10) * 2 + 10);
    EXPECT_EQ(quads[0].state.x, 0);
    EXPECT_EQ(quads[0].state.scaleX, 1);
    EXPECT_EQ(quads[0].state.alpha, 0.5f);
    EXPECT_EQ(context->getRenderState().x, before.x);
    EXPECT_EQ(context->getRenderState().scaleX, before.scaleX);
}

TEST_F(Composites, AFlippedEntryMirrorsAboutItsPosition) {
    lang::Ptr<CompoSprite> compo(new CompoSprite());
    // The arm's pivot is its left edge, so that edge stays on x = 20 and the width of 4 runs
    // backwards to 16.
    compo->addEntry("arm", "", arm, {20, 0}, {1, 1}, {-1, 1}, 0);
    compo->draw(context.get(), 0, 0, Anchor{});
    const auto quads = testing::quads(*context);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_FLOAT_EQ(testing::cornerX(quads[0], 0), 20);  // the sprite's left edge
    EXPECT_FLOAT_EQ(testing::cornerX(quads[0], 1), 16);  // its right edge, mirrored
}

TEST_F(Composites, HiddenEntriesDrawNothing) {
    lang::Ptr<CompoSprite> compo(new CompoSprite());
    compo->addEntry("box", 0, 0, box)->visible = false;
    compo->draw(context.get(), 0, 0, Anchor{});
    EXPECT_TRUE(testing::quads(*context).empty());
}

TEST_F(Composites, EntriesByNameAndReplacement) {
    testing::AssetLog log;
    lang::Ptr<CompoSprite> compo(new CompoSprite());
    compo->addEntry("arm", "left", arm, {0, 0}, {1, 1}, {1, 1}, 0);
    compo->addEntry("box", 0, 0, box);
    // The key joins name and suffix with "#"; the bare name finds nothing and logs that.
    ASSERT_NE(compo->getSpriteEntry("arm#left"), nullptr);
    EXPECT_EQ(compo->getSpriteEntry("arm"), nullptr);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"Composite part(arm) not found!"});

    compo->setSpriteEntry("arm#left", "hand", box);
    EXPECT_EQ(compo->getEntry(0)->name, "hand");  // same place in the order
    EXPECT_EQ(compo->getEntry(0)->getSprite(), box);
    EXPECT_EQ(compo->getSpriteEntry("hand"), compo->getEntry(0));
    EXPECT_EQ(compo->getWidth(), 10);  // bounds follow the new sprite
    compo->setSpriteEntry("nothing", "x", arm);
    EXPECT_EQ(log.messages().back(), "Composite part(nothing) not found!");
    EXPECT_EQ(compo->getEntryCount(), 2);
    EXPECT_EQ(compo->getEntry(2), nullptr);
    EXPECT_EQ(compo->getEntry(-1), nullptr);

    // A second entry of one name takes the index; the first stays drawn.
    compo->addEntry("box", 30, 0, box);
    EXPECT_EQ(compo->getSpriteEntry("box"), compo->getEntry(2));
    EXPECT_EQ(compo->getEntryCount(), 3);
}

TEST_F(Composites, ACompositeKeepsItsSheetsAfterTheirOwnerLetsGo) {
    lang::Ptr<CompoSprite> compo(new CompoSprite());
    compo->addEntry("box", 0, 0, box);
    lang::WeakPtr<SpriteSheet> watch(sheet.get());
    sheet = nullptr;
    // The fixture's reference is gone, so the composite is what keeps the sheet alive here, until
    // it dies itself.
    ASSERT_TRUE(watch.alive());
    compo->draw(context.get(), 0, 0, Anchor{});
    EXPECT_EQ(testing::drawn(*context), std::vector<std::string>{"parts"});
    compo = nullptr;
    EXPECT_FALSE(watch.alive());
}

}  // namespace
}  // namespace game
