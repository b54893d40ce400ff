// The game's own scripts, as the build packs them, inside the game: every
// hook the native side calls is theirs, saved tables that read back with bad
// values, level files with bad values, a disk that fills and frees again,
// pausing and retrying from the screen, and a text language without texts.
#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "engine/framework/TouchEvent.h"
#include "cloud/loginui/LoginUILanguage.h"
#include "engine/io/tests/ChildProcess.h"
#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/tests/GameTestSupport.h"
#include "pemberlock/core/tests/ProgramRun.h"
#include "testing/ImageCompare.h"

namespace {

// Every first group of the patterns in the game's native sources (tests
// left out), with the stem of the file it was found in.
std::set<std::pair<std::string, std::string>> namesInSourcesByFile(const std::vector<const std::regex*>& patterns) {
    std::set<std::pair<std::string, std::string>> names;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(testing_support::sourcePath("pemberlock"))) {
        const std::string path = entry.path().string();
        if (!entry.is_regular_file() || path.find("/tests/") != std::string::npos) continue;
        if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h") continue;
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        const std::string source = text.str();
        for (const std::regex* pattern : patterns)
            for (auto it = std::sregex_iterator(source.begin(), source.end(), *pattern);
                 it != std::sregex_iterator(); ++it)
                names.insert({entry.path().stem().string(), (*it)[1]});
    }
    return names;
}

std::set<std::string> namesInSources(const std::vector<const std::regex*>& patterns) {
    std::set<std::string> names;
    for (const auto& found : namesInSourcesByFile(patterns)) names.insert(found.second);
    return names;
}

// The scripts' table a service's own calls land on (a game object calls
// functions of its own table); "" for the scripts' environment.
std::string tableOfSource(const std::string& stem) {
    if (stem == "IapManager") return "Payment";
    if (stem == "WalletService") return "Wallet";
    if (stem == "QuilmChannelService") return "QuilmChannel";
    if (stem == "QuilmAdsService") return "QuilmAds";
    if (stem == "QuilmShelfLuaObject") return "native.QuilmShelf";
    return "";
}

// The names the native code calls into the scripts by: call("NAME", ...),
// callHook("NAME", ...), a teleporter's notify("NAME", ...) and the
// functions it fetches with get<lua::LuaFunction>("NAME").
std::set<std::pair<std::string, std::string>> namesTheNativeSideCalls() {
    const std::regex called(R"re((?:\bcall|\bcallHook|\bnotify)\("([A-Za-z_][A-Za-z0-9_]*)")re");
    const std::regex fetched(R"re(get<lua::LuaFunction>\("([A-Za-z_][A-Za-z0-9_]*)"\))re");
    std::set<std::pair<std::string, std::string>> names;
    for (const auto& found : namesInSourcesByFile({&called, &fetched})) {
        // An "EID_" name is an event for notifyEventManager (its handler is checked with the events).
        if (found.second.rfind("EID_", 0) == 0) continue;
        names.insert({tableOfSource(found.first), found.second});
    }
    return names;
}

class GameScripts : public ::testing::Test {
protected:
    void SetUp() override { folders.addBuiltBundle(); }

    // One frame of 1/60 s.
    static void frames(gametest::Game& game, int count) {
        for (int i = 0; i < count; ++i) game.app().update(1.0f / 60, &game.context());
    }
    // A tap at (x, y) screen pixels, a frame down and a frame up.
    static void tap(gametest::Game& game, float x, float y) {
        framework::TouchEvent touch;
        touch.x = x;
        touch.y = y;
        game.app().touchBegan(touch);
        frames(game, 1);
        game.app().touchEnded(touch);
        frames(game, 1);
    }

    gametest::GameFolders folders;
};

TEST_F(GameScripts, EveryHookTheNativeSideCallsIsDefinedByOurScripts) {
    const std::set<std::pair<std::string, std::string>> names = namesTheNativeSideCalls();
    // The grep finds what it is meant to: the frame's, the rules' and the portals' hooks.
    for (const char* known :
         {"update", "updateObjectProperties", "projectileCollision", "trappedInBubble",
          "projectileTravellingThroughPortal", "objectTeleportationAborted", "objectExitingThroughPortal",
          "onObjectRemoved", "playWaterSplash", "calculatePlaytime", "loadLoadList", "selectAssetProfile"})
        EXPECT_EQ(names.count({"", known}), 1u) << known;
    gametest::Game game;
    for (const auto& [table, name] : names) {
        // The asset handler asks the platform's profiles, all else the scripts' environment or a game object.
        const std::string where = name == "selectAssetProfile" ? "_G.platform.Profiles"
                                  : table.empty()              ? "this"
                                                               : "_G." + table;
        EXPECT_EQ(game.eval("_G.type(_G.rawget(" + where + ", '" + name + "'))"), "function") << where << "." << name;
    }
}

