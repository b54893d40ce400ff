/*
 * Runs tables through the path from Lua to JSON text and back, with a new interpreter for each
 * test. On the way out, LuaTable::visit walks a global table into a JSONExporter, whose getJSON
 * gives the text. On the way in, util::visitJSONText feeds a JSONImporter that fills a root table,
 * which is usually then stored as a global so that script asserts can inspect it. Output is
 * compared as exact text where its order is predictable, and otherwise parsed by cJSON or
 * util::JSON and compared by value.
 */
#include <cjson/cJSON.h>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "engine/lua/JSONExporter.h"
#include "engine/lua/JSONImporter.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTable.h"
#include "engine/util/JSON.h"
#include "engine/util/JSONTextVisit.h"

using lua::JSONExporter;
using lua::JSONImporter;
using lua::LuaState;
using lua::LuaTable;

namespace {

// Globals stay in the state between calls, so a later snippet or exportGlobal sees what an earlier
// one assigned.
void run(LuaState& state, const std::string& code) {
    state.executeBuffer(code.data(), static_cast<int>(code.size()), "json", nullptr);
}

// The typed get throws when the global is missing or not a table, and an exception from the walk
// passes through to the caller. Each call uses its own exporter, so no output carries over.
std::string exportGlobal(LuaState& state, const char* name) {
    LuaTable t = state.getGlobals()->get<LuaTable>(name);
    JSONExporter e;
    t.visit(e);
    return e.getJSON();
}

// Strict parsing by an outside parser: the whole text must be one JSON value.
using Tree = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;
// The result is empty when parsing fails, so tests check it before reading members. The final 1 is
// what makes cJSON reject anything left over after the value.
Tree parseStrict(const std::string& text) {
    const char* end = nullptr;
    return Tree(cJSON_ParseWithOpts(text.c_str(), &end, 1), &cJSON_Delete);
}

// Reuses the global x, so each call replaces the table of the one before.
std::string exportOf(LuaState& state, const std::string& constructor) {
    run(state, "x = " + constructor);
    return exportGlobal(state, "x");
}

TEST(JSONExporterTest, ObjectsArraysAndEscapes) {
    LuaState state;
    run(state, "t = { name = 'a\"b/\\\\\\n\\1\\127\\195\\169' }");
    EXPECT_EQ(exportGlobal(state, "t"), "{\"name\":\"a\\\"b\\/\\\\\\n\\u0001\x7F\xC3\xA9\"}");
    run(state, "a = { 1, 2.5, true, 'x' }");
    EXPECT_EQ(exportGlobal(state, "a"), "[1,2.5,true,\"x\"]");
    // An empty table has no key to tell an array from an object; the expected form is an object.
    run(state, "e = {}");
    EXPECT_EQ(exportGlobal(state, "e"), "{}");
    run(state, "n = { inner = { list = { {}, { k = false } } } }");
    EXPECT_EQ(exportGlobal(state, "n"), "{\"inner\":{\"list\":[{},{\"k\":false}]}}");
    // JSON has no spelling for NaN (0/0) or infinity (1/0), so both must read back as null.
    run(state, "bad = { x = 0/0, y = 1/0 }");
    std::string bad = exportGlobal(state, "bad");
    util::JSON parsed;
    ASSERT_NO_THROW(parsed.parse(bad)) << bad;
    EXPECT_TRUE(parsed.get("x").isNull());
    EXPECT_TRUE(parsed.get("y").isNull());
}

// A table was once written as an array or an object by the kind of its
// first key, with later keys of the other kind written into it anyway
// ({1, x = 2} gave [1,"x":2]) and the gaps between positions dropped
// ({[1] = 1, [5] = 5} gave [1,5]).
TEST(JSONExporterTest, MixedAndSparseTablesStayValid) {
    LuaState state;
    struct Case {
        const char* table;
        const char* json;
    };
    // Small gaps between positions are filled with null, while a sparse table or one with any
    // other key becomes an object with its positions as text keys. The choice is made for each
    // nested table separately, as the rows with inner tables show.
    const Case cases[] = {
        {"{1, 2, 3}", "[1,2,3]"},
        {"{1, nil, 3}", "[1,null,3]"},
        {"{[2] = 'b'}", "[null,\"b\"]"},
        {"{[1] = 1, [5] = 5}", "{\"1\":1,\"5\":5}"},
        {"{[1000000] = true}", "{\"1000000\":true}"},
        {"{1, 2, x = 'a'}", "{\"1\":1,\"2\":2,\"x\":\"a\"}"},
        {"{[-1] = 'm'}", "{\"-1\":\"m\"}"},
        {"{[0] = 'z'}", "{\"0\":\"z\"}"},
        {"{[2.5] = 'h'}", "{\"2.5\":\"h\"}"},
        {"{[1/0] = 1}", "{\"inf\":1}"},
        {"{{a = 1}, {2}, {}}", "[{\"a\":1},[2],{}]"},
        {"{list = {[3] = {}}}", "{\"list\":{\"3\":{}}}"},
        {"{[-2] = {1}}", "{\"-2\":[1]}"},
    };
    for (const Case& c : cases) {
        const std::string text = exportOf(state, c.table);
        EXPECT_EQ(c.json, text) << c.table;
        EXPECT_TRUE(parseStrict(text)) << text;
    }
    // Key order in an object follows the walk, so compare members here.
    const std::string mixed = exportOf(state, "{10, 20, [4] = 40, [-1] = -1, [0.5] = 'half', name = 'n'}");
    Tree tree = parseStrict(mixed);
    ASSERT_TRUE(tree) << mixed;
    ASSERT_TRUE(cJSON_IsObject(tree.get())) << mixed;
    // The members are 1, 2, 4, -1, 0.5 and name. The unused position 3 must not add a null member
    // once the table is written as an object.
    EXPECT_EQ(6, cJSON_GetArraySize(tree.get()));
    EXPECT_EQ(40, cJSON_GetObjectItemCaseSensitive(tree.get(), "4")->valuedouble);
    EXPECT_EQ(-1, cJSON_GetObjectItemCaseSensitive(tree.get(), "-1")->valuedouble);
    EXPECT_STREQ("half", cJSON_GetObjectItemCaseSensitive(tree.get(), "0.5")->valuestring);
}

// Every table the scripts can build exports as one strictly valid JSON text.
TEST(JSONExporterTest, RandomTablesExportValidJSON) {
    LuaState state;
    // The fixed seed makes the sequence repeatable. The keys mix positions, other numbers and
    // strings, including both 1 and '1', which are different keys in Lua but the same text. At
    // depth 4 a roll of 1 falls through to the final else and appends i, which bounds the nesting.
    run(state,
        "math.randomseed(7)\n"
        "local keys = {1, 2, 3, 4, 7, 0, -1, 2.5, 1e20, 'a', 'b', 'x y', '\\1', '1'}\n"
        "local function make(depth)\n"
        "  local t = {}\n"
        "  for i = 1, math.random(0, 6) do\n"
        "    local k = keys[math.random(#keys)]\n"
        "    local r = math.random(5)\n"
        "    if r == 1 and depth < 4 then t[k] = make(depth + 1)\n"
        "    elseif r == 2 then t[k] = math.random() * 1e6\n"
        "    elseif r == 3 then t[k] = (math.random(2) == 1)\n"
        "    elseif r == 4 then t[k] = 'v' .. i\n"
        "    else t[#t + 1] = i end\n"
        "  end\n"
        "  return t\n"
        "end\n"
        "tables = {}\n"
        "for i = 1, 300 do tables[i] = make(0) end\n");
    LuaTable tables = state.getGlobals()->get<LuaTable>("tables");
    for (int i = 1; i <= 300; ++i) {
        JSONExporter e;
        // The temporary handle lasts until the end of the statement, so it keeps the table
        // referenced for the whole walk.
        tables.get<LuaTable>(i).visit(e);
        EXPECT_TRUE(parseStrict(e.getJSON())) << e.getJSON();
    }
}

// Numbers are the interpreter's doubles, written so that they read back
// equal; they once went through a float and 16 digits.
TEST(JSONExporterTest, NumbersReadBackEqual) {
    LuaState state;
    // 16777217 is 2^24 + 1, the first whole number a float cannot hold; 0.1 + 0.2 needs 17 digits;
    // 5e-324 is the smallest positive double.
    run(state,
        "n = {2^53 + 2, 2^63, -2^63, 0.1, 0.1 + 0.2, 1e300, 5e-324, 123456789012, 16777217, -0.5, 3}");
    const std::string text = exportGlobal(state, "n");
    EXPECT_EQ("[9007199254740994,9223372036854775808,-9223372036854775808,0.1,0.30000000000000004,1e+300,"
              "5e-324,123456789012,16777217,-0.5,3]",
              text);
    Tree tree = parseStrict(text);
    ASSERT_TRUE(tree);
    LuaTable n = state.getGlobals()->get<LuaTable>("n");
    lua_State* L = state.getInterpreter();
    // Lua positions start at 1 and cJSON's at 0, hence i - 1. The value is read straight from the
    // stack because LuaTable::get offers only float for numbers. Each round pushes the table and
    // the value, and lua_settop drops both.
    for (int i = 1; i <= cJSON_GetArraySize(tree.get()); ++i) {
        n.push();
        lua_rawgeti(L, -1, i);
        EXPECT_EQ(lua_tonumber(L, -1), cJSON_GetArrayItem(tree.get(), i - 1)->valuedouble) << i;
        lua_settop(L, 0);
    }
}

TEST(JSONExporterTest, ExportedTextParses) {
    LuaState state;
    run(state, "t = { id = 'u-1', score = 12.5, flags = { true, false }, nested = { deeper = { 'z' } } }");
    util::JSON v;
    v.parse(exportGlobal(state, "t"));
    EXPECT_EQ(v.getString("id"), "u-1");
    EXPECT_EQ(v.getDouble("score"), 12.5);
    EXPECT_EQ(v.getArray("flags").size(), 2u);
    EXPECT_EQ(v.getObject("nested").at("deeper").getArray()[0].getString(), "z");
}

TEST(JSONExporterTest, SelfReferenceDoesNotRecurseForever) {
    LuaState state;
    // The walk leaves out the key "this", so it is t.self that forms the cycle to be refused.
    run(state, "t = { a = 1 } t.self = t t.this = t");
    // The walk refuses the cycle with an exception instead of overflowing the stack.
    EXPECT_THROW(exportGlobal(state, "t"), std::exception);
}

TEST(JSONImporterTest, BuildsNestedTables) {
    LuaState state;
    LuaTable root(&state);
    {
        // The importer is given a pointer to root, so root is declared first and outlives it.
        JSONImporter importer(&root);
        // The null inside list still takes up position 2, so 3 lands at r.list[3] and the object
        // at r.list[4]. In Lua, a nil entry and a missing key read the same.
        util::visitJSONText("{\"s\":\"x\",\"n\":2,\"b\":true,\"z\":null,\"list\":[1,null,3,{\"k\":\"v\"}]}",
                            importer);
    }
    state.getGlobals()->set("r", root);
    run(state,
        "assert(r.s == 'x') assert(r.n == 2) assert(r.b == true) assert(r.z == nil)"
        " assert(r.list[1] == 1) assert(r.list[2] == nil) assert(r.list[3] == 3) assert(r.list[4].k == 'v')");
}

TEST(JSONImporterTest, TopLevelArrayIsNumberedFromOne) {
    LuaState state;
    LuaTable root(&state);
    {
        JSONImporter importer(&root);
        // A top-level array has no key of its own, so its elements go directly into root: 'a' at 1
        // and the inner array at 2.
        util::visitJSONText("[\"a\",[true]]", importer);
    }
    state.getGlobals()->set("r", root);
    run(state, "assert(r[1] == 'a') assert(r[2][1] == true)");
}

TEST(JSONImporterTest, RoundTripThroughTheExporter) {
    LuaState state;
    run(state, "t = { name = 'caf\\195\\169 \"q\"', list = { 1, 2, 3 }, obj = { yes = true } }");
    std::string text = exportGlobal(state, "t");
    LuaTable root(&state);
    {
        JSONImporter importer(&root);
        util::visitJSONText(text.c_str(), importer);
    }
    state.getGlobals()->set("back", root);
    // Table order is the interpreter's, so compare the values.
    util::JSON a, b;
    a.parse(text);
    b.parse(exportGlobal(state, "back"));
    EXPECT_EQ(a.toString(), b.toString());
    // Comparing the two exports alone would miss a change made the same way both times, so the
    // name is also checked against fixed bytes.
    EXPECT_EQ(b.getString("name"), "caf\xC3\xA9 \"q\"");
}

// Numbers were stored through a float (16777217 became 16777216).
TEST(JSONImporterTest, NumbersStayDoubles) {
    LuaState state;
    LuaTable root(&state);
    {
        JSONImporter importer(&root);
        // Each value would change in a float: 4503599627370497 is 2^52 + 1 and would lose its last
        // digit, 1e300 would overflow and 5e-324 would become 0.
        util::visitJSONText("{\"odd\":16777217,\"id\":4503599627370497,\"tenth\":0.1,\"big\":1e300,"
                            "\"tiny\":5e-324,\"list\":[0.30000000000000004]}",
                            importer);
    }
    state.getGlobals()->set("r", root);
    run(state,
        "assert(r.odd == 16777217) assert(r.id == 2^52 + 1) assert(r.tenth == 0.1) assert(r.big == 1e300)"
        " assert(r.tiny == 5e-324) assert(r.list[1] == 0.1 + 0.2)");
    // And back out unchanged.
    Tree back = parseStrict(exportGlobal(state, "r"));
    ASSERT_TRUE(back);
    EXPECT_EQ(16777217, cJSON_GetObjectItemCaseSensitive(back.get(), "odd")->valuedouble);
    EXPECT_EQ(4503599627370497.0, cJSON_GetObjectItemCaseSensitive(back.get(), "id")->valuedouble);
    EXPECT_EQ(0.1, cJSON_GetObjectItemCaseSensitive(back.get(), "tenth")->valuedouble);
    EXPECT_EQ(5e-324, cJSON_GetObjectItemCaseSensitive(back.get(), "tiny")->valuedouble);
}

TEST(JSONImporterTest, SyntaxErrorLeavesTheRootAlone) {
    LuaState state;
    LuaTable root(&state);
    JSONImporter importer(&root);
    // The text breaks off before the value of "a", so no entry is complete when the parser throws,
    // and root must still be empty.
    EXPECT_THROW(util::visitJSONText("{\"a\":", importer), lang::Exception);
    EXPECT_EQ(root.countEntries(), 0);
}

}  // namespace
