// The game's application object: construction and teardown, focus, script
// events and activation, the coordinate functions, the system log line,
// versions, and a second run over the first one's saved data.
#include <gtest/gtest.h>

#include "pemberlock/core/AppRaterConfig.h"
#include "pemberlock/core/AppVersion.h"
#include "pemberlock/core/CoordinateTransforms.h"
#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/Syslog.h"
#include "engine/pf/LocalNotifications.h"
#include "engine/pf/MemoryNotificationScheduler.h"
#include "engine/pf/NotificationScheduler.h"
#include "engine/pf/ScriptedUserDefaults.h"
#include "engine/pf/UserDefaults.h"
#include "engine/pf/flurry/RecordingAnalyticsSink.h"
#include "engine/pf/EngineRegistry.h"
#include "engine/util/RegistryAccessor.h"
#include "engine/pf/tests/PlatformTestSupport.h"
#include "pemberlock/core/tests/GameTestSupport.h"
#include "pemberlock/online/AssetDownloader.h"
#include "pemberlock/online/GameCenter.h"
#include "pemberlock/online/ServerTime.h"

namespace {

// Puts in-memory services in place of the platform's user defaults, notification scheduler and
// analytics, so tests can prepare and read them. Games are locals of the test bodies and are gone
// before TearDown resets the services.
class GameAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes first, as it would otherwise remove the services installed below.
        pftest::resetPlatformServices();
        defaults = new pf::ScriptedUserDefaults();
        pf::UserDefaults::set(defaults);
        scheduler = new pf::MemoryNotificationScheduler();
        pf::NotificationScheduler::set(scheduler);
        analytics = new flurry::RecordingAnalyticsSink();
        flurry::AnalyticsSink::set(analytics);
    }
    void TearDown() override { pftest::resetPlatformServices(); }
    gametest::GameFolders folders;
    // The fixture shares ownership of the same objects the global services use, so a test sees the
    // game's changes directly.
    lang::Ptr<pf::ScriptedUserDefaults> defaults;
    lang::Ptr<pf::MemoryNotificationScheduler> scheduler;
    lang::Ptr<flurry::RecordingAnalyticsSink> analytics;
};

TEST_F(GameAppTest, ConstructionBuildsWhatTheScriptsSee) {
    folders.addStartScripts();
    gametest::Game game;
    // Construction runs updateValues before createStartUpAssets, and the scripts note their calls
    // in that order.
    EXPECT_EQ(game.eval("calls[1] .. ',' .. calls[2]"), "updateValues,createStartUpAssets");
    EXPECT_TRUE(game.lua().areValuesUpdated());
    // Scripts run with the game's own object as their environment and reach Lua's library through
    // _G. The raw comparison tests identity without consulting metatables.
    EXPECT_EQ(game.eval("_G.rawequal(_G.gamelua, this)"), "true");
    // Four values are joined into one string: scripts, scripts_common, ipad and false. Lua does
    // not join booleans, hence the tostring.
    EXPECT_EQ(game.eval("scriptPath .. commonScriptPath .. deviceModel .. _G.tostring(isHDVersion)"),
              "scriptsscripts_commonipadfalse");
    EXPECT_EQ(game.eval("screenWidth .. 'x' .. screenHeight"), "1136x640");
    // Comparing with false also catches a missing key, which would be nil and not equal to false.
    EXPECT_EQ(game.eval("keyPressed.LBUTTON == false and keyReleased.KEY_BACK == false"),
              "true");
    EXPECT_EQ(game.eval("cursor.x + cursor.y"), "0");
    EXPECT_EQ(game.eval("multitouchZoom.zoomCoolingTime"), "-1");
    EXPECT_EQ(game.eval("g_quilm_account_enabled"), "true");
    EXPECT_EQ(game.eval("gameCenterSupported"), "false");
    EXPECT_EQ(game.eval("#uniqueDeviceId"), "40");
    EXPECT_EQ(game.eval("_G.type(blockTable.themes)"), "table");
    EXPECT_EQ(game.eval("_G.type(_G.native.apprater.showAlert)"), "function");
    EXPECT_EQ(game.eval("_G.type(_G.Payment.iapBuyItem)"), "function");
    EXPECT_EQ(game.eval("_G.Payment.iapHasPaymentProvider()"), "false");
    // The folder settings were consumed; the effect folder stays.
    EXPECT_EQ(GameApp::getDeviceFolder(), "");
    EXPECT_EQ(GameApp::dataFolder, "");
    EXPECT_EQ(game.context().getShaderPath(), "data/shaders/gles2");
    ASSERT_EQ(game.app().getEffects().size(), 5u);
    EXPECT_EQ(game.lua().getTrailSprites().size(), 4u);
    // Construction itself makes one server time request, so tests that count requests start from
    // the number already reached.
    EXPECT_EQ(game.lua().getServerTime()->getRequestCount(), 1);
    const auto events = analytics->events();
    // Fatal, because taking the last element of an empty list is undefined.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().name, "Device Info");
    EXPECT_EQ(events.back().parameters.count("Hardware Model"), 1u);
}

