#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTable.h"
#include "pemberlock/online/CloudSync.h"
#include "pemberlock/online/SettingsTextReader.h"

namespace {

using Value = SettingsTextReader::Value;

// Runs chunk in a fresh state and returns the global "t" as settings text.
std::string textOf(lua::LuaState& state, const std::string& chunk) {
    luaL_dostring(state.getInterpreter(), chunk.c_str());
    return CloudSync::settingsText(state.getGlobals()->get<lua::LuaTable>("t"));
}

// Whether the global tables a and b of the state hold the same values.
bool deepEqual(lua::LuaState& state) {
    const char* code =
        "local function eq(x, y)\n"
        "  if type(x) ~= type(y) then return false end\n"
        "  if type(x) ~= 'table' then return x == y or (x ~= x and y ~= y) end\n"
        "  for k, v in pairs(x) do if not eq(v, y[k]) then return false end end\n"
        "  for k in pairs(y) do if x[k] == nil then return false end end\n"
        "  return true\n"
        "end\n"
        "same = eq(a, b)\n";
    luaL_dostring(state.getInterpreter(), code);
    return state.getGlobals()->get<bool>("same");
}

const Value& entry(const Value& table, const std::string& key) {
    for (const auto& [k, v] : table.entries)
        if (k.kind == Value::STRING && k.string == key) return v;
    throw std::runtime_error("no entry " + key);
}

}  // namespace

