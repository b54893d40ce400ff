/*
 * Drives the pinch, wheel and step zoom first on a bare GameZoom and then through a whole game on
 * a recording context. The first group sets zoom by hand, feeds fingers and seconds to frame, and
 * reads the animation's fields back. The second queues input on the app, runs update, and
 * evaluates Lua expressions to see what the scripts were given. Input before an update belongs to
 * that frame, so the order of events, update and eval is part of what is tested.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pemberlock/core/GameApp.h"
#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/GameZoom.h"
#include "engine/game/Resources.h"
#include "pemberlock/core/tests/GameTestSupport.h"

namespace {

// Ids count up from 1 in list order, so the finger at the same place in the list keeps its id from
// one call to the next.
std::vector<framework::TouchEvent> touches(std::initializer_list<std::pair<float, float>> points) {
    std::vector<framework::TouchEvent> out;
    uint32_t id = 1;
    for (auto [x, y] : points) out.push_back(framework::TouchEvent{x, y, id++});
    return out;
}

}  // namespace

TEST(GameZoom, Pinch) {
    GameZoom z;
    // The first frame with two fingers only records their distance and the zoom at that moment.
    // Later frames multiply that zoom by the ratio of distances: 250 / 100 gives 2.5.
    z.frame(0.1f, touches({{0, 0}, {100, 0}}));
    EXPECT_TRUE(z.zooming);
    EXPECT_FLOAT_EQ(z.zoom, 1);
    z.frame(0.1f, touches({{0, 0}, {250, 0}}));
    EXPECT_FLOAT_EQ(z.zoom, 2.5f);  // not clamped
    z.frame(0.1f, touches({{0, 0}, {0, 0}}));
    EXPECT_FLOAT_EQ(z.zoom, 0);  // a zero distance gives 0
    // Three fingers never zoom; lifting ends the pinch, a new one starts from the current zoom.
    z.frame(0.1f, touches({{0, 0}, {10, 0}, {20, 0}}));
    EXPECT_FALSE(z.zooming);
    z.zoom = 2;
    // The new pinch takes 50 as its distance and 2 as its zoom, so spreading to 100 gives 2 * 100
    // / 50 = 4.
    z.frame(0.1f, touches({{0, 0}, {50, 0}}));
    z.frame(0.1f, touches({{0, 0}, {100, 0}}));
    EXPECT_FLOAT_EQ(z.zoom, 4);
    // Two fingers at one point start a pinch that cannot scale.
    GameZoom same;
    // The recorded distance is 0, which no later distance can be divided by, so the zoom stays at
    // 1 even when the fingers spread to 100.
    same.frame(0.1f, touches({{5, 5}, {5, 5}}));
    same.frame(0.1f, touches({{0, 0}, {100, 0}}));
    EXPECT_FLOAT_EQ(same.zoom, 1);
}

TEST(GameZoom, WheelAnimatesWithACubicEaseOut) {
    GameZoom z;
    z.wheel(1, false);
    EXPECT_FLOAT_EQ(z.zoomTo, 1.2f);
    EXPECT_FLOAT_EQ(z.zoomDuration, 0.5f);
    z.frame(0.25f, {});
    EXPECT_TRUE(z.zooming);
    // Half of the 0.5 s has passed, so u = 0.25 / 0.5 - 1 and the eased share is 1 + u * u * u =
    // 0.875, which puts the zoom at 1.175.
    EXPECT_FLOAT_EQ(z.zoom, 1 + 0.2f * (1 - 0.125f));  // u = -0.5
    // The total of 0.55 s overshoots the duration: the zoom lands exactly on its target, and a
    // zoomTime of -1 marks that no animation runs.
    z.frame(0.3f, {});
    EXPECT_FLOAT_EQ(z.zoom, 1.2f);
    EXPECT_FALSE(z.zooming);
    EXPECT_FLOAT_EQ(z.zoomTime, -1);

    // The target is the zoom plus delta times the step, kept within 0.01 and 100. For example 0.02
    // - 0.1 is below the range and becomes 0.01, and 99.9 + 3 * 0.2 = 100.5 becomes 100.
    struct Case {
        float zoom;
        int delta;
        bool shift;
        float target;
    } cases[] = {
        {0.5f, 1, false, 0.6f},       // below 1 the step is 0.1
        {2.0f, -1, false, 1.8f},      // from 1 on it is 0.2
        {2.0f, 1, true, 2.01f},       // shift: twenty times finer
        {0.02f, -1, false, 0.01f},    // clamped
        {99.9f, 3, false, 100.0f},
        {1.5f, 0, false, 1.5f},       // a zero delta still starts an animation
    };
    for (const Case& c : cases) {
        GameZoom w;
        w.zoom = c.zoom;
        w.wheel(c.delta, c.shift);
        EXPECT_NEAR(w.zoomTo, c.target, 1e-5) << c.zoom << " " << c.delta;
        EXPECT_FLOAT_EQ(w.zoomTime, 0);
        EXPECT_FLOAT_EQ(w.previousZoom, c.zoom);
    }
    // A wheel step during a running zoom above 0.6 continues it.
    GameZoom r;
    r.zoom = 2;
    r.wheel(1, false);
    r.frame(0.2f, {});
    const float at = r.zoom;
    // The second step counts from the old target 2.2, not from the zoom reached so far, and adds
    // only half a step. The animation restarts from the current zoom, so the picture doesn't jump,
    // and its 0.8 s equal the 0.3 s left plus a new 0.5 s.
    r.wheel(1, false);
    EXPECT_NEAR(r.zoomTo, 2.2f + 0.1f, 1e-5);
    EXPECT_FLOAT_EQ(r.zoomFrom, at);
    EXPECT_NEAR(r.zoomDuration, 0.8f, 1e-6);
}

TEST(GameZoom, ZoomSteps) {
    struct Case {
        float zoom, a, b;
        int n;
        float target;
    } cases[] = {
        {1.0f, 1, 2, 3, 1.5f}, {2.0f, 1, 2, 3, 1.0f}, {1.4f, 1, 2, 3, 2.0f},
        {1.0f, 1, 1, 3, 1.0f}, {3.0f, 0, 4, 5, 4.0f}, {0.0f, 0, 4, 5, 1.0f},
    };
    for (const Case& c : cases) {
        GameZoom z;
        z.zoom = c.zoom;
        z.toggleSteps(c.a, c.b, c.n);
        EXPECT_FLOAT_EQ(z.zoomTo, c.target) << c.zoom << " in " << c.a << ".." << c.b << " / " << c.n;
        EXPECT_FLOAT_EQ(z.zoomDuration, 1);
        EXPECT_FLOAT_EQ(z.zoomTime, 0);
    }
    GameZoom one;
    // A single step has no spacing to compute, so the earlier target stays, though zoomTime is
    // still 0 afterwards.
    one.zoomTo = 7;
    one.toggleSteps(1, 2, 1);
    EXPECT_FLOAT_EQ(one.zoomTo, 7);
    EXPECT_FLOAT_EQ(one.zoomTime, 0);
}

// The scripts are written when the fixture is constructed because a game needs them to start. Each
// test builds its own Game, so it can add files first, and that local game is gone before the
// folders are.
class GameFrame : public ::testing::Test {
protected:
    GameFrame() { folders.addStartScripts(); }
    gametest::GameFolders folders;
};

TEST_F(GameFrame, KeysAreLatchedForOneFrame) {
    gametest::Game game;
    game.app().keyDown(framework::App::KEY_BACK);
    game.app().keyUp(framework::App::KEY_BACK);
    game.app().keyDown(framework::App::KEY_SPACE);
    // A raw number instead of a named key: the test asks only that the following updates still
    // work.
    game.app().keyDown(static_cast<framework::App::KeyType>(500));
    game.app().update(0.016f, &game.context());
    EXPECT_EQ(game.eval("keyPressed.KEY_BACK"), "true");
    EXPECT_EQ(game.eval("keyReleased.KEY_BACK"), "true");
    EXPECT_EQ(game.eval("keyHold.KEY_BACK"), "false");
    // An untouched key reads false, not nil, so scripts find an entry for it.
    EXPECT_EQ(game.eval("keyPressed.LBUTTON"), "false");
    game.app().update(0.016f, &game.context());
    EXPECT_EQ(game.eval("keyPressed.KEY_BACK"), "false");
    // Space was never released, yet pressed is false again: it reports the press itself, not that
    // the key is down.
    EXPECT_EQ(game.eval("keyPressed.SPACE"), "false");
}

TEST_F(GameFrame, CursorWheelAndZoomReachTheScripts) {
    gametest::Game game;
    game.run("g_touchesOffsetX = 10; g_touchesOffsetY = 'no'; zoomLevel = 1");
    game.app().pointerMoved(-5, 7);
    // A negative position is raised to 0 before the offset is added, giving 0 + 10, and an offset
    // that isn't a number counts as 0, leaving y at 7.
    EXPECT_EQ(game.eval("cursor.x .. ',' .. cursor.y"), "10,7");
    game.app().mouseWheel(2);
    EXPECT_EQ(game.eval("cursor.wheel .. ',' .. tostring(cursor.wheelTriggered)"), "2,true");
    EXPECT_FLOAT_EQ(game.app().getZoomState().zoomTo, 1.4f);
    game.app().update(0.1f, &game.context());
    EXPECT_EQ(game.eval("zooming"), "true");
    EXPECT_EQ(game.eval("cursor.wheelTriggered"), "false");
    // zoomLevel follows half the distance of zoom from where the wheel found it.
    const float zoom = game.app().getZoom();
    // The zoom is read back from the app, not computed here; a zoom of 1.2, for example, would
    // give a zoomLevel of 1.1.
    EXPECT_NEAR(std::stof(game.eval("zoomLevel")), 1 + (zoom - 1) * 0.5f, 1e-5);
    game.run("g_disableWheelZooming = true");
    // The flag stops only the zoom: the target stays at 1.4 while the scripts still receive the
    // wheel's -1.
    game.app().mouseWheel(-1);
    EXPECT_FLOAT_EQ(game.app().getZoomState().zoomTo, 1.4f);
    EXPECT_EQ(game.eval("cursor.wheel"), "-1");
    game.run("toggleZoomSteps(1, 2, 3)");
    EXPECT_FLOAT_EQ(game.app().getZoomState().zoomDuration, 1);
}

TEST_F(GameFrame, TouchesBecomeAStringKeyedTable) {
    gametest::Game game;
    game.run("g_touchesOffsetX = 1; g_touchesOffsetY = 2");
    game.app().getTouches().push_back(framework::TouchEvent{10, 20, 7});
    game.app().update(0.016f, &game.context());
    EXPECT_EQ(game.eval("touchcount"), "1");
    EXPECT_EQ(game.eval("touches['7'].x .. ',' .. touches['7'].y"), "11,22");
    // Lua keeps the string '7' and the number 7 apart as keys, so scripts must look a touch up by
    // its id as text.
    EXPECT_EQ(game.eval("touches[7]"), "nil");
}

// The volume keys step the master volume by 0.1 within 0 and 1 and store
// it in settings.volume; up and down in one frame both apply, up first.
TEST_F(GameFrame, VolumeKeysStepWithinZeroAndOne) {
    gametest::Game game;
    game::Resources* resources = &game.app().getLuaResources()->getResources();
    if (!resources->getAudioOutput()) GTEST_SKIP() << "no audio output on this machine";
    struct Case {
        float start;
        bool up, down;
        float expected;
    } cases[] = {{0.95f, true, false, 1.0f}, {0.05f, false, true, 0.0f}, {0.5f, true, false, 0.6f},
                 {0.5f, true, true, 0.5f}, {1.0f, true, false, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + (c.up ? " up" : "") + (c.down ? " down" : ""));
        resources->setMasterVolume(c.start);
        if (c.up) game.app().keyDown(framework::App::KEY_VOLUME_UP);
        if (c.down) game.app().keyDown(framework::App::KEY_VOLUME_DOWN);
        game.app().update(0.016f, &game.context());
        EXPECT_NEAR(resources->getMasterVolume(), c.expected, 1e-6);
        EXPECT_NEAR(std::stof(game.eval("settings.volume")), c.expected, 1e-6);
        // Both keys are released and one more frame runs, so that no latched press carries over
        // into the next case.
        game.app().keyUp(framework::App::KEY_VOLUME_UP);
        game.app().keyUp(framework::App::KEY_VOLUME_DOWN);
        game.app().update(0.016f, &game.context());
    }
}

// After the present: the requested screenshot once, then the frame's
// statistics start again from 0.
TEST_F(GameFrame, ScreenshotAfterThePresentThenStatisticsReset) {
    gametest::Game game;
    game.lua().requestScreenshot("shot.png");
    // A count other than 0 is planted so that the 0 read after the frame proves a reset.
    game.context().statistics.drawCalls = 12;
    game.context().clearRecords();
    game.app().update(0.016f, &game.context());
    const std::vector<std::string> ops = game.context().ops();
    auto present = std::find(ops.begin(), ops.end(), "present");
    auto capture = std::find(ops.begin(), ops.end(), "captureScreen");
    ASSERT_NE(capture, ops.end());
    // If no present was recorded, its iterator is the end and this fails too, so the check also
    // proves that the frame was presented.
    EXPECT_LT(present, capture);
    const std::vector<std::string> shots = game.context().subjects("captureScreen");
    ASSERT_EQ(shots.size(), 1u);
    // The suffix has 9 characters, so a longer path shows that the requested name was placed in a
    // folder.
    EXPECT_TRUE(shots[0].size() > 9 && shots[0].compare(shots[0].size() - 9, 9, "/shot.png") == 0) << shots[0];
    EXPECT_EQ(game.context().statistics.drawCalls, 0);
    game.context().clearRecords();
    game.app().update(0.016f, &game.context());
    EXPECT_TRUE(game.context().subjects("captureScreen").empty());
}

// Audio left off by focus (the switch was off) starts in the first frame
// after the scripts switch it on.
TEST_F(GameFrame, AudioStartsOnceTheScriptsSwitchItOn) {
    // The save must exist before the game is built, so that the game starts with the switch
    // already off.
    folders.addSave("settings.lua", "audioEnabled = false\n");
    gametest::Game game;
    audio::AudioOutput* output = game.app().getLuaResources()->getResources().getAudioOutput();
    if (!output) GTEST_SKIP() << "no audio output on this machine";
    game.app().focus(true);
    game.app().update(0.016f, &game.context());
    EXPECT_FALSE(output->isStarted());
    game.run("settings.audioEnabled = true");
    game.app().update(0.016f, &game.context());
    EXPECT_TRUE(output->isStarted());
    game.app().focus(false);
}
