// The script functions GameLua publishes: names, order and Lua types against
// the table the scripts rely on, and what the binding does with them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/tests/GameTestSupport.h"

namespace {

// One row of the scripts' table. The types are in the table's own notation, with "×" for repeats
// and "→" before the results, so they go through expand() before being compared.
struct Expected {
    int number;
    const char* name;
    const char* types;
};

const Expected EXPECTED[] = {
#include "pemberlock/core/tests/PublishedFunctions.inc"
};

// "number ×3" becomes "number, number, number".
std::string expand(const std::string& text) {
    // Copies the text piece by piece up to each "×", repeating the last type before it. "string,
    // number ×3" gives "string, number, number, number": the piece before the sign is kept whole
    // and two more numbers follow.
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const size_t times = text.find("×", i);
        if (times == std::string::npos) {
            out += text.substr(i);
            break;
        }
        std::string before = text.substr(i, times - i);
        while (!before.empty() && before.back() == ' ') before.pop_back();
        // find_last_of looks for either character, comma or space, not for the pair, so start is
        // just after the last separator, or 0 when the type stands alone.
        const size_t start = before.find_last_of(", ") == std::string::npos ? 0 : before.find_last_of(", ") + 1;
        const std::string type = before.substr(start);
        // The sign takes more than one byte in UTF-8, so its length is measured instead of counted
        // as 1.
        size_t j = times + std::string("×").size();
        int count = 0;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) count = count * 10 + (text[j++] - '0');
        out += before;
        // Starts at 1 because the copied piece already holds the type once.
        for (int k = 1; k < count; ++k) out += ", " + type;
        // Goes on after the digits, so whatever follows the count is copied too and may hold
        // another repeat.
        i = j;
    }
    return out;
}

// A function whose arguments or several results the handler deals with itself.
bool readsItsOwnArguments(const std::string& types) {
    // These marks belong to rows that one fixed list of types cannot describe: optional parts,
    // alternatives, remarks and parameter tables.
    if (types.find("read by") != std::string::npos || types.find("parameter table") != std::string::npos ||
        types.find('[') != std::string::npos || types.find(" or ") != std::string::npos ||
        types.find('(') != std::string::npos)
        return true;
    // Commas count only after the arrow, where they separate results. "string, number → number" is
    // an ordinary typed function, while "string → number, number" is one that handles its own
    // results.
    const size_t arrow = types.find("→");
    return arrow != std::string::npos && types.find(',', arrow) != std::string::npos;
}

