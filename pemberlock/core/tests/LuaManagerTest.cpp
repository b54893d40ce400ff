// The script manager "native": lookup across the two script folders, the
// failures a script gets back, and the log methods.
#include <gtest/gtest.h>

#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/LuaManager.h"
#include "pemberlock/core/tests/GameTestSupport.h"

namespace {

// Each test gets a fresh game over two script folders. The scripts record what ran by assigning
// the global where, so reading it back tells which copy of first.lua was loaded.
class ScriptManager : public ::testing::Test {
protected:
    void SetUp() override {
        folders.addStartScripts();
        folders.addDataFile("scripts/first.lua", "where = 'scripts'");
        folders.addDataFile("scripts_common/first.lua", "where = 'scripts_common'");
        folders.addDataFile("scripts_common/second.lua", "where = 'second'");
        folders.addDataFile("scripts/broken.lua", "where = = 1");
        folders.addDataFile("scripts/failing.lua", "error('went wrong')");
        // The game comes last because its constructor already runs commands.lua, so the files have
        // to be in place by then.
        game = std::make_unique<gametest::Game>();
    }

    // Runs native.loadLuaScript(name) in the globals; its result as text.
    std::string load(const std::string& name) {
        // The name is pasted between single quotes, so it must hold no quote or backslash. A nil
        // result reads back as the text "nil", which is how a successful load looks here.
        game->run("__r = _G.native.loadLuaScript('" + name + "')");
        return game->eval("__r");
    }
    std::string global(const char* name) { return game->eval(std::string("_G.") + name); }

    // Declared before the game so that it is destroyed after it, and the files outlast their user.
    gametest::GameFolders folders;
    std::unique_ptr<gametest::Game> game;
};

TEST_F(ScriptManager, LookupAcrossTheTwoFolders) {
    struct Case {
        const char* script;
        const char* result;
        const char* where;
    } cases[] = {
        {"first.lua", "nil", "scripts"},          // both folders hold it: the first one's runs
        {"second.lua", "nil", "second"},          // only the second holds it
        {"absent.lua", "Cannot find script absent.lua in script paths.", "second"},
    };
    // The rows share one game and their order matters: absent.lua runs nothing, so where still
    // holds "second" from the row before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(load(c.script), c.result);
        EXPECT_EQ(global("where"), c.where);
    }
    EXPECT_EQ(game->app().getLuaManager()->findScript("second.lua"), "data/scripts_common/second.lua");
}

TEST_F(ScriptManager, ScriptErrorsComeBackAsTextAndTheGameGoesOn) {
    // broken.lua fails to compile, while failing.lua compiles and raises its error when run. Both
    // errors must come back as a returned text instead of an exception.
    EXPECT_NE(load("broken.lua").find("Error while compiling Lua"), std::string::npos);
    EXPECT_NE(load("failing.lua").find("went wrong"), std::string::npos);
    EXPECT_EQ(load("second.lua"), "nil");
    EXPECT_EQ(global("where"), "second");
}

TEST_F(ScriptManager, CommandsRanAtStartInTheGlobals) {
    EXPECT_EQ(global("commandsRan"), "true");
}

TEST_F(ScriptManager, ANonStringArgumentIsTheBindingsTypeError) {
    // Lua would convert the number 5 to a string by itself, so this holds the binding to a strict
    // type check.
    EXPECT_THROW(game->run("_G.native.loadLuaScript(5)"), std::exception);
    EXPECT_THROW(game->run("_G.native.logError({})"), std::exception);
}

TEST_F(ScriptManager, OnlyErrorsAndWarningsAreLogged) {
    gametest::LogRecorder log;
    game->run("_G.native.logError('e1') _G.native.logWarning('w1') _G.native.logInfo('i1')"
              " _G.native.logVerbose('v1') _G.native.logDebug('d1')");
    std::vector<gametest::LogRecorder::Line> lines;
    // Lines under other tags are skipped, so whatever else the game logs does not change the
    // count.
    for (const auto& l : log.lines())
        if (l.tag == "Lua") lines.push_back(l);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, lang::log::LEVEL_ERROR);
    EXPECT_EQ(lines[0].message, "e1");
    EXPECT_EQ(lines[1].level, lang::log::LEVEL_WARNING);
    EXPECT_EQ(lines[1].message, "w1");
}

TEST(ScriptManagerStart, AMissingCommandsScriptFailsTheStart) {
    // The fixture is not used, since its SetUp would already have started a game. The script has
    // to be removed between writing the start scripts and constructing the game.
    gametest::GameFolders folders;
    folders.addStartScripts();
    ::remove((folders.bundle() + "/data/scripts/commands.lua").c_str());
    try {
        gametest::Game game;
        FAIL() << "the game started without commands.lua";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Cannot find script commands.lua in script paths.");
    }
}

}  // namespace