TEST_F(GameScripts, EveryServiceEventAndAdCallbackHasAHandlerInOurScripts) {
    // The events the native side sends through notifyEventManager (a name
    // ending in "_" is a family's prefix in a comment), and the functions
    // the ads, payment, wallet and channel services look up on their tables.
    const std::regex event(R"re("(EID_[A-Z0-9_]*[A-Z0-9])")re");
    const std::regex ownCallback(R"re(\b(?:callback|callScript)\("([A-Za-z_][A-Za-z0-9_]*)")re");
    // A callback's name held in a constant (NAME_CALLBACK = "name").
    const std::regex namedConstant(R"re(\b[A-Z_]+_CALLBACK = "([A-Za-z_][A-Za-z0-9_]*)")re");
    const std::regex namedCallback(
        R"re(\b[cC]all(?:Optional)?ScriptCallback\(\*this, "([A-Za-z_][A-Za-z0-9_]*", "[A-Za-z_][A-Za-z0-9_]*)")re");
    const std::set<std::string> events = namesInSources({&event});
    std::set<std::pair<std::string, std::string>> callbacks;
    for (const auto& [stem, name] : namesInSourcesByFile({&ownCallback, &namedConstant})) {
        if (tableOfSource(stem).empty()) ADD_FAILURE() << stem << " calls " << name << " on a table the test does not know";
        callbacks.insert({tableOfSource(stem), name});
    }
    for (const auto& found : namesInSourcesByFile({&namedCallback})) {
        const std::string& both = found.second;  // TABLE", "NAME
        const size_t cut = both.find('"');
        callbacks.insert({both.substr(0, cut), both.substr(cut + 4)});
    }
    for (const char* known : {"EID_SERVICE_AVAILABILITY_CHANGED", "EID_QUILM_ID_LOGIN_SUCCESS", "EID_SYNC_LOAD_SUCCESS",
                              "EID_SYNC_FIRST_TIME", "EID_CLOUD_ASSET_CONFIGURATION_LOADED",
                              "EID_PAYMENT_VERIFY_REWARD_DONE"})
        EXPECT_EQ(events.count(known), 1u) << known;
    for (const char* known : {"serviceAvailable", "adStateChanged", "onShow", "onHide", "onRewardResultConfirmed"})
        EXPECT_EQ(callbacks.count({"QuilmAds", known}), 1u) << known;
    for (const auto& known : std::vector<std::pair<std::string, std::string>>{
             {"Payment", "onCodeRedeemed"}, {"Payment", "onPurchaseStatusPaymentNewChanged"},
             {"Payment", "onInitPaymentProvidersFailed"},
             {"Wallet", "onWalletProcessVoucher"}, {"Wallet", "onWalletError"},
             {"QuilmChannel", "onChannelClosed"}})
        EXPECT_EQ(callbacks.count(known), 1u) << known.first << "." << known.second;
    gametest::LogRecorder log;
    gametest::Game game;
    frames(game, 2);
    for (const std::string& name : events)
        EXPECT_EQ(game.eval("_G.type(onlineHandlers['" + name + "'])"), "function") << name;
    for (const auto& [table, name] : callbacks)
        EXPECT_EQ(game.eval("_G.type(_G.rawget(_G." + table + ", '" + name + "'))"), "function")
            << table << "." << name;
    // Offline every service says so, and the scripts take it as it comes.
    EXPECT_TRUE(log.contains("game: service identityLevel2 not available"));
    EXPECT_TRUE(log.contains("game: playing offline"));
    EXPECT_FALSE(log.contains("no handler for"));
}