// The functions whose bodies are built; every other one says it is not built yet.
const std::set<std::string> BUILT = {"resetTimer",         "getGameTimer",         "requestExit",
                                     "print",              "printWarning",         "printError",         "printInfo",
                                     "setBGColor",         "saveLuaFile",          "createDirectory",
                                     "checkDirectory",     "getDirectoryFileList", "removeParticleFile",
                                     "loadLuaFile",        "loadLuaFileToObject",  "setNotificationCallback",
                                     "registerStoreStatusListener",
                                     // the physics
                                     "createBox", "createCircle", "resizeCircle", "getRadius", "createPolygon",
                                     "setColliderType", "setVisible", "setFilterCategory", "setFilterMask",
                                     "setSensor", "setGravityEnabled", "isGravityEnabled", "useAsBackgroundMask",
                                     "applyImpulse", "applyForceNative", "applyTorque", "setPosition", "setRotation",
                                     "setVelocity", "setAngularDamping", "setAngularVelocity", "setLinearDamping",
                                     "setFriction", "setRestitution", "setDensity", "setPhysicsSimulationScale",
                                     "setPhysicsEnabled", "isPhysicsEnabled", "setTopLeft", "startNewTrajectory",
                                     "addToTrajectory", "addPuffToTrajectory", "destroyBreakableJoints",
                                     "setLevelLimits", "toggleZoomSteps", "setWorldGravity",
                                     "getIntersectingObjects", "getWorldPoint", "getLocalPoint",
                                     "getAngularVelocity", "getTrajectory", "getSpeed", "setMaxTranslation",
                                     "raycast", "raycastAll",
                                     // the rules
                                     "createJoint", "setJointParameters", "getJointList", "checkJointLimits",
                                     "destroyJoint", "removeObject", "inheritTeleportation", "setEditing",
                                     "isEditing", "setWorldScale", "drawRect", "drawTexturedRect", "clearParticles",
                                     "setRenderState", "setAlpha", "drawLevelParticlesNative",
                                     "drawMenuParticlesInAdvance", "setParticleEditorActive", "drawParticlesNative",
                                     // the game drawing
                                     "drawGameNative", "setSprite", "setRollingSound", "setTexture", "setSleeping",
                                     "drawLine2D", "drawRectLines", "drawRubberband", "enableSpotlight",
                                     "disableSpotlight",
                                     // the themes
                                     "createThemeSprite", "removeThemeSprite", "modifyThemeSprite",
                                     "setThemeRectColour", "setThemeForegroundOffsetY", "setThemeLayerTintColour",
                                     "setThemeTintColour", "drawBackgroundNative", "drawLayer", "drawForegroundNative",
                                     // the user interface
                                     "drawBoxNative", "drawUITextNative",
                                     // the platform functions
                                     "getCurrentTime", "getTimeDifference", "getTimeDifferenceInSeconds",
                                     "toNewTimeFormat", "getCurrentLocale", "setNotificationsEnabled",
                                     "addNotificationAfter", "removeNotification", "removeAllNotifications",
                                     "openProgram", "canOpenProgram", "getOSName", "getOSVersion", "getModel",
                                     "getManufacturer", "getFullScreenWidth", "getFullScreenHeight",
                                     "loadTableFromFile", "setOffsetedViewport", "native_startURLThread",
                                     "exportLuaTableAsJSON", "importJSONToLuaTable", "captureScreen",
                                     "goToTaskSwitcherLua", "getLeaderboardScoresForPlayers", "printGlobals",
                                     "checkForUpdates", "callVersionUpdater", "setChannelCountLimit",
                                     // Game Center, video and the engine switches
                                     "postHighscore", "unlockAchievement", "initGameCenter", "showLeaderboards",
                                     "showAchievements", "setGCPopupAllowed", "playVideo", "checkForLuaFile",
                                     "setAccelerometerActive", "captureMouse", "isMouseCaptured",
                                     "setFullScreenMode", "setResolution", "isInFullScreenMode", "getClipboardText",
                                     "setMousePosition", "enableMotion", "isMotionEnabled", "setUpdating",
                                     "setFlashAnimationEnabled", "native_reloadIngameSprites",
                                     // levels and object parameters
                                     "saveLevel", "setObjectParameter", "setScale", "getScale",
                                     // presentation
                                     "createDynamicHandler", "createTextInputField", "removeTextInputField",
                                     "activateTextInputField", "deactivateTextInputField", "deactivateDebugConsole"};
// Built, and raising without the script data they read.
const std::set<std::string> BUILT_NEEDING_DATA = {"saveParticleFile", "loadLevel", "removeTemporaryLevel",
                                                   "clipText", "drawSlingScopeNative", "setTheme",
                                                   "getLeaderboardScoresForRange",
                                                   // the one table given here is the environment, which holds itself
                                                   "saveLuaFile", "activateDebugConsole"};

// Splits the part before the arrow at ", ": "string, number → boolean" gives string and number.
// Without an arrow the whole text is taken, and "none" gives an empty list.
std::vector<std::string> argumentTypes(const std::string& luaTypes) {
    std::vector<std::string> types;
    const std::string args = luaTypes.substr(0, luaTypes.find(" →"));
    if (args == "none") return types;
    size_t i = 0;
    while (i <= args.size()) {
        const size_t comma = args.find(", ", i);
        types.push_back(args.substr(i, comma == std::string::npos ? std::string::npos : comma - i));
        if (comma == std::string::npos) break;
        // Steps over both the comma and the space.
        i = comma + 2;
    }
    return types;
}

// Calls gamelua[name] with one value of each type; the failure's text, or empty.
std::string callWith(GameLua& g, const std::string& name, const std::vector<std::string>& types) {
    lua::LuaState* s = g.getState();
    lua_State* L = s->getInterpreter();
    lua::LuaStackGuard guard(L);
    g.push();
    lua_pushstring(L, name.c_str());
    // A raw read skips metatables, so the name has to be in the gamelua table itself. The function
    // replaces the name on the stack, with the table still below it.
    lua_rawget(L, -2);
    // The types must be these four names: another would push nothing, yet still be counted in the
    // number of arguments passed to the call.
    for (const std::string& t : types) {
        if (t == "string") lua_pushstring(L, "x");
        if (t == "number") lua_pushnumber(L, 1);
        if (t == "boolean") lua_pushboolean(L, 0);
        if (t == "table") lua_newtable(L);
    }
    try {
        // Asks for no results, so whatever the function returns is dropped and only an error
        // matters.
        s->call(static_cast<int>(types.size()), 0);
    } catch (const std::exception& e) {
        return e.what();
    }
    return std::string();
}

