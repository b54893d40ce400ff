// Saved tables: loading them back (with every way a file can be bad), the
// exact text they are written as, and the saving functions of the scripts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/io/ByteArrayOutputStream.h"
#include "engine/util/AES.h"
#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/Secrets.h"
#include "pemberlock/core/tests/GameTestSupport.h"

namespace {

// Tests put their files in place first and build the game afterwards, because the game loads its
// own saved tables while it is constructed. That is why the game is a local of each test and not a
// member.
class SavedTables : public ::testing::Test {
protected:
    void SetUp() override { folders.addStartScripts(); }
    gametest::GameFolders folders;
};

// Encrypts the bytes as they are, with no padding added, so a test can choose the final padding
// bytes itself. The length must be a multiple of the AES block of 16 bytes. The save data key is
// used, so a refusal comes from the padding and not from a wrong key.
std::string encryptRaw(const std::vector<uint8_t>& blocks) {
    std::vector<uint8_t> out;
    util::AES(getSaveDataKey(), util::AES::KEY_LENGTH_AUTO, util::AES::PAD_MODE_NOPAD).encrypt(blocks, out);
    return std::string(out.begin(), out.end());
}

// One file and what loading it must leave behind. The two flags differ for a file that does not
// decrypt: it is set aside but not marked in nuked, which is for files whose Lua fails.
struct LoadCase {
    const char* what;
    // Writes appdata/t.lua (or nothing).
    std::function<void(const gametest::GameFolders&)> write;
    const char* expectA;     // t.a as text
    bool nuked;              // nuked["t.lua"]
    bool setAside;           // t.lua moved to t.lua.corrupt
};

// Each case has its own folders and game, so a moved file or a mark in nuked cannot carry over to
// the next. A failed load still returns a table, holding what was assigned before the failure.
TEST_F(SavedTables, LoadAppDataTableCases) {
    const LoadCase cases[] = {
        {"missing", [](const gametest::GameFolders&) {}, "nil", false, false},
        {"good", [](const gametest::GameFolders& f) { f.addSave("t.lua", "a = 1\nb = \"x\"\n"); }, "1", false, false},
        {"not whole blocks", [](const gametest::GameFolders& f) { f.addAppDataFile("t.lua", std::string(17, 'x')); },
         "nil", false, true},
        {"empty file", [](const gametest::GameFolders& f) { f.addAppDataFile("t.lua", ""); }, "nil", false, true},
        {"bad padding", [](const gametest::GameFolders& f) {
             std::vector<uint8_t> block(16, 'a');
             block[15] = 17;  // more padding than a block
             f.addAppDataFile("t.lua", encryptRaw(block));
         }, "nil", false, true},
        {"padding byte 0", [](const gametest::GameFolders& f) {
             std::vector<uint8_t> block(16, ' ');
             block[15] = 0;
             f.addAppDataFile("t.lua", encryptRaw(block));
         }, "nil", false, true},
        {"uneven padding bytes", [](const gametest::GameFolders& f) {
             // The last byte claims four padding bytes, but one of those four is 3. The text
             // before them would set a to 1, so the expected nil shows that none of it was run.
             std::vector<uint8_t> block = {'a', '=', '1', '\n', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 4, 3, 4, 4};
             f.addAppDataFile("t.lua", encryptRaw(block));
         }, "nil", false, true},
        {"Lua error after an assignment", [](const gametest::GameFolders& f) {
             // The assignment before the error stays, so a is 2, while b is not reached. The word
             // broken from the error message must stay out of the log.
             f.addSave("t.lua", "a = 2\nerror('broken')\nb = 3\n");
         }, "2", true, true},
        {"syntax error", [](const gametest::GameFolders& f) { f.addSave("t.lua", "a = = 1\n"); }, "nil", true, true},
        {"precompiled chunk", [](const gametest::GameFolders& f) { f.addSave("t.lua", "\x1bLua\x51\x00 a = 1"); },
         "nil", true, true},
        {"endless loop", [](const gametest::GameFolders& f) { f.addSave("t.lua", "a = 5 while true do end"); },
         "5", true, true},
        {"memory without end", [](const gametest::GameFolders& f) {
             // s doubles on each round and would pass 2^30 bytes after 30 of them, so a limit has
             // to end the script, and a is still kept.
             f.addSave("t.lua", "a = 6 s = 'x' while true do s = s .. s end");
         }, "6", true, true},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        gametest::GameFolders own;
        own.addStartScripts();
        c.write(own);
        gametest::LogRecorder log;
        gametest::Game game;
        lua::LuaTable t = game.lua().loadAppDataTable("t.lua");
        game.lua().set("t", t);
        EXPECT_EQ(game.eval("t.a"), c.expectA);
        EXPECT_EQ(game.eval("nuked['t.lua']"), c.nuked ? "true" : "nil");
        EXPECT_EQ(own.hasAppDataFile("t.lua.corrupt"), c.setAside);
        EXPECT_EQ(own.hasAppDataFile("t.lua"), !c.setAside && std::string(c.what) != "missing");
        if (c.setAside) {
            EXPECT_TRUE(log.contains("set aside as t.lua.corrupt"));
        }
        // The saved text never reaches the log.
        EXPECT_FALSE(log.contains("broken"));
    }
}

TEST_F(SavedTables, ASecondCorruptCopyDoesNotReplaceTheFirst) {
    folders.addAppDataFile("t.lua.corrupt", "older");
    // One byte is not a whole block, so the file is refused; .corrupt is taken, so it moves to
    // .corrupt.2.
    folders.addAppDataFile("t.lua", "x");
    gametest::Game game;
    game.lua().loadAppDataTable("t.lua");
    EXPECT_EQ(folders.readAppDataFile("t.lua.corrupt"), "older");
    EXPECT_EQ(folders.readAppDataFile("t.lua.corrupt.2"), "x");
}

TEST_F(SavedTables, ThePublishedSavedTablesAreLoadedAtConstruction) {
    folders.addSave("settings.lua", "volume = 0.25\n");
    folders.addSave("highscores.lua", "best = 1234567\n");
    folders.addAppDataFile("bi_data.lua", "garbage!");
    gametest::Game game;
    EXPECT_EQ(game.eval("settings.volume"), "0.25");
    EXPECT_EQ(game.eval("highscores.best"), "1234567");
    EXPECT_EQ(game.eval("_G.next(bi_data)"), "nil");
    EXPECT_EQ(game.eval("_G.next(nuked)"), "nil");  // a file that does not decrypt is not "nuked"
    EXPECT_TRUE(folders.hasAppDataFile("bi_data.lua.corrupt"));
}

// Builds the table in Lua, fetches it through the global __t, which each call replaces, and
// returns the exact bytes written.
std::string writeLua(gametest::Game& game, const std::string& constructor) {
    game.run("__t = " + constructor);
    lua::LuaTable t = game.lua().get<lua::LuaTable>("__t");
    io::ByteArrayOutputStream out;
    t.writeLua(&out, 0, false);
    const std::vector<unsigned char>& b = *out.getBuffer();
    return std::string(b.begin(), b.end());
}

// Top-level entries are written as assignments, so keys that cannot be variable names, such as 1,
// '' or and, are left out, while a nested table writes them in brackets. Functions are left out
// too. Elements from 1 up to the first gap share a row: with 1, 2 and 4 set, the last is written
// as [4]. Byte 5 followed by the character 7 becomes \0057, since \57 would read back as the
// single byte 57.
TEST_F(SavedTables, TheSavedTextByteForByte) {
    gametest::Game game;
    game.run("f = function() end");
    struct Case {
        const char* table;
        const char* text;
    } cases[] = {
        {"{ a = 1 }", "a = 1\n"},
        {"{ [1] = 5, f = f }", "\n"},
        {"{ t = { 10, 20, 30, n = 2 } }", "t = {\n    10,20,30,\n    n = 2,\n}\n"},
        {"{ [''] = 1 }", "\n"},
        {"{ e = { [''] = 1 } }", "e = {\n    [\"\"] = 1,\n}\n"},
        {"{ e = {} }", "e = {\n\n}\n"},
        {"{ e = { [1] = 'a', [2] = 'b', [4] = 'd' } }", "e = {\n    \"a\",\"b\",\n    [4] = \"d\",\n}\n"},
        // Numbers read back equal: 17 significant digits where fewer would not do.
        {"{ n = 1234567 }", "n = 1234567\n"},
        {"{ n = 0.5 }", "n = 0.5\n"},
        {"{ n = 0/0 }", "n = 0/0\n"},
        {"{ n = 1/0, m = -1/0 }", ""},
        {"{ s = 'say \"hi\"' }", "s = \"say \\\"hi\\\"\"\n"},
        {"{ s = '\\2005' }", "s = \"\\2005\"\n"},
        {"{ s = '\\200x' }", "s = \"\\200x\"\n"},
        {"{ s = '\\0057' }", "s = \"\\0057\"\n"},
        {"{ s = '\\t' }", "s = \"\\t\"\n"},
        {"{ ['and'] = 1, _x1 = true }", "_x1 = true\n"},
        // Data under the keys a script object uses for its links is kept.
        {"{ _G = 1 }", "_G = 1\n"},
        {"{ this = 2 }", "this = 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const std::string text = writeLua(game, c.table);
        // Lua gives no fixed order for named keys, so the two lines are looked for separately.
        if (std::string(c.table) == "{ n = 1/0, m = -1/0 }") {
            EXPECT_NE(text.find("n = 1/0\n"), std::string::npos);
            EXPECT_NE(text.find("m = -1/0\n"), std::string::npos);
        } else {
            EXPECT_EQ(text, c.text);
        }
    }
}

TEST_F(SavedTables, SaveLuaFileEncryptsIntoAppDataAndReadsBack) {
    {
        // This game ends with the block, so the values checked in the second game can come only
        // from the file.
        gametest::Game game;
        game.run("progress = { level = 3, name = 'bridge\\0end', scores = { 10, 20 }, big = 123456789, frac = 0.1 }"
                 " saveLuaFile('progress.lua', 'progress', true)");
    }
    const std::string text = folders.readSave("progress.lua");
    EXPECT_NE(text.find("level = 3\n"), std::string::npos) << text;
    gametest::Game game;
    game.lua().set("p", game.lua().loadAppDataTable("progress.lua"));
    EXPECT_EQ(game.eval("p.level"), "3");
    EXPECT_EQ(game.eval("p.big"), "123456789");
    EXPECT_EQ(game.eval("p.frac == 0.1"), "true");
    EXPECT_EQ(game.eval("p.scores[2]"), "20");
    // bridge, a zero byte and end make 6 + 1 + 3 = 10, so the name is not cut at the zero byte.
    EXPECT_EQ(game.eval("#p.name"), "10");
}

TEST_F(SavedTables, ASaveThatCannotBeWrittenLeavesTheEarlierOne) {
    folders.addSave("settings.lua", "volume = 0.25\n");
    gametest::Game game;
    // A table that holds itself has no text form.
    EXPECT_THROW(game.run("settings.self = settings saveLuaFile('settings.lua', 'settings', true)"), std::exception);
    // The failure comes while the text is being made, so the old file must stay untouched until
    // the new text is complete.
    EXPECT_EQ(folders.readSave("settings.lua"), "volume = 0.25\n");
    EXPECT_FALSE(folders.hasAppDataFile("settings.lua.corrupt"));
}

// Scripts can mark a file in nuked themselves. The next save under that name first moves the old
// file to a free name, here .corrupt.2, and does so only once. A mark made by a failed load must
// not cause a second move.
TEST_F(SavedTables, ATableTheScriptsRefuseIsSetAsideOnceBeforeItIsReplaced) {
    folders.addSave("highscores.lua", "level1 = { score = \"abc\" }\n");
    folders.addAppDataFile("highscores.lua.corrupt", "older");
    gametest::LogRecorder log;
    gametest::Game game;
    // The scripts find a score that is no number: they mark the table and start over.
    game.run("nuked['highscores.lua'] = true; highscores = { level1 = { score = 10, stars = 1 } }\n"
             "saveLuaFile('highscores.lua', 'highscores', true)");
    EXPECT_EQ(folders.readAppDataFile("highscores.lua.corrupt"), "older");
    // The moved file is still encrypted, so readSave is used here, while the older copy is
    // compared as raw bytes.
    EXPECT_EQ(folders.readSave("highscores.lua.corrupt.2"), "level1 = { score = \"abc\" }\n");
    EXPECT_NE(folders.readSave("highscores.lua").find("score = 10"), std::string::npos);
    EXPECT_TRUE(log.contains("highscores.lua was refused by the scripts; it was set aside as "
                             "highscores.lua.corrupt.2"));
    // Later saves of the session replace the new file as usual.
    game.run("highscores.level1.score = 20; saveLuaFile('highscores.lua', 'highscores', true)");
    EXPECT_NE(folders.readSave("highscores.lua").find("score = 20"), std::string::npos);
    EXPECT_FALSE(folders.hasAppDataFile("highscores.lua.corrupt.3"));
    // A table marked by the load itself was set aside then: its first save sets nothing aside.
    folders.addSave("t.lua", "a = 1 error('x')");
    game.lua().set("t", game.lua().loadAppDataTable("t.lua"));
    game.run("saveLuaFile('t.lua', 't', true)");
    EXPECT_TRUE(folders.hasAppDataFile("t.lua.corrupt"));
    EXPECT_FALSE(folders.hasAppDataFile("t.lua.corrupt.2"));
    EXPECT_EQ(folders.readSave("t.lua"), "a = 1\n");
}

TEST_F(SavedTables, SaveLuaFileOfAVariableThatIsNoTableWritesNothing) {
    gametest::Game game;
    // A number and an undefined variable are passed over without an error; if the first call
    // threw, the second would not run.
    game.run("count = 5 saveLuaFile('count.lua', 'count', true) saveLuaFile('none.lua', 'nothing', true)");
    EXPECT_FALSE(folders.hasAppDataFile("count.lua"));
    EXPECT_FALSE(folders.hasAppDataFile("none.lua"));
}

TEST_F(SavedTables, APlainSaveLandsInTheDataFolderNotInAppData) {
    gametest::Game game;
    // The third argument picks both place and form: true encrypts into app data, false writes
    // readable text under the bundle's data folder.
    game.run("p = { x = 1 } saveLuaFile('plain.lua', 'p', false)");
    EXPECT_EQ(testing_support::readFile(folders.bundle() + "/data/plain.lua"), "x = 1\n");
    EXPECT_FALSE(folders.hasAppDataFile("plain.lua"));
}

TEST_F(SavedTables, SaveNamesThatLeaveTheirFolderAreRefused) {
    gametest::Game game;
    // The last name goes one folder down and two up, so it ends above its start although it begins
    // with an ordinary folder.
    for (const char* name : {"../escape.lua", "/abs/../../x.lua", "a/../../b.lua"}) {
        for (const char* encrypt : {"true", "false"}) {
            SCOPED_TRACE(std::string(name) + " " + encrypt);
            // p is a real table, so the throw is due to the name: a variable that is no table is
            // passed over without one.
            EXPECT_THROW(game.run(std::string("p = { x = 1 } saveLuaFile('") + name + "', 'p', " + encrypt + ")"),
                         std::exception);
        }
    }
}

}  // namespace