TEST_F(GameScripts, SavedTablesWithBadValuesAreSetAsideAndTheDefaultsUsed) {
    folders.addSave("settings.lua",
                    "launches = \"many\"\nplaytime = 0/0\nvolume = 1/0\nlanguage = 7\naudioEnabled = "
                    "\"yes\"\nkept = 3\n");
    folders.addSave("highscores.lua",
                    "level1 = { score = \"abc\", stars = \"x\" }\nlevel2 = { score = 0/0, stars = 1 }\n"
                    "level3 = { score = 500, stars = 1 }\nlevel4 = 7\n");
    const std::string oldSettings = folders.readAppDataFile("settings.lua");
    const std::string oldScores = folders.readAppDataFile("highscores.lua");
    {
        gametest::LogRecorder log;
        gametest::Game game;
        EXPECT_TRUE(game.lua().areValuesUpdated()) << "the main script ran to its end";
        EXPECT_EQ(game.eval("settings.launches .. ' ' .. settings.playtime"), "1 0");
        EXPECT_EQ(game.eval("settings.language == 'en' or settings.language == 'de'"), "true");
        EXPECT_EQ(game.eval("settings.audioEnabled"), "true");
        EXPECT_EQ(game.eval("settings.volume"), "nil");
        EXPECT_EQ(game.eval("highscores.level3.score .. ' ' .. _G.tostring(highscores.level1)"), "500 nil");
        EXPECT_TRUE(
            log.contains("settings.lua read back with bad values (audioEnabled language launches playtime "
                         "volume); the defaults are used"));
        EXPECT_TRUE(log.contains("highscores.lua read back with bad values (level1 level2 level4)"));
        EXPECT_FALSE(log.contains("many"));
        // The bytes as they were, set aside; the new files hold what the game uses.
        EXPECT_EQ(folders.readAppDataFile("settings.lua.corrupt"), oldSettings);
        EXPECT_EQ(folders.readAppDataFile("highscores.lua.corrupt"), oldScores);
        EXPECT_NE(folders.readSave("settings.lua").find("launches = 1\n"), std::string::npos);
        EXPECT_NE(folders.readSave("settings.lua").find("kept = 3\n"), std::string::npos);
        EXPECT_EQ(folders.readSave("highscores.lua").find("level1"), std::string::npos);
        // The menu draws its records, pause and resume reach the scripts, the play time counts.
        frames(game, 3);
        game.app().activate(false);
        game.app().activate(true);
        EXPECT_EQ(game.eval("_G.type(settings.playtime)"), "number");
        game.destroy();
        EXPECT_FALSE(log.contains("calculatePlaytime failed"));
        EXPECT_FALSE(log.contains("Unable to run the main script"));
    }
    // The next session finds good tables and sets nothing aside.
    gametest::LogRecorder log;
    gametest::Game game;
    EXPECT_EQ(game.eval("settings.launches"), "2");
    EXPECT_FALSE(log.contains("bad values"));
    EXPECT_FALSE(folders.hasAppDataFile("settings.lua.corrupt.2"));
    EXPECT_FALSE(folders.hasAppDataFile("highscores.lua.corrupt.2"));
}

// Level 1 of the game with one of its lines replaced.
std::string level1With(const std::string& line, const std::string& replacement) {
    std::string text =
        testing_support::readFile(testing_support::sourcePath("pemberlock/assets/levels/level1.lua"));
    const size_t at = text.find(line);
    if (at == std::string::npos) throw std::runtime_error("level1.lua has no line " + line);
    return text.replace(at, line.size(), replacement);
}