TEST(SettingsTextReader, ReadsTheWritersValues) {
    const Value t = SettingsTextReader::parse(
        "coins = 1234567\n"
        "ratio = 0.10000000000000001\n"
        "big = -1e+300\n"
        "nan = 0/0\n"
        "up = 1/0\n"
        "down = -1/0\n"
        "on = true\n"
        "off = false\n"
        "name = \"a\\\"b\\\\c\\n\\0\\255\\0012\"\n"
        "nested = {\n    1,2,\"x\",\n    key = {\n        deep = true,\n    },\n    [\"my-key\"] = 3,\n}\n");
    EXPECT_EQ(entry(t, "coins").number, 1234567.0);
    EXPECT_EQ(entry(t, "ratio").number, 0.1);
    EXPECT_EQ(entry(t, "big").number, -1e300);
    EXPECT_TRUE(std::isnan(entry(t, "nan").number));
    EXPECT_EQ(entry(t, "up").number, std::numeric_limits<double>::infinity());
    EXPECT_EQ(entry(t, "down").number, -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(entry(t, "on").boolean);
    EXPECT_EQ(entry(t, "off").kind, Value::BOOLEAN);
    EXPECT_FALSE(entry(t, "off").boolean);
    EXPECT_EQ(entry(t, "name").string, std::string("a\"b\\c\n\0\xff\x01" "2", 10));
    const Value& nested = entry(t, "nested");
    ASSERT_EQ(nested.entries.size(), 5u);
    EXPECT_EQ(nested.entries[0].first.number, 1);
    EXPECT_EQ(nested.entries[2].second.string, "x");
    EXPECT_TRUE(entry(entry(nested, "key"), "deep").boolean);
    EXPECT_EQ(entry(nested, "my-key").number, 3);
    EXPECT_TRUE(SettingsTextReader::parse("").entries.empty());
    EXPECT_TRUE(SettingsTextReader::parse(" \n\t\n").entries.empty());
}

TEST(SettingsTextReader, RefusesWhatIsNotSettingsText) {
    const char* bad[] = {
        "x = os.exit()",           // a call: nothing is ever run
        "x = print",               // a name as value
        "x = 1 y",                 // half an entry
        "x",                       // no "="
        "= 1",                     // no key
        "x = \"open",              // an unfinished string
        "x = \"a\nb\"",            // a line break in a string
        "x = {1, 2",               // an unfinished table
        "x = {1 2}",               // no separator
        "x = 2/3",                 // only 0/0, 1/0 and -1/0 divide
        "x = 0x10",                // hex is not the writer's
        "x = 1e",                  // a cut exponent
        "x = \"\\q\"",             // an unknown escape
        "x = \"\\256\"",           // a byte past 255
        "[{}] = 1",                // a table as key
        "x = nil",                 // nil is no value the writer writes
        "function f() end",        // code
        "x = [[long]]",            // long strings are not the writer's
        "x = -",                   // a lone sign
    };
    for (const char* text : bad) {
        EXPECT_THROW(SettingsTextReader::parse(text), SettingsTextReader::Error) << text;
    }
}

TEST(SettingsTextReader, BoundsNestingAndSize) {
    const int ok = SettingsTextReader::MAX_DEPTH;
    const std::string fine = "x = " + std::string(ok, '{') + std::string(ok, '}');
    EXPECT_NO_THROW(SettingsTextReader::parse(fine));
    const std::string deep = "x = " + std::string(ok + 1, '{') + std::string(ok + 1, '}');
    EXPECT_THROW(SettingsTextReader::parse(deep), SettingsTextReader::Error);
    // Far deeper than any stack would take, refused all the same.
    EXPECT_THROW(SettingsTextReader::parse("x = " + std::string(1000000, '{')), SettingsTextReader::Error);
    std::string huge = "x = \"";
    huge.append(SettingsTextReader::MAX_TEXT_BYTES, 'a');
    huge += "\"";
    EXPECT_THROW(SettingsTextReader::parse(huge), SettingsTextReader::Error);
}

// What the cloud save writes reads back to equal values: every number
// exact, every byte of strings, nested tables, and the keys that are not names.
TEST(SettingsTextReader, SavedTextReadsBackEqual) {
    struct Case {
        const char* what;
        const char* table;
    };
    const Case cases[] = {
        {"numbers", "t = {coins = 1234567, ratio = 0.1, neg = -2.5e-300, huge = 2^53 + 1, nan = 0/0, inf = 1/0, ninf = -1/0}"},
        {"strings", "local s = '' for i = 0, 255 do s = s .. string.char(i) end t = {all = s, empty = '', q = '\"\\\\\\''}"},
        {"nested", "t = {levels = {1, 2, {a = true, b = false}, [10] = 'ten'}, deep = {{{{x = 1}}}}}"},
        {"keys that are not names", "t = {['my-key'] = 1, [1] = 'first', [2.5] = 'half', ['end'] = 'word', [true] = 'yes'}"},
        {"empty", "t = {}"},
    };
    for (const Case& c : cases) {
        lua::LuaState state;
        const std::string text = textOf(state, std::string(c.table) + " a = t");
        lua::LuaTable back = SettingsTextReader::read(&state, text);
        state.getGlobals()->set("b", back);
        EXPECT_TRUE(deepEqual(state)) << c.what << "\n" << text;
    }
}

TEST(SettingsTextReader, NotANumberKeysAreLeftOutOfTheTable) {
    lua::LuaState state;
    lua::LuaTable t = SettingsTextReader::read(&state, "[0/0] = 1\nok = 2\n");
    EXPECT_EQ(t.countEntries(), 1);
}

namespace {

// What of a text that is not all settings text reads: an entry that does
// not read goes in the innermost table that holds it, a table cut short
// goes whole, and the rest reads as the strict reader would read it.
TEST(SettingsTextReader, WhatOfABadTextReadsIsReadAndTheRestCounted) {
    struct Case {
        const char* what;
        const char* text;
        const char* expected;  // a Lua constructor of what reads
        int skipped;
    };
    const Case cases[] = {
        {"all good", "a = 1\nb = { c = 'x' }\n", "{ a = 1, b = { c = 'x' } }", 0},
        {"an unknown word at the top", "a = 1\nb = nil\nc = 3\n", "{ a = 1, c = 3 }", 1},
        {"a call in a nested table", "v = { x = 1, y = f(), z = { 2, g{}, 4 } }\nw = 5\n",
         "{ v = { x = 1, z = { [1] = 2, [3] = 4 } }, w = 5 }", 2},
        {"a string with brackets and commas in a bad entry", "v = { bad = nil .. '},{', ok = true }\n",
         "{ v = { ok = true } }", 1},
        {"cut short inside a table", "a = 1\nv = { x = 1, y = ", "{ a = 1 }", 1},
        {"cut short inside a string", "a = 1\nb = 'abc", "{ a = 1 }", 1},
        {"no settings text at all", "\x01\x02 garbage", "{}", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int skipped = -1;
        std::string first;
        const Value v = SettingsTextReader::parseReadable(c.text, skipped, first);
        EXPECT_EQ(skipped, c.skipped);
        EXPECT_EQ(first.empty(), c.skipped == 0);
        if (c.skipped > 0) {
            EXPECT_THROW(SettingsTextReader::parse(c.text), SettingsTextReader::Error);
        }
        lua::LuaState state;
        state.getGlobals()->set<lua::LuaTable>("a", SettingsTextReader::toLua(&state, v));
        luaL_dostring(state.getInterpreter(), (std::string("b = ") + c.expected).c_str());
        EXPECT_TRUE(deepEqual(state));
    }
}

}  // namespace
