#include <gtest/gtest.h>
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

void run(LuaState& state, const std::string& code) {
    state.executeBuffer(code.data(), static_cast<int>(code.size()), "json", nullptr);
}

std::string exportGlobal(LuaState& state, const char* name) {
    LuaTable t = state.getGlobals()->get<LuaTable>(name);
    JSONExporter e;
    t.visit(e);
    return e.getJSON();
}

TEST(JSONExporterTest, ObjectsArraysAndEscapes) {
    LuaState state;
    run(state, "t = { name = 'a\"b/\\\\\\n\\1\\127\\195\\169' }");
    EXPECT_EQ(exportGlobal(state, "t"), "{\"name\":\"a\\\"b\\/\\\\\\n\\u0001\x7F\xC3\xA9\"}");
    run(state, "a = { 1, 2.5, true, 'x' }");
    EXPECT_EQ(exportGlobal(state, "a"), "[1,2.5,true,\"x\"]");
    run(state, "e = {}");
    EXPECT_EQ(exportGlobal(state, "e"), "{}");
    run(state, "n = { inner = { list = { {}, { k = false } } } }");
    EXPECT_EQ(exportGlobal(state, "n"), "{\"inner\":{\"list\":[{},{\"k\":false}]}}");
    run(state, "bad = { x = 0/0, y = 1/0 }");
    std::string bad = exportGlobal(state, "bad");
    util::JSON parsed;
    ASSERT_NO_THROW(parsed.parse(bad)) << bad;
    EXPECT_TRUE(parsed.get("x").isNull());
    EXPECT_TRUE(parsed.get("y").isNull());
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
    run(state, "t = { a = 1 } t.self = t t.this = t");
    // The walk refuses the cycle with an exception instead of overflowing the stack.
    EXPECT_THROW(exportGlobal(state, "t"), std::exception);
}

TEST(JSONImporterTest, BuildsNestedTables) {
    LuaState state;
    LuaTable root(&state);
    {
        JSONImporter importer(&root);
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
    EXPECT_EQ(b.getString("name"), "caf\xC3\xA9 \"q\"");
}

TEST(JSONImporterTest, SyntaxErrorLeavesTheRootAlone) {
    LuaState state;
    LuaTable root(&state);
    JSONImporter importer(&root);
    EXPECT_THROW(util::visitJSONText("{\"a\":", importer), lang::Exception);
    EXPECT_EQ(root.countEntries(), 0);
}

}  // namespace