TEST_F(GameScripts, LevelValuesOfTheWrongTypeAreRefusedAndALevelThatCannotBeBuiltIsRefusedWhole) {
    const std::string post1 =
        "post1 = { name = \"post1\", definition = \"wood_post\", x = 23, y = -1.5, angle = 0 },";
    const struct Case {
        const char* what;
        std::string level;
        const char* warning;  // what the log says
        bool starts;          // the level is played (else: refused whole, back to the menu)
        const char* check;    // an expression that is true after the start
    } cases[] = {
        {"x is NaN", level1With(post1, "post1 = { definition = \"wood_post\", x = 0/0, y = -1.5 },"),
         "level level1: object post1 x is not a finite number, refused", true,
         "objects.world.post1 == nil and game.blocksLeft == 4"},
        {"x is text", level1With(post1, "post1 = { definition = \"wood_post\", x = \"abc\", y = -1.5 },"),
         "level level1: object post1 x is not a finite number, refused", true, "objects.world.post1 == nil"},
        {"angle is infinite",
         level1With(post1, "post1 = { definition = \"wood_post\", x = 23, y = -1, angle = 1/0 },"),
         "level level1: object post1 angle is not a finite number, refused", true,
         "objects.world.post1 == nil"},
        {"sling is text", level1With("sling = { x = 5, y = -3.4 }", "sling = \"x\""),
         "level level1: sling is not a table, refused", true, "game.sling.x == 5 and game.sling.y == -3.4"},
        {"shots is text", level1With("counts = { shots = 3 }", "counts = { shots = \"many\" }"),
         "level level1: counts.shots is not a number, refused", true, "game.shotsLeft == 3"},
        {"gravity is infinite", level1With("worldGravity = 20", "worldGravity = 1/0"),
         "level level1: worldGravity is not a finite number, refused", true, "game.shotsLeft == 3"},
        {"a joint's number is NaN",
         level1With("joints = {}",
                    "joints = { j = { type = 2, end1 = \"post1\", end2 = \"roof\", "
                    "x1 = 0/0, y1 = 0, x2 = 0, y2 = 0 } }"),
         "level level1: joint j x1 is not a finite number, refused", true, "objects.joints.j == nil"},
        {"world is no table", level1With("world = {", "world = 5\nunused = {"), "level level1 refused", false,
         ""},
        {"no block can be built",
         "theme = \"meadow\"\nworld = { a = { definition = \"nothing\", x = 1, y = 1 }, b = { x = 0/0 } }\n",
         "level level1 refused: no block of it could be built", false, ""},
        {"the chunk raises an error", "world = {}\nerror('broken level')\n", "level level1 refused", false,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gametest::GameFolders own;
        own.addBuiltBundle();
        own.addLevel("level1", c.level);
        gametest::LogRecorder log;
        gametest::Game game;
        tap(game, 223, 300);  // the menu's "Level 1"
        frames(game, 30);
        EXPECT_TRUE(log.contains(c.warning));
        if (c.starts) {
            EXPECT_EQ(game.eval("state"), "aim");
            EXPECT_EQ(game.eval(c.check), "true");
            EXPECT_TRUE(std::isfinite(game.lua().getPhysics().getWorld()->GetGravity().y));
        } else {
            EXPECT_EQ(game.eval("state"), "menu");
            EXPECT_EQ(game.eval("note and note.key"), "LEVEL_REFUSED");
            EXPECT_TRUE(game.lua().getPhysics().gameObjects.empty());
            EXPECT_FALSE(game.lua().getPhysics().physicsEnabled);
        }
    }
}

// A frame's texts of the interface, by key.
constexpr const char* kRecordTexts =
    "shownTexts = {}\n"
    "local draw = drawUITextNative\n"
    "function drawUITextNative(e, x, y) shownTexts[e.text] = true return draw(e, x, y) end\n";

TEST_F(GameScripts, ADiskThatFillsAndFreesAgainIsToldOnceAndSavedOnceItCan) {
    folders.addSave("highscores.lua", "level3 = { score = 500, stars = 1 }\n");
    const std::string oldScores = folders.readAppDataFile("highscores.lua");
    const std::string report = io_test::inChild([&] {
        // Nothing can be written (the soft limit: the game may not lift it, the test may).
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {
            0, RLIM_INFINITY
        };
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string errors;
        auto expect = [&](bool ok, const std::string& what) {
            if (!ok) errors += what + "\n";
        };
        gametest::LogRecorder log;
        gametest::Game game;
        game.run(kRecordTexts);
        expect(game.lua().areValuesUpdated(), "the main script did not run to its end");
        expect(log.count("game: cannot save") == 1, "the start-up failure was not logged once");
        frames(game, 2);
        expect(game.eval("shownTexts.CANNOT_SAVE") == "true", "the note is not on screen");
        // More save points while the disk stays full: nobody is told again.
        game.run(
            "highscores.level1 = { score = 1200, stars = 1 }; saveTable('highscores.lua', 'highscores')");
        game.run("setLanguage('de')");
        expect(log.count("game: cannot save") == 1, "the failure was told more than once");
        expect(game.eval("settings.language") == "de", "the setting went with the save");
        frames(game, 60 * 6);
        expect(game.eval("shownTexts.CANNOT_SAVE and note == nil") == "true", "the note did not go");
        expect(folders.readAppDataFile("highscores.lua") == oldScores, "the old file changed");
        // The disk frees: the next save point writes what waited.
        limit.rlim_cur = RLIM_INFINITY;
        setrlimit(RLIMIT_FSIZE, &limit);
        game.run("setLanguage('en')");
        expect(log.contains("game: saved again"), "no word of saving again");
        expect(game.eval("_G.next(pendingSaves)") == "nil", "saves still wait");
        expect(folders.readSave("highscores.lua").find("score = 1200") != std::string::npos,
               "the high score that waited was not saved");
        expect(folders.readSave("settings.lua").find("language = \"en\"") != std::string::npos,
               "the settings were not saved");
        return errors;
    });
    EXPECT_EQ(report, "");
    EXPECT_FALSE(folders.hasAppDataFile("highscores.lua.corrupt"));
}

TEST_F(GameScripts, ALevelIsPausedResumedAndRetriedFromTheScreen) {
    gametest::LogRecorder log;
    gametest::Game game;
    tap(game, 223, 300);
    frames(game, 10);
    ASSERT_EQ(game.eval("state"), "aim");
    tap(game, 56, 56);  // pause
    EXPECT_EQ(game.eval("paused"), "true");
    EXPECT_FALSE(game.lua().getPhysics().physicsEnabled);
    const std::string time = game.eval("game.time");
    frames(game, 30);
    EXPECT_EQ(game.eval("game.time"), time);
    tap(game, 568, 290);  // the pause panel's "Go on"
    EXPECT_EQ(game.eval("paused"), "false");
    EXPECT_TRUE(game.lua().getPhysics().physicsEnabled);
    frames(game, 30);
    EXPECT_NE(game.eval("game.time"), time);
    game.run("game.score = 77");
    tap(game, 140, 56);  // retry
    EXPECT_TRUE(log.contains("game: retry level1"));
    EXPECT_EQ(game.eval("state .. ' ' .. game.score .. ' ' .. game.shots"), "aim 0 0");
    // Losing the foreground pauses a level in play; the panel's "Menu" leaves it.
    game.app().activate(false);
    game.app().activate(true);
    EXPECT_EQ(game.eval("paused"), "true");
    tap(game, 568, 450);
    EXPECT_EQ(game.eval("state .. ' ' .. _G.tostring(game)"), "menu nil");
    EXPECT_TRUE(game.lua().getPhysics().gameObjects.empty());
}

TEST_F(GameScripts, TheCameraFollowsTheShotAndComesBackToRest) {
    gametest::Game game;
    tap(game, 223, 300);
    frames(game, 20);
    GameLua& lua = game.lua();
    const float rest = lua.getWorldScale();
    ASSERT_EQ(lua.getTopLeftX(), 0.0f);
    // The demo's first shot: pulled back and down from the sling, let go.
    framework::TouchEvent touch;
    touch.x = 160;
    touch.y = 454;
    game.app().touchBegan(touch);
    frames(game, 1);
    for (int i = 0; i < 30; ++i) {
        touch.x -= 2.8f;
        touch.y += 1.0f;
        game.app().touchMoved(touch);
        frames(game, 1);
    }
    game.app().touchEnded(touch);
    frames(game, 1);
    ASSERT_EQ(game.eval("state"), "flight");
    float widest = 0, closest = 0;
    while (game.eval("state") == "flight") {
        frames(game, 1);
        widest = std::max(widest, lua.getTopLeftX());
        closest = std::max(closest, lua.getWorldScale());
    }
    // It followed the shot towards the tower, zoomed in, and eased back to
    // exactly where the sling is aimed from.
    EXPECT_GT(widest, 100.0f);
    EXPECT_GT(closest, rest * 1.2f);
    frames(game, 60);
    EXPECT_EQ(lua.getTopLeftX(), 0.0f);
    EXPECT_EQ(lua.getWorldScale(), rest);
    EXPECT_EQ(lua.getTopLeftY(), -360.0f);
}

// A quarter of the size, each pixel the mean of four by four: the level of
// detail the comparison needs, and less of the renderer's rounding.
testing_support::Picture quarter(const testing_support::Picture& p) {
    testing_support::Picture q;
    q.width = p.width / 4;
    q.height = p.height / 4;
    q.rgba.resize(size_t(q.width) * size_t(q.height) * 4);
    for (int y = 0; y < q.height; ++y)
        for (int x = 0; x < q.width; ++x)
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int j = 0; j < 4; ++j)
                    for (int i = 0; i < 4; ++i)
                        sum +=
                            p.rgba[(size_t(y * 4 + j) * size_t(p.width) + size_t(x * 4 + i)) * 4 + size_t(c)];
                q.rgba[(size_t(y) * size_t(q.width) + size_t(x)) * 4 + size_t(c)] = uint8_t((sum + 8) / 16);
            }
    return q;
}

