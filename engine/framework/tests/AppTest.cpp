/*
 * Exercises the application base class without a running host: the list of touches, key names and
 * states, resource paths and the single current instance. The tests call the public methods
 * directly and read the state back. Touch behaviour is written as a table of operations with the
 * list expected at the end, replayed on a new application for each row so that no row sees
 * another's touches.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/framework/App.h"
#include "engine/framework/OSInterface.h"
#include "engine/io/PathName.h"

namespace {

using framework::App;
using framework::TouchEvent;

class PlainApp : public App {
public:
    // The touch and key tests pass no OS interface; the path test supplies one, because the base
    // path comes from there.
    explicit PlainApp(framework::OSInterface* os = nullptr, const std::string& data = "data") : App(os, data) {}
    void update(float, gr::Context*) override {}
};

// A clear ignores the touch. An end is matched by id alone: the table gives it coordinates 0,0,
// which no entry in the list has.
struct Op {
    char kind;  // b began, m moved, e ended, c clear
    TouchEvent touch;
};

struct TouchCase {
    const char* name;
    std::vector<Op> ops;
    std::vector<TouchEvent> expected;
};

TEST(AppTest, TouchListFollowsBeganMovedEndedInOrder) {
    const std::vector<TouchCase> cases = {
        {"began appends in order", {{'b', {1, 2, 7}}, {'b', {3, 4, 9}}}, {{1, 2, 7}, {3, 4, 9}}},
        {"move of an unknown id changes nothing", {{'b', {1, 2, 7}}, {'m', {5, 5, 8}}}, {{1, 2, 7}}},
        {"move replaces the entry in place", {{'b', {1, 2, 7}}, {'b', {3, 4, 9}}, {'m', {6, 6, 7}}},
         {{6, 6, 7}, {3, 4, 9}}},
        {"same id twice: a move updates only the first", {{'b', {1, 1, 5}}, {'b', {2, 2, 5}}, {'m', {9, 9, 5}}},
         {{9, 9, 5}, {2, 2, 5}}},
        {"same id twice: an end removes both", {{'b', {1, 1, 5}}, {'b', {3, 3, 6}}, {'b', {2, 2, 5}}, {'e', {0, 0, 5}}},
         {{3, 3, 6}}},
        {"end keeps the order of the others",
         {{'b', {1, 1, 1}}, {'b', {2, 2, 2}}, {'b', {3, 3, 3}}, {'e', {0, 0, 2}}},
         {{1, 1, 1}, {3, 3, 3}}},
        {"clear empties", {{'b', {1, 1, 1}}, {'c', {}}}, {}},
    };
    for (const TouchCase& c : cases) {
        PlainApp app;
        for (const Op& op : c.ops) {
            if (op.kind == 'b') app.touchBegan(op.touch);
            if (op.kind == 'm') app.touchMoved(op.touch);
            if (op.kind == 'e') app.touchEnded(op.touch);
            if (op.kind == 'c') app.clearTouches();
        }
        const auto& got = app.getTouches();
        // A wrong size stops the test here, so the loop below cannot index past the end of the
        // expected list.
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].x, c.expected[i].x) << c.name;
            EXPECT_EQ(got[i].y, c.expected[i].y) << c.name;
            EXPECT_EQ(got[i].id, c.expected[i].id) << c.name;
        }
    }
}

// Code 130 is the last one with a name, so 131 and -1 test the two edges just outside the table.
TEST(AppTest, KeyNamesAndOutOfRangeCodes) {
    EXPECT_STREQ(App::getKeyName(App::KEY_NONE), "NONE");
    EXPECT_STREQ(App::getKeyName(static_cast<App::KeyType>(57)), "LBUTTON");
    EXPECT_STREQ(App::getKeyName(static_cast<App::KeyType>(130)), "GAMEPAD_DPAD_CENTER");
    EXPECT_STREQ(App::getKeyName(static_cast<App::KeyType>(60)), "0");
    EXPECT_STREQ(App::getKeyName(static_cast<App::KeyType>(86)), "KEY_BACK");
    EXPECT_STREQ(App::getKeyName(static_cast<App::KeyType>(110)), "GAMEPAD_A");
    EXPECT_STREQ(App::getKeyName(static_cast<App::KeyType>(129)), "GAMEPAD_DPAD_UP");
    // A bad code from a script or a mapping reads nothing outside the table.
    EXPECT_STREQ(App::getKeyName(static_cast<App::KeyType>(131)), "NONE");
    EXPECT_STREQ(App::getKeyName(static_cast<App::KeyType>(-1)), "NONE");

    PlainApp app;
    // Both writes must be dropped. Reading the same bad codes back is not enough to show it, so
    // the sweep over every valid key also checks that neither write landed in another key's slot.
    app.setKeyState(static_cast<App::KeyType>(131), true);
    app.setKeyState(static_cast<App::KeyType>(-5), true);
    EXPECT_FALSE(app.isKeyDown(static_cast<App::KeyType>(131)));
    EXPECT_FALSE(app.isKeyDown(static_cast<App::KeyType>(-5)));
    for (int k = 0; k < App::KEY_COUNT; ++k) EXPECT_FALSE(app.isKeyDown(static_cast<App::KeyType>(k)));
}

TEST(AppTest, ActivationClearsKeysAndTouchesEitherWay) {
    // Leaving the active state clears input as entering it does; otherwise a key held during the
    // switch would stay down if its release were never delivered.
    for (bool active : {true, false}) {
        PlainApp app;
        app.setKeyState(App::KEY_LBUTTON, true);
        app.setKeyState(App::KEY_GAMEPAD_DPAD_CENTER, true);
        app.touchBegan({1, 2, 3});
        app.activate(active);
        EXPECT_FALSE(app.isKeyDown(App::KEY_LBUTTON));
        EXPECT_FALSE(app.isKeyDown(App::KEY_GAMEPAD_DPAD_CENTER));
        EXPECT_TRUE(app.getTouches().empty());
    }
}

// Only getBasePath returns something a test chooses; the other overrides do nothing or give a
// fixed answer.
class BaseOS : public framework::OSInterface {
public:
    explicit BaseOS(std::string base) : m_base(std::move(base)) {}
    void spareHook2() override {}
    std::string getBasePath() override { return m_base; }
    void resize(int, int) override {}
    void setOrientation(int) override {}
    void setIdleTimerEnabled(int) override {}
    int spareQuery7() override { return 0; }
    void resume() override {}
    void pause() override {}
    void setFullScreenMode(bool) override {}
    bool isInFullScreenMode() override { return true; }
    bool captureMouse(bool) override { return true; }
    bool isMouseCaptured() override { return false; }
    int setMousePosition(int, int) override { return 0; }
    void spareHook15() override {}

private:
    std::string m_base;
};

TEST(AppTest, ResourcePathJoinsBaseDataAndRelativePath) {
    BaseOS empty("");
    PlainApp app(&empty, "data");
    // The expected value is built with PathName itself, so this pins which parts are joined, with
    // an empty base adding nothing in front, and leaves the treatment of parts such as \"..\" to
    // PathName.
    EXPECT_EQ(app.getResourcePath("levels/a.lua"), io::PathName(std::string("data"), std::string("levels/a.lua")).toString());
    app.setDataPath("scripts/../res");
    EXPECT_EQ(app.getResourcePath("x.png"), io::PathName(std::string("scripts/../res"), std::string("x.png")).toString());

    BaseOS base("/opt/game");
    PlainApp rooted(&base, "data");
    // Here the result is spelled out, so the separators between the three parts are checked as
    // well.
    EXPECT_EQ(rooted.getResourcePath("a.png"), "/opt/game/data/a.png");
    // Without arguments the list still holds one null entry, the usual terminator of a C argument
    // list.
    EXPECT_EQ(base.argv.size(), 1u);
    EXPECT_EQ(base.argv[0], nullptr);
}

TEST(AppTest, OneCurrentInstance) {
    App::destroyInstance();  // nothing there: no effect
    EXPECT_FALSE(App::hasInstance());
    // Construction alone makes the object the current instance; no call registers it. It is
    // created with new because destroyInstance, not a scope, ends its life.
    auto* app = new PlainApp;
    EXPECT_EQ(App::getInstance(), app);
    EXPECT_TRUE(App::hasInstance());
    app->requestExit(4);
    EXPECT_TRUE(app->isExitRequested());
    EXPECT_EQ(app->getExitCode(), 4);
    App::destroyInstance();
    EXPECT_EQ(App::getInstance(), nullptr);
    EXPECT_FALSE(App::hasInstance());
    // Repeated after a real destroy: the current pointer was reset, so nothing is released twice.
    App::destroyInstance();
}

}  // namespace