// Gives each test a new game over plain start scripts, so a name replaced by one test is back for
// the next.
class PublishedFunctions : public ::testing::Test {
protected:
    void SetUp() override {
        folders.addStartScripts();
        game = std::make_unique<gametest::Game>();
    }
    gametest::GameFolders folders;
    std::unique_ptr<gametest::Game> game;
};

TEST_F(PublishedFunctions, NamesOrderAndLuaTypesAreTheScriptsTable) {
    const std::vector<LuaApi::Function>& published = game->lua().getPublishedFunctions();
    // Fatal, because the loop below uses one index for both lists.
    ASSERT_EQ(published.size(), std::size(EXPECTED));
    for (size_t i = 0; i < published.size(); ++i) {
        const Expected& e = EXPECTED[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(published[i].number, e.number);
        EXPECT_EQ(published[i].name, e.name);
        if (readsItsOwnArguments(e.types)) {
            // For these only the raw mark is compared, since the table's text is a description and
            // not a list of types.
            EXPECT_TRUE(published[i].raw) << "expected to read its own arguments: " << e.types;
        } else {
            EXPECT_FALSE(published[i].raw);
            EXPECT_EQ(published[i].luaTypes, expand(e.types));
        }
    }
}

TEST_F(PublishedFunctions, EveryNameIsAFunctionOfTheScriptsEnvironmentAndTheGlobalGamelua) {
    for (const Expected& e : EXPECTED) {
        EXPECT_EQ(game->eval("_G.type(" + std::string(e.name) + ")"), "function") << e.name;
        // The two names must lead to the same function object, not merely to two functions that do
        // the same.
        EXPECT_EQ(game->eval("_G.rawequal(" + std::string(e.name) + ", _G.gamelua." + e.name + ")"), "true")
            << e.name;
    }
    EXPECT_EQ(game->eval("iapEnabled"), "true");
}

TEST_F(PublishedFunctions, TypedFunctionsRefuseAMissingFirstArgumentBeforeTheirBodyRuns) {
    for (const LuaApi::Function& f : game->lua().getPublishedFunctions()) {
        if (f.raw) continue;
        const std::vector<std::string> types = argumentTypes(f.luaTypes);
        // A function without arguments has no first one to leave out.
        if (types.empty()) continue;
        // The binding's message names types in capitals: "string" is reported as STRING.
        std::string upper = types[0];
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The empty list makes a call with no arguments at all. The type error has to come even
        // from functions whose bodies would raise something else, which shows that the check runs
        // first.
        const std::string error = callWith(game->lua(), f.name, {});
        EXPECT_NE(error.find("Excepted type " + upper + " at stack position 1 but found "), std::string::npos)
            << f.name << ": " << error;
    }
}

// All calls go to one game in the order of publication, so a function runs with whatever state the
// earlier ones left behind.
TEST_F(PublishedFunctions, FunctionsNotBuiltYetSaySoAndTheBuiltOnesRun) {
    for (const LuaApi::Function& f : game->lua().getPublishedFunctions()) {
        if (f.raw && BUILT.count(f.name)) continue;  // its arguments are its own business
        // Comes before the look into BUILT, so a name in both sets, such as saveLuaFile, is
        // skipped here.
        if (BUILT_NEEDING_DATA.count(f.name)) continue;
        // Typed functions get one value of each expected type, so the binding's type check passes
        // and any error comes from the body. Raw ones that reach this line are in neither set and
        // are called without arguments.
        const std::string error = callWith(game->lua(), f.name, f.raw ? std::vector<std::string>() : argumentTypes(f.luaTypes));
        if (BUILT.count(f.name)) {
            EXPECT_EQ(error, "") << f.name;
        } else {
            // Searching backwards from position 0 can match only at the start, so this tests for a
            // prefix; the message may go on after it.
            EXPECT_EQ(error.rfind(f.name + " is not built yet", 0), 0u) << f.name << ": " << error;
        }
    }
}

TEST_F(PublishedFunctions, AScriptMayReplaceAPublishedNameInItsEnvironment) {
    // The definition writes over the published name, and the call in the same script already
    // reaches the new function.
    game->run("function print(text) printed = text end print('hello')");
    EXPECT_EQ(game->eval("printed"), "hello");
}

TEST_F(PublishedFunctions, RegisterStoreStatusListenerDoesNothingHoweverOftenCalled) {
    // select('#') counts the returned values, which tells no result at all from a single nil. The
    // variable keeps the count of the third call.
    game->run("for i = 1, 3 do results = _G.select('#', registerStoreStatusListener()) end");
    EXPECT_EQ(game->eval("results"), "0");
}

}  // namespace