// The demo's first shot in flight (headless, the real renderer): the camera
// has zoomed in and moved right, so the hills and clouds stand shifted
// against each other and the tower fills more of the screen. The golden
// picture is written by this test with TESSEL_UPDATE_GOLDENS=1.
TEST_F(GameScripts, AShotInFlightShowsTheThemesLayersShifted) {
    testing_support::TempDir dir;
    const gametest::ProgramRun run = gametest::runProgram(
        "pemberlock",
        {"--headless", "--frames", "150", "--input",
         testing_support::sourcePath("pemberlock/assets/level1-demo.input"), "--screenshot",
         dir.file("shot.png"), "--appdata", dir.path(), "--cache", dir.path()},
        {{"LIBGL_ALWAYS_SOFTWARE", "1"},
         {"ALSOFT_DRIVERS", "null"},
         {"LANG", "C.UTF-8"},
         {"LC_ALL", "C.UTF-8"},
         {"LANGUAGE", "en"}});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(testing_support::matchesGolden(
        quarter(testing_support::readPng(dir.file("shot.png"))),
        testing_support::sourcePath("pemberlock/tests/golden/level1-in-flight.png"), 8,
        testing_support::keptFolderFor(dir.path())));
}

TEST_F(GameScripts, ALanguageWithoutTextsIsRefusedAndTheTextsGoOnInTheCurrentOne) {
    gametest::LogRecorder log;
    gametest::Game game;
    game.run(kRecordTexts);
    game.run("setLanguage('en')");
    game.run("res.useLocale('fr')");
    EXPECT_EQ(game.eval("res.getLocale()"), "en");
    EXPECT_TRUE(log.contains("useLocale: no texts of \"fr\" are loaded"));
    frames(game, 2);
    EXPECT_EQ(game.eval("shownTexts.TITLE"), "true");
    EXPECT_EQ(game.eval("res.getString('texts', 'PLAY')"), "Play");
}

