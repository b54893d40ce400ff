// The scripts' engine switches: the OS services' window and mouse calls, the
// update switch, the accelerometer, video, flash animation, sprite reloads
// and the bundle-file check.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/framework/linux/MainLoop.h"
#include "engine/pf/ScriptedMotionSource.h"
#include "engine/pf/VideoPlayer.h"
#include "engine/pf/video/SimulatedMovie.h"
#include "engine/pf/video/TSVideoPlayerDelegate.h"
#include "pemberlock/core/tests/PlatformApiTestSupport.h"
#include "pemberlock/physics/GameObject.h"

namespace {

using gametest::PlatformApiTest;

using EngineSwitchesTest = PlatformApiTest;

TEST_F(EngineSwitchesTest, WindowAndMouseCallsGoToTheOSServices) {
    start();
    // A reference into the running game, so the fields read below show what each script call has
    // just done.
    gametest::TestOS& os = game->os();
    EXPECT_EQ(game->eval("isInFullScreenMode()"), "true");
    game->run("setFullScreenMode(false)");
    EXPECT_FALSE(os.fullScreen);
    EXPECT_EQ(game->eval("isInFullScreenMode()"), "false");
    EXPECT_EQ(game->eval("isMouseCaptured()"), "false");
    game->run("captureMouse(true)");
    EXPECT_EQ(game->eval("isMouseCaptured()"), "true");

    game->run("setResolution(640.9, 480.2)");
    game->run("setResolution(-3.5, 2.5)");  // cut toward zero: -3 is no size
    // In Lua 0/0 is NaN and 1/0 is infinity. Neither fits an int, nor does 1e30, and converting
    // them would be undefined in C++, so these calls must be dropped before the conversion.
    game->run("setResolution(0/0, 480)");
    game->run("setResolution(1/0, 480)");
    game->run("setResolution(1e30, 480)");
    // Of the five calls only the first gets through, with 640.9 and 480.2 cut to 640 and 480.
    EXPECT_EQ(os.resizes, (std::vector<std::pair<int, int>>{{640, 480}}));

    // The script gets false, yet the move is recorded below as 10 and -4: the answer tells whether
    // the pointer moved, not whether the OS was asked. Negative positions are passed on, unlike
    // negative sizes.
    EXPECT_EQ(game->eval("setMousePosition(10.7, -4.2)"), "false");
    os.mouseWarps = 1;
    EXPECT_EQ(game->eval("setMousePosition(3, 4)"), "true");
    EXPECT_EQ(game->eval("setMousePosition(0/0, 4)"), "false");
    // The NaN call leaves no entry, so it was stopped before the OS services.
    EXPECT_EQ(os.mousePositions, (std::vector<std::pair<int, int>>{{10, -4}, {3, 4}}));
}

TEST_F(EngineSwitchesTest, FixedAnswersOfThisPlatform) {
    start();
    EXPECT_EQ(game->eval("getClipboardText()"), "");
    EXPECT_EQ(game->eval("isMotionEnabled()"), "false");
    // The call is accepted without an error but changes nothing, as the next answer shows.
    game->run("enableMotion(true)");
    EXPECT_EQ(game->eval("isMotionEnabled()"), "false");
}

TEST_F(EngineSwitchesTest, SetUpdatingStopsTheGameUpdate) {
    start();
    // Emptied so that the count below covers just the updates run from here on.
    game->run("calls = {}");
    game->app().update(0.016f, &game->context());
    EXPECT_EQ(game->eval("#calls"), "1");
    game->run("setUpdating(false)");
    EXPECT_FALSE(game->lua().isUpdating());
    // The application's update still runs; it is the script's update function that is skipped, so
    // the count stays at 1.
    game->app().update(0.016f, &game->context());
    EXPECT_EQ(game->eval("#calls"), "1");
    game->run("setUpdating(true)");
    game->app().update(0.016f, &game->context());
    EXPECT_EQ(game->eval("#calls"), "2");
}

TEST_F(EngineSwitchesTest, TheAccelerometerIsFilteredWhileActive) {
    lang::Ptr<pf::ScriptedMotionSource> motion(new pf::ScriptedMotionSource);
    // Installed before the game starts, so the script's switch below finds this source and puts
    // its handler on it.
    pf::MotionSource::set(motion);
    start();
    game->run("setAccelerometerActive(true)");
    EXPECT_TRUE(game->lua().isAccelerometerActive());
    ASSERT_TRUE(motion->handler);
    motion->push(math::float3(1, 0, 0));
    game->app().update(0.016f, &game->context());
    const float first = game->lua().getFilteredAccelerationX();
    EXPECT_NE(first, 0.0f);
    // No new reading is pushed. With a reading r and a start at 0, the first update gives 0.2r and
    // this one 0.8 * 0.2r + 0.2r = 0.36r, which is 1.8 times the first whatever the sign or scale
    // of r.
    game->app().update(0.016f, &game->context());
    // The same reading again: 0.8 of the last value plus 0.2 of the reading.
    EXPECT_NEAR(game->lua().getFilteredAccelerationX(), 1.8f * first, 1e-6f);

    game->run("setAccelerometerActive(false)");
    // Switching off removes the handler and clears the filtered value at once, and a later update
    // does not bring the old reading back.
    EXPECT_FALSE(motion->handler);
    EXPECT_EQ(game->lua().getFilteredAccelerationX(), 0.0f);
    game->app().update(0.016f, &game->context());
    EXPECT_EQ(game->lua().getFilteredAccelerationX(), 0.0f);
    game->run("setAccelerometerActive(true)");  // restarts from 0
    EXPECT_EQ(game->lua().getFilteredAccelerationX(), 0.0f);
}

// Keeps each start as one string of address and mode, so a single comparison checks the number,
// order and content of the starts. The player holds a plain pointer to it, so it must be removed
// before it goes out of scope.
class Recorder : public pf::VideoPlayerListener {
public:
    void onVideoStarted(pf::VideoPlayer*, const pf::VideoPlayerPlayListItem& item) override {
        started.push_back(item.url + " " + std::to_string(item.mode));
    }
    std::vector<std::string> started;
};

TEST_F(EngineSwitchesTest, PlayVideoPlaysOneItemFromItsStartAndShowsIt) {
    // The loop has to exist before a video is played; the test after this one shows the failure
    // without it. The manual clock keeps real time out of the result.
    framework::MainLoop loop;
    loop.useManualClock(10000);
    // The movie scripts are static and shared between tests, so they are cleared here and again at
    // the end.
    pf::SimulatedMovie::reset();
    pf::SimulatedMovie::Script script;
    script.loadSeconds = 0.1;
    script.duration = 1.0;
    pf::SimulatedMovie::setScript("https://v.test/intro.mp4", script);
    start();
    Recorder recorder;
    pf::VideoPlayer* player = game->lua().getVideoPlayer();
    ASSERT_NE(player, nullptr);
    player->addListener(&recorder);
    game->run("playVideo('https://v.test/intro.mp4')");
    // The start is reported inside the playVideo call itself, as no frame has run yet. The 2 is
    // the item's mode printed as a number.
    EXPECT_EQ(recorder.started, std::vector<std::string>{"https://v.test/intro.mp4 2"});
    ASSERT_NE(player->getDelegate(), nullptr);
    EXPECT_TRUE(player->getDelegate()->getView().inWindow);
    game->run("playVideo('https://v.test/intro.mp4')");  // again: from the start
    EXPECT_EQ(recorder.started.size(), 2u);
    player->removeListener(&recorder);
    // The game is a fixture member and would outlive the local loop, so it is destroyed here while
    // the loop still exists.
    game.reset();
    pf::SimulatedMovie::reset();
}

TEST_F(EngineSwitchesTest, AVideoThatCannotPlayIsLoggedNotRaised) {
    start();  // no main loop to drive the movie
    gametest::LogRecorder log;
    // An error raised to the script would leave run as an exception and end the test here.
    game->run("playVideo('https://v.test/intro.mp4')");
    EXPECT_TRUE(log.contains("", lang::log::LEVEL_ERROR, "playVideo failed"));
}

TEST_F(EngineSwitchesTest, FlashAnimationAndSpriteReloads) {
    start();
    GamePhysics& physics = game->lua().getPhysics();
    // The missing sprite does not stop the object from being created, so the reload below has a
    // name it cannot resolve.
    GameObject* box = physics.createBox("box", "NO_SUCH_SPRITE", 1, 1, 1, 1, 1, 0.5f, 0.1f, true, 0);
    GameObject* plain = physics.createBox("plain", "", 3, 1, 1, 1, 1, 0.5f, 0.1f, true, 0);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(plain, nullptr);
    game->run("setFlashAnimationEnabled('box', true)");
    EXPECT_TRUE(box->flashAnimation);
    EXPECT_FALSE(plain->flashAnimation);
    game->run("setFlashAnimationEnabled('box', false) setFlashAnimationEnabled('ghost', true)");
    EXPECT_FALSE(box->flashAnimation);
    EXPECT_EQ(physics.gameObjects.size(), 2u);  // no entry for the unknown name
    EXPECT_EQ(physics.find("ghost"), nullptr);

    // A sprite or sheet the resources do not have leaves no stale reference.
    lang::Ptr<game::Sprite> stale(new game::Sprite(nullptr, "old", 0, 0, 1, 1, 0, 0));
    // Both objects share one sprite that the resources do not know, standing for a reference kept
    // from before a reload.
    box->spriteRef = stale;
    box->textureName = "NO_SUCH_SHEET";
    plain->spriteRef = stale;  // no sprite name: no sprite
    // The reload looks the names up again and has to clear what it cannot find, or the objects
    // would go on drawing the old sprite.
    game->run("native_reloadIngameSprites()");
    EXPECT_EQ(box->spriteRef, nullptr);
    EXPECT_EQ(box->texture, nullptr);
    EXPECT_EQ(plain->spriteRef, nullptr);
}

TEST_F(EngineSwitchesTest, CheckForLuaFileLooksInTheBundlesDataFolder) {
    folders.addBundleFile("data/scripts/extra.lua", "x = 1");
    start();
    // Paths are relative to the bundle's data folder. The folder scripts exists, because extra.lua
    // was put in it, and still gives false.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"scripts/extra.lua", "true"},
        {"scripts/missing.lua", "false"},
        {"scripts", "false"},  // a folder is no file
        {"../../appdata/settings.lua", "false"},  // leaves the bundle
        {"", "false"},
    };
    for (const auto& [path, answer] : cases)
        EXPECT_EQ(game->eval(std::string("checkForLuaFile('") + path + "')"), answer) << path;
}

}  // namespace