TEST_F(GameAppTest, AnalyticsAndTheInstallationIdAreTheEngines) {
    folders.addStartScripts();
    gametest::Game game;
    // The scripts' "Flurry" is the engine's object over the engine's sink.
    game.run("_G.Flurry.logEvent('level started', 'name', 'level1')");
    // The list is copied, so it has to be fetched after the script has logged its event.
    const auto events = analytics->events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().name, "level started");
    EXPECT_EQ(events.back().parameters.at("name"), "level1");
    // One installation ID, kept where the engine keeps it.
    const std::string id = game.eval("uniqueInstallationId");
    EXPECT_EQ(id.size(), 36u);
    util::RegistryAccessor registry;
    // The ID the scripts see is read back from the engine's registry section, so both sides must
    // share one stored value.
    EXPECT_EQ(pf::engineSection(registry.getRoot())["installationID"].getString(), id);
}

TEST_F(GameAppTest, EffectsAreLoadedOnlyForTheRenderersThatHaveThem) {
    folders.addStartScripts();
    // Pairs each renderer with the number of effects expected: five for GLES2, GL2 and DX11, none
    // for the other three.
    const struct {
        gr::Context::PlatformType platform;
        size_t effects;
    } cases[] = {{gr::Context::PLATFORM_GLES1, 0}, {gr::Context::PLATFORM_GLES2, 5}, {gr::Context::PLATFORM_GL1, 0},
                 {gr::Context::PLATFORM_GL2, 5},   {gr::Context::PLATFORM_DX11, 5},  {gr::Context::PLATFORM_XNA, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.platform);
        // One game per turn, destroyed at the end of the turn, so no two games exist at once.
        gametest::Game game(c.platform);
        EXPECT_EQ(game.app().getEffects().size(), c.effects);
    }
}

TEST_F(GameAppTest, TheStartScriptsThatMayFailOnlyLog) {
    // Here updateValues raises an error, and the line below adds a file that does not even parse.
    folders.addStartScripts("function updateValues() error('no values') end");
    folders.addDataFile("scripts/starLimits.lua", "this is not Lua");
    // Declared before the game, because the messages checked below are logged while it is being
    // constructed.
    gametest::LogRecorder log;
    gametest::Game game;
    // The failed updateValues leaves the flag unset, which later decides whether activation calls
    // the scripts; see SetActiveCases.
    EXPECT_FALSE(game.lua().areValuesUpdated());
    EXPECT_TRUE(log.contains("Unable to load lua file scripts/starLimits.lua"));
    EXPECT_TRUE(log.contains("Unable to load lua file scripts/ipad-free/leaderboards.lua"));
    EXPECT_TRUE(log.contains("Unable to run the main script data/scripts_common/gamelogic.lua"));
    // The file did not parse, so none of it ran and the table was not created.
    EXPECT_EQ(game.eval("starTable"), "nil");
}