// A note is about the screen it came up on: leaving that screen takes it
// away (the Videos' note offline covered the next screen's title); one
// about the whole game (saving fails) stays its time wherever the player goes.
TEST_F(GameScripts, ANoteGoesWithItsScreenUnlessItIsAboutTheWholeGame) {
    gametest::Game game;
    game.run("state = 'menu'; showNote('CHANNEL_NOT_AVAILABLE')");
    frames(game, 60);
    EXPECT_EQ(game.eval("note and note.key"), "CHANNEL_NOT_AVAILABLE") << "it stays on its own screen";
    game.run("online.openFromMenu('account')");
    frames(game, 1);
    EXPECT_EQ(game.eval("state"), "account");
    EXPECT_EQ(game.eval("note"), "nil");
    // The level's states are one screen: a shot leaves the hint's note.
    game.run("startLevel(1)");
    ASSERT_EQ(game.eval("state"), "aim");
    game.run("showNote('HINT'); game.stars = 0; state = 'result'");
    frames(game, 1);
    EXPECT_EQ(game.eval("note and note.key"), "HINT");
    game.run("showNote('CANNOT_SAVE', true); leaveLevel()");
    frames(game, 1);
    EXPECT_EQ(game.eval("state"), "menu");
    EXPECT_EQ(game.eval("note and note.key"), "CANNOT_SAVE");
    frames(game, 60 * 6);
    EXPECT_EQ(game.eval("note"), "nil") << "its time is up";
}

