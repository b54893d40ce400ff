/*
 * Runs the game's Lua bindings for text fields, the debug console and the dynamic asset handler
 * from script chunks, then checks what the scripts can see. Typed input goes into the SDL event
 * queue, a turn of the main loop hands it on, and the active field's new text ends up in a Lua
 * table that the tests read back with eval. The fixture installs the keyboard and the start
 * scripts before it builds the game, and its helpers turn the loop once per event.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/framework/linux/MainLoop.h"
#include "engine/pf/Keyboard.h"
#include "engine/pf/ScriptedKeyboard.h"
#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/tests/GameTestSupport.h"
#include "pemberlock/presentation/DynamicHandler.h"
#include "testing/SdlEvents.h"

// The scripts' text fields, debug console and dynamic asset handler, in a
// game started as the host starts it, with typing as SDL events.
class TextFieldsAndObjects : public ::testing::Test {
protected:
    TextFieldsAndObjects() {
        keyboard = new pf::ScriptedKeyboard;
        pf::Keyboard::set(keyboard);
        loop.useManualClock(1000);
        // The SDL queue belongs to the whole process, so an event left by an earlier test would
        // otherwise be delivered in this one.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        folders.addStartScripts();
        game = std::make_unique<gametest::Game>();
    }
    // Members are destroyed only after this body has run, so the game is reset by hand to end
    // while its keyboard is still installed.
    ~TextFieldsAndObjects() override {
        game.reset();
        pf::Keyboard::set(nullptr);
    }
    // Pushing only queues the event. The turn delivers it, so a test may read the Lua table
    // straight after the call.
    void type(const char* text) {
        testing_support::pushTextInput(text);
        loop.turn(false);
    }
    void backspace() {
        testing_support::pushKeyDown(SDLK_BACKSPACE);
        loop.turn(false);
    }

    framework::MainLoop loop;
    lang::Ptr<pf::ScriptedKeyboard> keyboard;
    gametest::GameFolders folders;
    std::unique_ptr<gametest::Game> game;
};

TEST_F(TextFieldsAndObjects, TypingLandsInTheFieldsTable) {
    game->run("textInputFields = {}\n"
              "createTextInputField('name')\n"
              "activateTextInputField('name', 'abc')");
    EXPECT_EQ(game->eval("textInputFields.name"), "nil");  // only edits are copied
    // The field holds its starting text 'abc' although the table is still nil; the first edit
    // stores the whole text, 'abcd', not just the typed letter.
    type("d");
    EXPECT_EQ(game->eval("textInputFields.name"), "abcd");
    backspace();
    EXPECT_EQ(game->eval("textInputFields.name"), "abc");
    game->run("deactivateTextInputField('name')");
    type("z");
    EXPECT_EQ(game->eval("textInputFields.name"), "abc");  // the last value stays

    // A second field takes the keyboard from the first.
    game->run("createTextInputField('code')\n"
              "activateTextInputField('name', '')\n"
              "activateTextInputField('code', '12')");
    type("3");
    // 'name' still reads 'abc' after being activated with an empty string, so activation alone did
    // not overwrite the stored value.
    EXPECT_EQ(game->eval("textInputFields.code .. ',' .. textInputFields.name"), "123,abc");
    // Removing the active field gives the keyboard up.
    game->run("removeTextInputField('code')");
    type("4");
    EXPECT_EQ(game->eval("textInputFields.code"), "123");
    // Removal drops the field from the game's own map but leaves the value in the scripts' table.
    EXPECT_EQ(game->lua().getTextInputFields().count("code"), 0u);
}

TEST_F(TextFieldsAndObjects, MissingFieldsAndTables) {
    gametest::LogRecorder log;
    game->run("removeTextInputField('ghost')");
    EXPECT_TRUE(log.lines().empty());
    game->run("deactivateTextInputField('ghost')\nactivateTextInputField('ghost', 'x')");
    // Removing an unknown field is silent, while deactivating and activating one warn once each,
    // hence a count of exactly 2.
    int warnings = 0;
    for (const auto& line : log.lines()) {
        if (line.message == "Tried to access non-existant text input field!") {
            ++warnings;
            EXPECT_EQ(line.level, 2);
            EXPECT_EQ(line.tag, "");
        }
    }
    EXPECT_EQ(warnings, 2);

    // Without the scripts' table an edit is logged; the event loop goes on.
    game->run("textInputFields = nil\ncreateTextInputField('name')\nactivateTextInputField('name', '')");
    type("a");
    EXPECT_TRUE(log.contains("Tried to get a Lua table from index 'textInputFields', but type was"));
    game->run("textInputFields = {}");
    type("b");
    // The 'a' could not be stored but stayed in the field, so the next edit writes 'ab' once the
    // table is back.
    EXPECT_EQ(game->eval("textInputFields.name"), "ab");
}

TEST_F(TextFieldsAndObjects, TheDebugConsoleStoresItsTextAtOnce) {
    game->run("DebugConsole = {}\nactivateDebugConsole('help')");
    // Unlike a named text field, the console writes its starting text on activation, before any
    // key is typed.
    EXPECT_EQ(game->eval("DebugConsole.g_debugconsole_text"), "help");
    type(" me");
    EXPECT_EQ(game->eval("DebugConsole.g_debugconsole_text"), "help me");
    game->run("deactivateDebugConsole()");
    type("!");
    EXPECT_EQ(game->eval("DebugConsole.g_debugconsole_text"), "help me");
    // With no table to write to, activation itself raises, so pcall is needed to keep the message
    // for the checks below.
    game->run("DebugConsole = nil\nok, message = pcall(activateDebugConsole, 'x')");
    EXPECT_EQ(game->eval("ok"), "false");
    EXPECT_NE(game->eval("message").find("Tried to get a Lua table from index 'DebugConsole'"), std::string::npos);
}

TEST_F(TextFieldsAndObjects, TheDynamicHandlerIsMadeOnceOverTheGamesResources) {
    // The script functions pick profile 'sd' and list one file for the 'menu' set. That file does
    // not exist, so the load error reveals the path that was built.
    game->run("imagePath = 'images'\n"
              "_G.platform = { Profiles = { selectAssetProfile = function(group) return 'sd' end } }\n"
              "loadlist = {}\n"
              "function loadLoadList(profile) loadlist[profile] = { menu = { { 'missing.png.dat', 0 } } } end\n"
              "createDynamicHandler('dyn')\n"
              "dyn.addreq({ menu = { 'menu' } })");
    ASSERT_NE(game->lua().getDynamicHandler(), nullptr);
    game->run("ok, message = pcall(createDynamicHandler, 'again')");
    EXPECT_EQ(game->eval("ok"), "false");
    EXPECT_NE(game->eval("message").find("Dynamic asset handler already initialized"), std::string::npos);
    // The refused second call must not leave a global under its own name.
    EXPECT_EQ(game->eval("again"), "nil");
    // The file is asked of the resource manager under imagePath/profile.
    game->run("ok, message = pcall(dyn.load, 'menu')");
    EXPECT_EQ(game->eval("ok"), "false");
    EXPECT_NE(game->eval("message").find("images/sd/missing.png.dat"), std::string::npos) << game->eval("message");
    EXPECT_EQ(game->eval("dyn.totalmemory()"), "0");
    game->run("dyn.clear()");
}