TEST_F(GameAppTest, OptionsRunInAnObjectOfTheirOwn) {
    folders.addStartScripts();
    // The file reaches the game only by naming gamelua. Its plain assignment stays in the object
    // made for the options.
    folders.addDataFile("scripts/options.lua", "gamelua.optionSeen = true localToOptions = 1");
    gametest::Game game;
    EXPECT_EQ(game.eval("optionSeen"), "true");
    // The raw read skips metatables, so just a value stored in the game's object itself would
    // count.
    EXPECT_EQ(game.eval("_G.rawget(this, 'localToOptions')"), "nil");
}

TEST_F(GameAppTest, WithoutBlocksTheStartFails) {
    folders.addStartScripts();
    ::remove((folders.bundle() + "/data/scripts/blocks.lua").c_str());
    gametest::LogRecorder log;
    // In contrast to the scripts above whose failure is logged, a missing blocks file also makes
    // the constructor throw. The game is declared inside the macro, so it exists in that statement
    // alone.
    EXPECT_THROW(gametest::Game game, std::exception);
    EXPECT_TRUE(log.contains("Unable to load lua file scripts/blocks.lua"));
}

TEST_F(GameAppTest, LoadLuaFileCases) {
    folders.addStartScripts();
    folders.addDataFile("t.lua", "x = 1");
    folders.addDataFile("half.lua", "y = 2 error('stop') z = 3");
    folders.addDataFile("named.lua", "filename = 'named.lua' v = gamelua ~= nil");
    gametest::LogRecorder log;
    gametest::Game game;
    // With an object name the file's globals go into a new object of that name, so the game's own
    // x keeps its value.
    game.run("x = 'kept' loadLuaFile('t.lua', 't')");
    EXPECT_EQ(game.eval("t.x .. ',' .. x"), "1,kept");
    // Without an object name the file runs in the game's object and replaces x.
    game.run("loadLuaFile('t.lua', '')");
    EXPECT_EQ(game.eval("x"), "1");
    game.run("loadLuaFile('missing.lua', 'm')");
    EXPECT_TRUE(log.contains("Unable to load lua file missing.lua"));
    EXPECT_EQ(game.eval("m"), "nil");
    game.run("loadLuaFile('half.lua', '')");
    // Run in place, a file that stops halfway keeps what it had set: y is 2 and z is nil, which
    // join to 2nil.
    EXPECT_EQ(game.eval("y .. _G.tostring(z)"), "2nil");
    game.run("loadLuaFile('half.lua', 'h')");
    // Loaded under a name, the same file leaves nothing behind, as the object is not assigned
    // after a failure.
    EXPECT_EQ(game.eval("h"), "nil");

    game.run("target = {} loadLuaFileToObject('named.lua', target, 'obj')");
    // The file set v by testing gamelua while it was loading, so the game's object is already
    // reachable from inside the new one at that time.
    EXPECT_EQ(game.eval("target.obj.v and _G.rawequal(target.obj.gamelua, this)"), "true");
    EXPECT_EQ(game.eval("_G.type(target.obj._G) .. _G.type(target.obj.this)"), "tabletable");
    // The fourth argument turns error logging on, as the quiet case below shows, and the fifth
    // asks that the file's filename field match its name.
    game.run("direct = {} loadLuaFileToObject('named.lua', direct, '', true, true)");
    EXPECT_EQ(game.eval("direct.filename"), "named.lua");
    EXPECT_FALSE(log.contains("Unable to load lua file named.lua"));
    // This file has no filename field. The check logs the failure, but the values that were loaded
    // stay in the table.
    game.run("wrong = {} loadLuaFileToObject('t.lua', wrong, '', true, true)");
    EXPECT_EQ(game.eval("wrong.x"), "1");
    EXPECT_TRUE(log.contains("Unable to load lua file t.lua"));
    // Comparing line counts shows that nothing at all was logged, not just that one message is
    // absent.
    const size_t before = log.lines().size();
    game.run("quiet = {} loadLuaFileToObject('missing.lua', quiet, '', false)");
    EXPECT_EQ(log.lines().size(), before);
    // A wrong argument type is raised to the script as an error, in contrast to a missing file.
    EXPECT_THROW(game.run("loadLuaFileToObject('t.lua', 'no table', '')"), std::exception);
    EXPECT_EQ(game.eval("checkDirectory('.') == false and _G.next(getDirectoryFileList('.')) == nil"), "true");
}