// The account screen: a guest keeps its scores by registering, a player
// not yet signed in registers, a player signed in to an account is offered
// no registration; the linked network's line names the network.
TEST_F(GameScripts, TheAccountScreenOffersARegistrationOnlyToWhoHasNoAccount) {
    gametest::Game game;
    game.run(kRecordTexts);
    game.run("QuilmAccount = QuilmAccount or {}; g_quilm_account_available = true; "
             "online.services.identityLevel2 = true\n"
             "function accountIds() local ids = {} for _, b in ipairs(accountButtons()) do "
             "ids[#ids + 1] = b.id .. '=' .. b.text end table.sort(ids) return table.concat(ids, ' ') end");
    game.run("online.loggedIn = false; online.guest = false");
    EXPECT_NE(game.eval("accountIds()").find("register=ACCOUNT_REGISTER"), std::string::npos);
    game.run("online.loggedIn = true; online.guest = true");
    EXPECT_NE(game.eval("accountIds()").find("register=ACCOUNT_UPGRADE"), std::string::npos);
    game.run("online.loggedIn = true; online.guest = false; online.email = 'keeper@example.org'");
    const std::string signedIn = game.eval("accountIds()");
    EXPECT_EQ(signedIn.find("register"), std::string::npos) << signedIn;
    EXPECT_NE(signedIn.find("signin=ACCOUNT_SIGN_IN"), std::string::npos) << signedIn;
    EXPECT_NE(signedIn.find("facebook=ACCOUNT_FACEBOOK"), std::string::npos) << signedIn;

    game.run("online.facebookName = 'Ann Keeper'; state = 'account'; shownTexts = {}");
    frames(game, 2);
    EXPECT_EQ(game.eval("shownTexts['Facebook: Ann Keeper']"), "true");
    EXPECT_EQ(game.eval("shownTexts['f: Ann Keeper']"), "nil");
}

// The age gate before the first registration: its answer decides whether
// the registration opens (13 and over), closing it opens nothing, a known
// age is not asked again; the remote configuration's "ageGenderQuery" puts
// it up on the menu, and while it is up the menu under it takes no touches.
TEST_F(GameScripts, TheAgeGateComesBeforeTheFirstRegistrationAndWhereTheConfigurationAsks) {
    gametest::Game game;
    game.run("QuilmAccount = QuilmAccount or {}; g_quilm_account_available = true; "
             "online.services.identityLevel2 = true; online.loggedIn = true; online.guest = true\n"
             "logins = {}\n"
             "QuilmAccount.native_isLoginInProgress = function() return false end\n"
             "QuilmAccount.native_login = function(ui, signIn) logins[#logins + 1] = tostring(signIn) end\n"
             "QuilmAccount.native_connectToFacebook = function() logins[#logins + 1] = 'facebook' end\n"
             "gates = {}\n"
             "native.AgeGenderSystem.showAgeGenderQuery = function(title, cancellable) "
             "gates[#gates + 1] = tostring(cancellable) return true end\n"
             "settings.age = nil");
    const char* answer = "native.AgeGenderSystem.onQueryCompleted";
    game.run("online.openLoginScreens('register')");
    EXPECT_EQ(game.eval("#gates .. ' ' .. #logins"), "1 0") << "the gate comes first";
    game.run(std::string(answer) + "(12)");
    EXPECT_EQ(game.eval("settings.age"), "12");
    EXPECT_EQ(game.eval("#logins"), "0");
    EXPECT_EQ(game.eval("online.accountMessage"), "ACCOUNT_TOO_YOUNG");
    game.run("online.connectFacebook()");
    EXPECT_EQ(game.eval("#logins .. ' ' .. online.accountMessage"), "0 ACCOUNT_TOO_YOUNG");
    game.run("online.openLoginScreens('register')");
    EXPECT_EQ(game.eval("#gates .. ' ' .. #logins"), "1 0") << "a known age is not asked again";

    game.run("settings.age = nil; online.openLoginScreens('register'); native.AgeGenderSystem.onQueryCancelled()");
    EXPECT_EQ(game.eval("#gates .. ' ' .. #logins .. ' ' .. online.accountMessage"), "2 0 ACCOUNT_CANCELLED");
    game.run("online.openLoginScreens('register'); " + std::string(answer) + "(30)");
    EXPECT_EQ(game.eval("#gates .. ' ' .. table.concat(logins, ',')"), "3 false") << "the registration opens";
    EXPECT_NE(folders.readSave("settings.lua").find("age = 30"), std::string::npos);

    // Asked by the configuration, not to be closed, on the menu.
    game.run("online.screensLogin = nil; settings.age = nil; state = 'menu'; "
             "remoteConfigTable = { ageGenderQuery = { enabled = true, cancellable = false } }; "
             "onlineHandlers.EID_CLOUD_ASSET_CONFIGURATION_LOADED()");
    frames(game, 1);
    EXPECT_EQ(game.eval("#gates .. ' ' .. gates[4]"), "4 false");
    const std::string language = game.eval("settings.language");
    game.run("menuLanguage = nil; for _, b in ipairs(menuButtons()) do "
             "if b.id == 'language' then menuLanguage = b end end");
    tap(game, std::stof(game.eval("menuLanguage.x")), std::stof(game.eval("menuLanguage.y")));
    EXPECT_EQ(game.eval("settings.language"), language) << "the menu under the gate took the tap";
    game.run(std::string(answer) + "(40)");
    tap(game, std::stof(game.eval("menuLanguage.x")), std::stof(game.eval("menuLanguage.y")));
    EXPECT_NE(game.eval("settings.language"), language);
    // Once a session only.
    game.run("settings.age = nil; onlineHandlers.EID_CLOUD_ASSET_CONFIGURATION_LOADED()");
    frames(game, 2);
    EXPECT_EQ(game.eval("#gates"), "4");
}

