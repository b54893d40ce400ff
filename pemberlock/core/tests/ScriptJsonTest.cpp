// Script tables to JSON text and back.
#include <gtest/gtest.h>

#include <string>

#include "pemberlock/core/tests/PlatformApiTestSupport.h"

namespace {

using gametest::PlatformApiTest;

TEST_F(PlatformApiTest, ATableExportsAsJSONAndImportsBack) {
    start();
    game->run("saved = {name = 'Ann', level = 3, ratio = 0.1, done = true, stars = {3, 1, 2}}");
    const std::string json = game->eval("exportLuaTableAsJSON('saved')");
    // The import needs a table already standing under the name it is given, so copy starts as an
    // empty one.
    game->run("copy = {} importJSONToLuaTable(exportLuaTableAsJSON('saved'), 'copy')");
    // Lua's .. raises an error on a boolean, so done goes through tostring first.
    EXPECT_EQ(game->eval("copy.name .. ' ' .. copy.level .. ' ' .. _G.tostring(copy.done) .. ' ' .. #copy.stars .. ' ' .. copy.stars[3]"),
              "Ann 3 true 3 2") << json;
    // 0.1 has no exact binary form, so this fails if the text carries too few digits to restore
    // the same number.
    EXPECT_EQ(game->eval("copy.ratio == saved.ratio"), "true") << json;
}

TEST_F(PlatformApiTest, ExportOfWhatIsNoTableOrHasACycleGivesEmptyText) {
    start();
    gametest::LogRecorder log;
    game->run("number = 5 loop = {a = {}} loop.a.back = loop");
    for (const char* key : {"number", "absent"}) EXPECT_EQ(game->eval(std::string("exportLuaTableAsJSON('") + key + "')"), "") << key;
    // Must come before the loop's export, which gives the same empty text but logs this line.
    EXPECT_FALSE(log.contains("AN EXCEPTION WAS THROWN"));
    EXPECT_EQ(game->eval("exportLuaTableAsJSON('loop')"), "");
    EXPECT_TRUE(log.contains("AN EXCEPTION WAS THROWN"));
}

TEST_F(PlatformApiTest, ImportOfMalformedTextOrIntoNoTableIsLoggedAndRaisesNothing) {
    start();
    struct Case {
        const char* text;
        const char* key;
    };
    // Three bad texts into a real table, then good JSON into a number and a missing name.
    const Case cases[] = {
        {"{\"a\": ", "target"},
        {"not json", "target"},
        {"", "target"},
        {"{\"a\": 1}", "number"},
        {"{\"a\": 1}", "absent"},
    };
    game->run("target = {kept = 1} number = 5");
    for (const Case& c : cases) {
        // A new recorder for each case, so an earlier case's message cannot pass for this one's.
        gametest::LogRecorder log;
        game->lua().set("__text", std::string(c.text));
        game->run(std::string("importJSONToLuaTable(__text, '") + c.key + "')");
        EXPECT_TRUE(log.contains("JSON import to lua table failed!")) << c.text;
    }
    // The failed imports left the table's old field in place.
    EXPECT_EQ(game->eval("target.kept"), "1");
    EXPECT_EQ(game->eval("number"), "5");
}

}  // namespace