TEST_F(GameAppTest, SetActiveCases) {
    // Each row gives the stored switches, the direction of the change and what must follow. An
    // absent switch counts as on, and either switch set to false cancels the reminders, but only
    // when the values were loaded.
    struct Case {
        const char* what;
        bool valuesLoaded;
        const char* notifications;      // nullptr: absent
        const char* gameNotifications;  // nullptr: absent
        bool active;
        const char* call;  // "gamePaused", "gameResumed" or "" for none
        bool cancels;
    } cases[] = {
        {"active", true, nullptr, nullptr, true, "gameResumed", false},
        {"inactive", true, nullptr, nullptr, false, "gamePaused", false},
        {"values not loaded", false, nullptr, nullptr, true, "", false},
        {"values not loaded, notifications off", false, "false", nullptr, false, "", false},
        {"notifications off", true, "false", "true", true, "gameResumed", true},
        {"game notifications off", true, nullptr, "false", false, "gamePaused", true},
        {"notifications on, game notifications off", true, "true", "false", true, "gameResumed", true},
        {"both on", true, "true", "true", true, "gameResumed", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from an empty object, so switches of the row before do not carry over.
        defaults->values = util::JSON(util::JSON::ObjectType());
        if (c.notifications) defaults->values["notifications"] = std::string(c.notifications) == "true";
        if (c.gameNotifications) defaults->values["gamenotifications"] = std::string(c.gameNotifications) == "true";
        // One reminder of an earlier run, which a cancel takes away.
        scheduler->notifications = {lang::Ptr<pf::LocalNotification>(new pf::LocalNotification)};
        // Each row gets its own folders, because the start scripts differ between rows.
        gametest::GameFolders own;
        own.addStartScripts(c.valuesLoaded ? "" : "function updateValues() error('unloaded') end");
        gametest::Game game;
        // Construction has already noted calls of its own, which would hide the one looked for.
        game.run("calls = {}");
        const int requests = game.lua().getServerTime()->getRequestCount();
        game.app().activate(c.active);
        // Without a call the first entry is nil, and the or turns it into the empty text the table
        // uses for none.
        EXPECT_EQ(game.eval("calls[1] or ''"), c.call);
        EXPECT_EQ(game.eval("#calls"), std::string(c.call).empty() ? "0" : "1");
        EXPECT_EQ(scheduler->notifications.size(), c.cancels ? 0u : 1u);
        // Becoming active asks for the server time once more, even when the values were not
        // loaded; becoming inactive does not.
        EXPECT_EQ(game.lua().getServerTime()->getRequestCount(), requests + (c.active ? 1 : 0));
        EXPECT_EQ(game.lua().isActive(), c.active);
        // The downloader is refreshed in both directions and whatever the switches say.
        EXPECT_TRUE(game.app().getAssetDownloader()->isRefreshed());
    }
}

TEST_F(GameAppTest, BecomingActiveNeedsTheServerTimeCallback) {
    // Construction gets by without the callback; it is activation that looks it up and throws.
    folders.addStartScripts("onServerTimeFetched = nil");
    gametest::Game game;
    try {
        game.app().activate(true);
        // Reached only if activate returned normally.
        FAIL() << "activation without onServerTimeFetched";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("Tried to get a Lua function from index 'onServerTimeFetched', but type was NIL"),
                  std::string::npos);
    }
}