// The cloud's own views (the login views, the age gate, the ads' and the
// sharing views) speak the game's language: choosing it sets theirs, and
// the bundle has their texts in both languages.
TEST_F(GameScripts, TheCloudsViewsFollowTheGamesLanguage) {
    gametest::Game game;
    game.run("setLanguage('de')");
    EXPECT_EQ(qcs::getLoginUILanguage(), "de");
    EXPECT_EQ(qcs::localizedString("quilm_id_sign_in", "SIGN IN"), "ANMELDEN");
    EXPECT_EQ(qcs::localizedString("quilm_id_wrong_password", "Wrong password"), "Falsches Passwort");
    EXPECT_EQ(qcs::localizedString("quilm_ads_browser_copy_link", "Copy link"), "Link kopieren");
    EXPECT_EQ(qcs::localizedString("quilm_share_title_with", "Share %s", "Level 1"), "Level 1 teilen");
    game.run("setLanguage('en')");
    EXPECT_EQ(qcs::getLoginUILanguage(), "en");
    EXPECT_EQ(qcs::localizedString("quilm_id_sign_in", "SIGN IN"), "SIGN IN");
}

// The game's program, running with its output on a pipe.
class RunningGame {
public:
    RunningGame(const std::vector<std::string>& args) {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(fds[1], 1);
            ::dup2(fds[1], 2);
            ::close(fds[0]);
            ::close(fds[1]);
            const std::string program = gametest::binFolder() + "/pemberlock";
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        m_out = fds[0];
    }
    ~RunningGame() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0) ::close(m_out);
    }
    void signal(int number) { ::kill(m_pid, number); }
    // Whether it ended within a (generous) deadline; its wait status and
    // output then. A run that does not end is killed.
    bool ends(int& status) {
        bool ended = false;
        for (int i = 0; i < 2400 && !ended; ++i) {
            ended = ::waitpid(m_pid, &status, WNOHANG) == m_pid;
            if (!ended) ::usleep(50000);
        }
        if (!ended) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
        }
        m_pid = -1;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(m_out, buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<size_t>(n));
        return ended;
    }
    std::string output;

private:
    pid_t m_pid = -1;
    int m_out = -1;
};

TEST_F(GameScripts, SigtermEndsARunWhoseFrameNeverReturns) {
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer holds a signal back until the thread it reached
    // next calls into its runtime, which a frame looping in Lua never does.
    GTEST_SKIP() << "the thread sanitizer defers signals to a thread that never calls into it";
#endif
    // A script slip: the frame loops for ever once the menu is up (after
    // saving a mark the test waits for).
    const std::string gamelogic =
        testing_support::readFile(testing_support::sourcePath("pemberlock/scripts/common/gamelogic.lua")) +
        "\nlocal frame = update\n"
        "function update(dt)\n"
        "    if frames == 3 then stuck = {} saveLuaFile('stuck.lua', 'stuck', true) while true do end end\n"
        "    frame(dt)\n"
        "end\n";
    folders.addDataFile("scripts_common/gamelogic.lua", gamelogic);
    RunningGame game({"--headless", "--frames", "100000", "--bundle", folders.bundle(), "--appdata",
                      folders.appData(), "--cache", folders.appData()});
    // A generous deadline for a loaded machine; the mark comes within a second or two.
    for (int i = 0; i < 2400 && !folders.hasAppDataFile("stuck.lua"); ++i) ::usleep(50000);
    ASSERT_TRUE(folders.hasAppDataFile("stuck.lua"));
    game.signal(SIGTERM);
    int status = 0;
    ASSERT_TRUE(game.ends(status)) << "SIGTERM did not end the run";
    ASSERT_TRUE(WIFEXITED(status)) << game.output;
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    EXPECT_NE(game.output.find("Signal 15: the frame did not return"), std::string::npos) << game.output;
}

}  // namespace
