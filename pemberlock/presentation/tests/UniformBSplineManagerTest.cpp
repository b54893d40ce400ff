/*
 * Drives a store of sampled B-splines through its Lua functions and looks at the result both from
 * Lua and in the C++ objects. Creating a spline samples its curve into points with a running share
 * of the total length, so a lookup at t finds a place by distance travelled. Lua holds numeric
 * ids, and the manager turns them back into splines. Drawing goes to a recording context, where
 * rectangles, colours and render state can be read afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/gr/recording/RecordingContext.h"
#include "engine/lua/LuaState.h"
#include "pemberlock/presentation/UniformBSplineManager.h"

namespace {

// Keeps the exact colour words, which a float record rounds.
class ColourContext : public gr::RecordingContext {
public:
    // Passing the call on keeps the usual record, so each rectangle adds one colour and one
    // record. Nothing empties colours between the calls of a test.
    void fillRect(uint32_t argb, int x, int y, int width, int height, int blendMode) override {
        colours.push_back(argb);
        gr::RecordingContext::fillRect(argb, x, y, width, height, blendMode);
    }
    std::vector<uint32_t> colours;
};

class BSplines : public ::testing::Test {
protected:
    // The table becomes a Lua global before the manager is built on it; scripts then reach the
    // manager's functions as native.UniformBSplineManager.
    BSplines() : native(&state), context(new ColourContext) {
        state.getGlobals()->set("native", static_cast<const lua::LuaTable&>(native));
        manager = std::make_unique<UniformBSplineManager>(&native, &state, context.get());
    }
    void run(const std::string& chunk) { state.executeBuffer(chunk.data(), int(chunk.size()), "test", nullptr); }
    float number(const std::string& expression) {
        run("result = " + expression);
        return state.getGlobals()->get<float>("result");
    }
    // Goes through tostring, so an exact 0 is compared as "0" and a nil would show as "nil".
    std::string text(const std::string& expression) {
        run("result = tostring(" + expression + ")");
        return state.getGlobals()->get<std::string>("result");
    }

    lua::LuaState state;
    lua::LuaTable native;
    lang::Ptr<ColourContext> context;
    // Last member, so it is destroyed before the context, table and Lua state whose addresses it
    // was given.
    std::unique_ptr<UniformBSplineManager> manager;
};

constexpr const char* kLine =
    "B = native.UniformBSplineManager\n"
    "line = B.create({ {x=0,y=0}, {x=1,y=0}, {x=2,y=0}, {x=3,y=0} }, 4)\n";

// Four points make a single span, which for these runs from x = 1 to 2. The samples sit at its
// start and at each quarter but not at its end, so the last is 1.75 and the length 0.75.
TEST_F(BSplines, FourCollinearPointsSampleTheMiddleSpan) {
    run(kLine);
    BSpline* s = manager->find(0);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->count, 4);
    const float xs[] = {1, 1.25f, 1.5f, 1.75f};
    // Entry k is the share of the length reached at sample k + 1: 0.25 / 0.75 = 1/3, then 2/3,
    // then 1. The last sample has no successor and stays at 1.
    const float fractions[] = {1.0f / 3, 2.0f / 3, 1, 1};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(s->points[k].x, xs[k], 1e-6) << k;
        EXPECT_EQ(s->points[k].y, 0) << k;
        EXPECT_NEAR(s->fractions[k], fractions[k], 1e-6) << k;
    }
    EXPECT_NEAR(number("B.getLength(line)"), 0.75, 1e-6);

    // t = 0.5 means 0.375 of the way along 0.75, so x = 1.375, halfway between two samples. Values
    // outside 0 to 1 are held at the ends, and NaN (0/0) gives the start.
    struct Case {
        const char* t;
        float x;
    } cases[] = {{"0", 1}, {"-3", 1}, {"0/0", 1}, {"0.5", 1.375f}, {"0.25", 1.1875f}, {"1", 1.75f}, {"7", 1.75f}};
    for (const Case& c : cases) {
        run(std::string("x, y = B.getValueAt(line, ") + c.t + ")");
        EXPECT_NEAR(state.getGlobals()->get<float>("x"), c.x, 1e-6) << c.t;
        EXPECT_EQ(text("y"), "0") << c.t;
    }
}

TEST_F(BSplines, IncreasingLookupsFromTheHintMatchFreshOnes) {
    run("B = native.UniformBSplineManager\n"
        "s = B.create({ {x=0,y=0}, {x=4,y=1}, {x=1,y=5}, {x=7,y=3}, {x=2,y=9}, {x=8,y=8} }, 10)");
    BSpline* s = manager->find(0);
    // Six points give 6 - 3 = 3 spans of 10 samples each.
    ASSERT_EQ(s->count, 30);
    for (int i = 0; i <= 100; ++i) {
        const float t = static_cast<float>(i) / 100;
        float x = 0, y = 0, fx = 0, fy = 0;
        s->getValueAt(t, x, y);
        // Works on a copy, so that clearing the hint leaves the spline's own hint to advance with
        // t.
        BSpline fresh = *s;
        fresh.hint = 0;
        fresh.getValueAt(t, fx, fy);
        EXPECT_FLOAT_EQ(x, fx) << t;
        EXPECT_FLOAT_EQ(y, fy) << t;
    }
    // Going back (below the hint) starts again from the beginning.
    float x = 0, y = 0;
    // The loop ended at t = 1 with the hint near the end; a lookup that only searched forwards
    // would miss this place.
    s->getValueAt(0.01f, x, y);
    EXPECT_LT(s->hint, 2);
    // Arc-length sampling: equal steps of t cover equal distances.
    float px = 0, py = 0, previous = -1;
    s->getValueAt(0.3f, px, py);
    for (float t : {0.4f, 0.5f}) {
        s->getValueAt(t, x, y);
        const float d = std::hypot(x - px, y - py);
        if (previous >= 0) {
            // Distances are measured as straight chords, which fall a little short of the arc
            // where the path bends, hence the 5 percent.
            EXPECT_NEAR(d, previous, previous * 0.05f);
        }
        previous = d;
        px = x;
        py = y;
    }
}

TEST_F(BSplines, IdsAreSlotsKeptAcrossDeletesUntilClear) {
    run(kLine);
    EXPECT_EQ(number("B.create({ {x=0,y=0}, {x=1,y=0}, {x=2,y=0}, {x=3,y=0} }, 2)"), 1);
    run("B.delete(0)");
    EXPECT_EQ(number("B.getLength(0)"), 0);
    // select('#') counts the returned values: an unknown or deleted spline returns none at all,
    // not nil.
    EXPECT_EQ(number("select('#', B.getValueAt(0, 0.5))"), 0);
    EXPECT_EQ(number("B.getLength(1)"), 0.5f);
    // Slot 0 is free, but the new spline gets 2: a deleted id is not handed out again, so an old
    // copy of it cannot reach another spline.
    EXPECT_EQ(number("B.create({ {x=0,y=0}, {x=1,y=0}, {x=2,y=0}, {x=3,y=0} }, 2)"), 2);
    run("B.delete(0); B.delete(-1); B.delete(99); B.delete(1e30); B.delete(0/0)");  // nothing
    EXPECT_EQ(number("select('#', B.getValueAt(5, 0.5))"), 0);
    // After clear the numbering restarts at 0, so ids kept from before may then name new splines.
    run("B.clear()");
    EXPECT_EQ(manager->countSlots(), 0);
    EXPECT_EQ(number("B.create({ {x=0,y=0}, {x=1,y=0}, {x=2,y=0}, {x=3,y=0} }, 2)"), 0);
}

TEST_F(BSplines, DegenerateInputGivesDefinedResults) {
    run("B = native.UniformBSplineManager");
    struct Case {
        const char* points;
        const char* samples;
        int count;
    } cases[] = {
        {"{}", "4", 0},
        {"{ {x=0,y=0}, {x=1,y=0}, {x=2,y=0} }", "4", 0},
        {"{ {x=0,y=0}, {x=1,y=0}, {x=2,y=0}, {x=3,y=0} }", "0", 0},
        {"{ {x=0,y=0}, {x=1,y=0}, {x=2,y=0}, {x=3,y=0} }", "-5", 0},
        {"{ {x=0,y=0}, {x=1,y=0}, {x=2,y=0}, {x=3,y=0} }", "0/0", 0},
        {"{ {x=0,y=0}, {x=1,y=0}, {x=2,y=0}, {x=3,y=0}, {x=4,y=0} }", "3e9", 0},  // past a 32-bit count
        {"{ {x=0,y=0}, {x=1,y=0}, 'x', {x=3,y=0}, {x=4,y=0} }", "4", 0},          // ends at the first non-table
        {"{ {x=2,y=3}, {x=2,y=3}, {x=2,y=3}, {x=2,y=3}, {x=2,y=3} }", "8", 16},   // every point coincides
    };
    for (const Case& c : cases) {
        const float id = number(std::string("B.create(") + c.points + ", " + c.samples + ")");
        BSpline* s = manager->find(id);
        // Input that yields no samples still takes a slot and returns a valid id, only with a
        // count of 0.
        ASSERT_NE(s, nullptr) << c.points;
        EXPECT_EQ(s->count, c.count) << c.points << " " << c.samples;
        run("n = select('#', B.getValueAt(" + std::to_string(int(id)) + ", 0.5))");
        const int values = int(state.getGlobals()->get<float>("n"));
        EXPECT_EQ(values, c.count ? 2 : 0) << c.points;
        if (c.count) {
            EXPECT_LT(s->length, 1e-5);  // the weights' float sum leaves only rounding
            for (float t : {0.0f, 0.3f, 0.999f, 1.0f}) {
                float x = 0, y = 0;
                ASSERT_TRUE(s->getValueAt(t, x, y));
                EXPECT_NEAR(x, 2, 1e-5) << t;
                EXPECT_NEAR(y, 3, 1e-5) << t;
            }
        }
        // Also run for the empty splines and for the one whose points coincide, which has no
        // direction to take an angle from. The loop below checks that what was recorded stays
        // finite.
        run("B.drawWindSplines(" + std::to_string(int(id)) + ", 0.5, 10, 0.3, 1, 0, 0, 1)");
    }
    for (const auto& r : context->records()) {
        EXPECT_TRUE(std::isfinite(r.state.x) && std::isfinite(r.state.y) && std::isfinite(r.state.angle)) << r.op;
    }
}

TEST_F(BSplines, AWindStreakSwellsInItsMiddle) {
    run("B = native.UniformBSplineManager\n"
        "s = B.create({ {x=0,y=0}, {x=0,y=0}, {x=100,y=0}, {x=200,y=0}, {x=200,y=0} }, 20)");
    // An unusual clip, set so that the reset is visible below even though this call draws nothing.
    context->getRenderState().clip = gr::Rect(1, 2, 3, 4);
    run("B.drawWindSplines(s, 0, 20, 0.3, 1, 0, 0, 1)");
    EXPECT_TRUE(context->ops("fillRect").empty());  // the whole streak lies before the path
    EXPECT_EQ(context->getRenderState().clip.getLeft(), -32000);  // the state is reset first

    run("B.drawWindSplines(s, 0.5, 20, 0.3, 1, 0, 0, 2)");
    std::vector<int> heights;
    std::vector<unsigned> tops;
    for (const auto& r : context->records()) {
        if (r.op != "fillRect") continue;
        heights.push_back(int(r.values[4]));
        // Every rectangle sits at the local origin; its place and angle on the path come from the
        // render state.
        EXPECT_EQ(r.values[1], 0);
        EXPECT_EQ(r.values[2], 0);
        EXPECT_EQ(r.values[5], 0);
        EXPECT_NEAR(r.state.angle, 0, 1e-6);  // the path runs along x
    }
    for (uint32_t argb : context->colours) tops.push_back(argb >> 24);
    // Nineteen rectangles put number 9 in the exact middle, with nine on either side.
    ASSERT_EQ(heights.size(), 19u);
    ASSERT_EQ(tops.size(), 19u);
    EXPECT_LT(heights.front(), heights[9] / 5);
    EXPECT_LT(heights.back(), heights[9] / 5);
    EXPECT_EQ(heights[9], 40);  // f = 0.5: 20 x zoom
    // Half of 255 is 127.5, cut to 127.
    EXPECT_EQ(tops[9], 127u);
    for (size_t i = 1; i <= 9; ++i) EXPECT_GE(heights[i], heights[i - 1]) << i;
    for (size_t i = 10; i < heights.size(); ++i) EXPECT_LE(heights[i], heights[i - 1]) << i;
}

}  // namespace