TEST_F(GameAppTest, LocalNotificationsReachTheEventManagerAndTheCallback) {
    folders.addStartScripts("function onNote(name) noted = name end");
    gametest::Game game;
    pf::LocalNotifications::dispatchNotification("daily");
    // The event goes to the scripts whether or not a callback is set.
    EXPECT_EQ(game.eval("events[1].name"), "EID_ANALYTICS_PUSH_NOTIFICATION_WORKED");
    // The bars show that textString is present and empty, since joining a nil would raise an
    // error.
    EXPECT_EQ(game.eval("events[1].details.type .. '|' .. events[1].details.textString .. '|'"), "daily||");
    // Having a function named onNote is not enough; it has to be registered by name first.
    EXPECT_EQ(game.eval("noted"), "nil");
    game.run("setNotificationCallback('onNote')");
    pf::LocalNotifications::dispatchNotification("weekly");
    EXPECT_EQ(game.eval("noted"), "weekly");
    EXPECT_EQ(game.eval("#events"), "2");
}

TEST_F(GameAppTest, FocusAndTheAudioSwitch) {
    folders.addStartScripts();
    {
        // Lives in a block of its own, so it is destroyed before the settings are written and the
        // second game starts.
        gametest::Game game;
        EXPECT_EQ(game.app().getLuaResources()->getResources().getMasterVolume(), 1.0f);
        // There may be no audio output on the machine running the test, so these checks depend on
        // having one.
        if (auto* output = game.app().getLuaResources()->getResources().getAudioOutput()) {
            EXPECT_TRUE(game.app().focus(true));
            EXPECT_TRUE(output->isStarted());
            EXPECT_TRUE(game.app().focus(false));
            EXPECT_FALSE(output->isStarted());
        }
        EXPECT_FALSE(game.app().getHasFocus());
    }
    // Written before the second game is built, because the volume and audio switch are taken from
    // the save at the start.
    folders.addSave("settings.lua", "audioEnabled = false\nvolume = 0.5\n");
    gametest::Game game;
    EXPECT_EQ(game.app().getLuaResources()->getResources().getMasterVolume(), 0.5f);
    EXPECT_TRUE(game.app().focus(true));
    EXPECT_TRUE(game.app().getHasFocus());
    if (auto* output = game.app().getLuaResources()->getResources().getAudioOutput()) {
        // Gaining focus still succeeds and is recorded, but with audio switched off it does not
        // start the output.
        EXPECT_FALSE(output->isStarted());
    }
}

TEST_F(GameAppTest, OrientationIsTheContextsOwn) {
    folders.addStartScripts();
    gametest::Game game;
    game.context().setOrientation(gr::Context::ORIENTATION_LANDSCAPE_LEFT);
    // The call carries no orientation. The application reads it from the context, so the context
    // must be changed first.
    game.app().orientationChanged();
    EXPECT_EQ(game.app().getGameCenter()->getOrientation(), gr::Context::ORIENTATION_LANDSCAPE_LEFT);
}

TEST_F(GameAppTest, DestructionCallsCalculatePlaytimeAndFailuresThereAreLogged) {
    folders.addStartScripts();
    {
        // Declared before the game, so it is still recording while the game is torn down.
        gametest::LogRecorder log;
        gametest::Game game;
        // Checked before destroy, to show that the message comes from the teardown and not from
        // construction.
        EXPECT_FALSE(log.contains("calculatePlaytime ran"));
        game.destroy();
        EXPECT_TRUE(log.contains("calculatePlaytime ran"));
    }
    gametest::GameFolders own;
    own.addStartScripts("function calculatePlaytime() error('no clock') end");
    gametest::LogRecorder log;
    gametest::Game game;
    // The script's error must not escape: destroy returns normally and the failure is only logged.
    game.destroy();
    EXPECT_TRUE(log.contains("calculatePlaytime failed"));
}

