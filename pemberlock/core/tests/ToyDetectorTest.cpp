// The toy on the screen: three touches in a fixed triangle, held 11 frames.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/gr/recording/RecordingContext.h"
#include "pemberlock/core/ToyDetector.h"
#include "pemberlock/core/tests/PlatformApiTestSupport.h"

namespace {

using Touches = std::vector<framework::TouchEvent>;

framework::TouchEvent touch(float x, float y, uint32_t id) {
    framework::TouchEvent t;
    t.x = x;
    t.y = y;
    t.id = id;
    return t;
}

// The toy's feet B, A, C at (bx, by), base turned by angle, in points times scale.
Touches toy(float bx, float by, float angle, float scale = 1.0f, const int order[3] = nullptr) {
    const float ux = std::cos(angle), uy = std::sin(angle);
    const float px[3] = {bx, bx + 75 * ux, bx + 33 * ux - 110 * uy};
    const float py[3] = {by, by + 75 * uy, by + 33 * uy + 110 * ux};
    static const int natural[3] = {0, 1, 2};
    if (!order) order = natural;
    Touches t;
    for (int i = 0; i < 3; ++i) t.push_back(touch(px[order[i]] * scale, py[order[i]] * scale, i));
    return t;
}

class ToyDetection : public gametest::PlatformApiTest {
protected:
    void SetUp() override {
        PlatformApiTest::SetUp();
        start();
    }
    int fired() { return std::stoi(game->eval("#events")); }
};

TEST_F(ToyDetection, FiresOnTheEleventhMatchingFrameOncePerPlacement) {
    ToyDetector detector(&game->lua(), &game->context());
    // Frame by frame: what is on the screen, and the events sent so far.
    struct Frame {
        Touches touches;
        int events;
    };
    const Touches on = toy(200, 300, 0.3f);
    std::vector<Frame> frames;
    for (int i = 1; i <= 10; ++i) frames.push_back({on, 0});
    frames.push_back({on, 1});                        // the 11th frame
    for (int i = 0; i < 5; ++i) frames.push_back({on, 1});  // held: no second event
    frames.push_back({Touches(on.begin(), on.begin() + 2), 1});  // lifted a foot
    for (int i = 1; i <= 10; ++i) frames.push_back({on, 1});
    frames.push_back({on, 2});                        // placed again
    for (size_t i = 0; i < frames.size(); ++i) {
        detector.update(frames[i].touches);
        ASSERT_EQ(fired(), frames[i].events) << "frame " << i + 1;
    }
    EXPECT_EQ(game->eval("events[1].name"), "EID_TOY_ACTIVATED");
    EXPECT_EQ(game->eval("events[1].details"), "nil");
}

TEST_F(ToyDetection, AFrameWithTwoOrFourTouchesOrAnotherShapeStartsTheRunAgain) {
    const Touches on = toy(100, 100, 0);
    Touches four = on;
    four.push_back(touch(400, 400, 9));
    Touches wrong = on;
    wrong[2].x += 30;  // C too far from where the toy's third foot stands
    for (const Touches& breaker : {Touches(on.begin(), on.begin() + 2), four, wrong}) {
        ToyDetector detector(&game->lua(), &game->context());
        game->run("events = {}");
        for (int i = 0; i < 7; ++i) detector.update(on);
        detector.update(breaker);
        for (int i = 0; i < 10; ++i) detector.update(on);
        EXPECT_EQ(fired(), 0);
        detector.update(on);
        EXPECT_EQ(fired(), 1);
    }
}

TEST_F(ToyDetection, TheTriangleIsFoundInAnyOrderAndWithinItsTolerance) {
    struct Case {
        Touches touches;
        bool match;
    };
    const int orders[6][3] = {{0, 1, 2}, {1, 0, 2}, {0, 2, 1}, {2, 0, 1}, {1, 2, 0}, {2, 1, 0}};
    std::vector<Case> cases;
    for (const auto& o : orders) cases.push_back({toy(300, 200, 1.1f, 1.0f, o), true});
    // The base may be about 73 to 77 long; 72 and 78 are outside.
    auto base = [](float length) {
        return Touches{touch(0, 0, 0), touch(length, 0, 1), touch(33, 110, 2)};
    };
    cases.push_back({base(73.5f), true});
    cases.push_back({base(76.5f), true});
    cases.push_back({base(72.0f), false});
    cases.push_back({base(78.0f), false});
    // C within about 17.3 of its place.
    cases.push_back({Touches{touch(0, 0, 0), touch(75, 0, 1), touch(33 + 17, 110, 2)}, true});
    cases.push_back({Touches{touch(0, 0, 0), touch(75, 0, 1), touch(33 + 18, 110, 2)}, false});
    // Below the base the toy stands with B and A swapped: its foot is then
    // expected at (42, -110), 9 away.
    cases.push_back({Touches{touch(0, 0, 0), touch(75, 0, 1), touch(33, -110, 2)}, true});
    cases.push_back({Touches{touch(0, 0, 0), touch(75, 0, 1), touch(60, -110, 2)}, false});
    for (size_t i = 0; i < cases.size(); ++i) {
        float x[3], y[3];
        for (int k = 0; k < 3; ++k) {
            x[k] = cases[i].touches[k].x;
            y[k] = cases[i].touches[k].y;
        }
        EXPECT_EQ(ToyDetector::matches(x, y), cases[i].match) << "case " << i;
    }
}

TEST_F(ToyDetection, OnAScreen2048PixelsWideAPointIsTwoPixels) {
    lang::Ptr<gr::RecordingContext> wide(new gr::RecordingContext(2048, 1536));
    lang::Ptr<gr::RecordingContext> narrow(new gr::RecordingContext(2047, 1536));
    const Touches doubled = toy(400, 300, 0.5f, 2.0f);
    ToyDetector onWide(&game->lua(), wide.get());
    ToyDetector onNarrow(&game->lua(), narrow.get());
    for (int i = 0; i < 11; ++i) onNarrow.update(doubled);
    EXPECT_EQ(fired(), 0);
    for (int i = 0; i < 11; ++i) onWide.update(doubled);
    EXPECT_EQ(fired(), 1);
}

}  // namespace