TEST_F(GameAppTest, ASecondRunSeesWhatTheFirstSaved) {
    // On the first run both fields are nil and count from 0. Construction adds 1 to runs and
    // teardown adds 100 to best, and each function saves its own file.
    const std::string logic =
        "function updateValues() settings.runs = (settings.runs or 0) + 1 saveLuaFile('settings.lua', 'settings', true) end\n"
        "function calculatePlaytime() highscores.best = (highscores.best or 0) + 100"
        " saveLuaFile('highscores.lua', 'highscores', true) end\n";
    folders.addStartScripts(logic);
    {
        // The end of this block destroys the game, which runs calculatePlaytime and saves best as
        // 100.
        gametest::Game first;
        EXPECT_EQ(first.eval("settings.runs"), "1");
    }
    gametest::Game second;
    EXPECT_EQ(second.eval("settings.runs"), "2");
    // This is the value loaded from the first run; the second run's own 100 is added by the
    // destroy below, giving 200 in the file.
    EXPECT_EQ(second.eval("highscores.best"), "100");
    second.destroy();
    EXPECT_NE(folders.readSave("highscores.lua").find("best = 200"), std::string::npos);
}

TEST_F(GameAppTest, FramesRunTheScriptsUpdateBetweenClearAndPresent) {
    folders.addStartScripts("function update(dt, dt2) frames = (frames or 0) + 1 lastDt = dt2 end");
    gametest::Game game;
    // Each part is limited to 0..255: 300 becomes FF, 128 is 80 and -5 becomes 00. With full alpha
    // in front, the colour is FFFF8000.
    game.run("setBGColor(300, 128, -5)");
    // The first frame draws the driver's warm-up under its clear.
    game.app().update(0.5f, &game.context());
    // Drops the warm-up's records, so the list checked below begins with an ordinary frame.
    game.context().clearRecords();
    for (int i = 0; i < 2; ++i) game.app().update(0.5f, &game.context());
    // The game update gets the frame step clamped to 0.1 s.
    EXPECT_EQ(game.eval("frames .. ',' .. lastDt"), "3,0.10000000149012");
    const std::vector<std::string> ops = game.context().ops();
    // Fatal, because the lines below index into the list. The list is a copy, so later calls do
    // not change it.
    ASSERT_GE(ops.size(), 4u);
    EXPECT_EQ(ops[0], "beginScene");
    EXPECT_EQ(ops[1], "clear");
    EXPECT_EQ(game.lua().getBackgroundColour(), 0xFFFF8000u);
    // NaN becomes 0, infinity becomes 255 and 12.9 is cut to 12, so the parts are 00, FF and 0C.
    game.run("setBGColor(0/0, 1/0, 12.9)");
    EXPECT_EQ(game.lua().getBackgroundColour(), 0xFF00FF0Cu);
    EXPECT_EQ(ops.back(), "present");
}

TEST_F(GameAppTest, RequestExitNeedsTheSafeToQuitFlag) {
    folders.addStartScripts();
    gametest::Game game;
    // Before the flag is set the request is dropped without an error.
    game.run("requestExit()");
    EXPECT_FALSE(game.app().isExitRequested());
    game.run("g_safeToQuit = true");
    // A frame runs between setting the flag and asking again, so that the application can pick the
    // flag up from the scripts.
    game.app().update(0.016f, &game.context());
    EXPECT_TRUE(game.app().isSafeToQuit());
    game.run("requestExit()");
    EXPECT_TRUE(game.app().isExitRequested());
    EXPECT_EQ(game.app().getExitCode(), 0);
}

TEST_F(GameAppTest, CoordinateTransforms) {
    folders.addStartScripts();
    gametest::Game game;
    // One physics unit is 20 world units, and screen = (world - corner) * scale. For physics (10,
    // 5) the world point is (200, 100); with corner (100, 50) and scale 0.5 the screen point is
    // (50, 25).
    struct Case {
        float left, top, scale;
        const char* call;
        const char* result;
    } cases[] = {
        {0, 0, 1, "physicsToScreenTransform(1, 2)", "20,40"},
        {0, 0, 1, "screenToPhysicsTransform(20, 40)", "1,2"},
        {100, 50, 0.5f, "worldToScreenTransform(300, 250)", "100,100"},
        {100, 50, 0.5f, "screenToWorldTransform(100, 100)", "300,250"},
        {0, 0, 1, "worldToPhysicsTransform(20, -40)", "1,-2"},
        {0, 0, 1, "physicsToWorldTransform(1, -2)", "20,-40"},
        {100, 50, 0.5f, "physicsToScreenTransform(10, 5)", "50,25"},
        {100, 50, 0.5f, "screenToPhysicsTransform(50, 25)", "10,5"},
        {0, 0, 2, "screenDistanceToPhysicsScale(40)", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        game.lua().setTopLeft(c.left, c.top);
        game.lua().setWorldScale(c.scale);
        // A call with one result sets the second variable to nil, so no value is left over from
        // the row before. In that row a distance of 40 at scale 2 is 40 / 2 / 20 = 1.
        game.run(std::string("__a, __b = ") + c.call);
        std::string got = game.eval("__a");
        if (game.eval("__b") != "nil") got += "," + game.eval("__b");
        EXPECT_EQ(got, c.result);
    }
    // The last row left the corner at 0 and the scale at 2, so both are set again before the C++
    // side is compared with the script result.
    game.lua().setTopLeft(100, 50);
    game.lua().setWorldScale(0.5f);
    const math::float2 p = game.lua().getCoordinateTransforms()->physicsToScreen(10, 5);
    EXPECT_FLOAT_EQ(p.x, 50);
    EXPECT_FLOAT_EQ(p.y, 25);
    EXPECT_THROW(game.run("worldToScreenTransform('a', 1)"), std::exception);
}

TEST(Syslog, OneLinePerEntryWithLevelTagAndMessage) {
    lang::log::Entry entry;
    entry.level = lang::log::LEVEL_WARNING;
    entry.tag = "Lua";
    entry.message = "hello";
    EXPECT_EQ(Syslog::formatLine(entry), "[WARNING] Lua: hello");
    // The same entry is reused. An empty tag keeps its separator, so the line has a space before
    // the colon, and a level without a name prints as UNKNOWN.
    entry.tag.clear();
    entry.level = 9;
    EXPECT_EQ(Syslog::formatLine(entry), "[UNKNOWN] : hello");
}

TEST(Versions, ParseAndCompare) {
    AppVersion v;
    ASSERT_TRUE(getAppVersion(v));
    // Packs the three parts into one number: 1 * 10000 + 7 * 100 + 0 = 10700, which is version
    // 1.7.0.
    EXPECT_EQ(v.major * 10000 + v.minor * 100 + v.change, 10700);
    AppVersion a, b;
    ASSERT_TRUE(parseAppVersion("1.7.0", a));
    ASSERT_TRUE(parseAppVersion("1.10.0", b));
    // The parts compare as numbers, so 7 is below 10. Compared as text, 1.10.0 would come before
    // 1.7.0.
    EXPECT_EQ(compareVersion(a, b), -1);
    EXPECT_EQ(compareVersion(b, a), 1);
    EXPECT_EQ(compareVersion(a, a), 0);
    AppVersion untouched{9, 9, 9};
    // The first part would parse as 1, but a failed parse must not write it: major is still 9.
    EXPECT_FALSE(parseAppVersion("1.x", untouched));
    EXPECT_EQ(untouched.major, 9);
    AppRaterConfig config;
    // The default differs from the configured 6, so the next check can tell that getAppRaterConfig
    // replaced it.
    EXPECT_EQ(config.usesUntilPrompt, 5);
    getAppRaterConfig(config);
    EXPECT_EQ(config.usesUntilPrompt, 6);
    EXPECT_EQ(config.usesBeforeReminding, 1);
    EXPECT_EQ(config.daysUntilPrompt, 2.0);
    EXPECT_FALSE(config.appId.empty());
    EXPECT_EQ(getAppDisplayName(), "Pemberlock Free");
}

}  // namespace
