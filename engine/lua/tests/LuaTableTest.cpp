#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "engine/io/ByteArrayInputStream.h"
#include "engine/io/ByteArrayOutputStream.h"
#include "engine/io/OutputStream.h"
#include "engine/lua/LuaException.h"
#include "engine/lua/LuaFunction.h"
#include "engine/lua/LuaObject.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTable.h"
#include "engine/lua/LuaTableVisitor.h"

namespace {

using lua::LuaException;
using lua::LuaFunction;
using lua::LuaState;
using lua::LuaTable;

void run(LuaState& state, const std::string& code) {
    state.executeBuffer(code.data(), static_cast<int>(code.size()), "table", nullptr);
}

// Lua function same(a, b): equal values, tables compared deeply.
const char* const SAME =
        "function same(a, b)\n"
        "  if type(a) ~= type(b) then return false end\n"
        "  if type(a) ~= 'table' then return a == b end\n"
        "  for k, v in pairs(a) do if not same(v, b[k]) then return false end end\n"
        "  for k in pairs(b) do if a[k] == nil then return false end end\n"
        "  return true\n"
        "end\n";

LuaTable global(LuaState& state, const char* name) {
    return state.getGlobals()->get<LuaTable>(name);
}

// Counts the registry references the interpreter holds, to see handles
// release theirs.
int liveReferences(LuaState& state) {
    lua_State* L = state.getInterpreter();
    int count = 0;
    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX)) {
        if (lua_type(L, -2) == LUA_TNUMBER && lua_type(L, -1) != LUA_TNUMBER) ++count;
        lua_pop(L, 1);
    }
    return count;
}

TEST(LuaTableTest, SettersAndGetters) {
    LuaState state;
    LuaTable t(&state);
    t.set<float>("f", 1.5f);
    t.set<bool>(std::string("b"), true);
    t.set<const char*>("s", "text");
    t.set<std::string>("z", std::string("a\0b", 3));
    const char* key = "k";
    t.set<float>(key, 2.0f);
    LuaTable inner(&state);
    inner.set<float>("x", 7);
    t.set<LuaTable>("inner", inner);
    t.set<const LuaTable*>("alias", &inner);
    t.set<const LuaTable*>("none", nullptr);

    EXPECT_EQ(1.5f, t.get<float>("f"));
    EXPECT_TRUE(t.get<bool>("b"));
    EXPECT_EQ("text", t.get<std::string>("s"));
    EXPECT_EQ(std::string("a\0b", 3), t.get<std::string>("z"));
    EXPECT_EQ(2.0f, t.get<float>(std::string("k")));
    EXPECT_EQ(7.0f, t.get<LuaTable>("inner").get<float>("x"));
    EXPECT_EQ(7.0f, t.get<LuaTable>("alias").get<float>("x"));
    EXPECT_EQ(7, t.countEntries());

    // Lenient getters.
    EXPECT_FALSE(t.get<bool>("missing"));
    EXPECT_EQ(0.0f, t.get<float>("missing"));
    EXPECT_EQ(0.0f, t.get<float>("s"));
    EXPECT_EQ("", t.get<std::string>("missing"));
    EXPECT_EQ("1.5", t.get<std::string>("f"));
    EXPECT_TRUE(t.get<bool>("s"));
    t.set<const char*>("n", "12");
    EXPECT_EQ(12.0f, t.get<float>("n"));

    t.set<lua::nil_t>("f", lua::nil);
    EXPECT_EQ(7, t.countEntries());
    EXPECT_EQ(0.0f, t.get<float>("f"));
    EXPECT_EQ(0, state.getTop());
}

TEST(LuaTableTest, IntegerKeysAndTheGetterErrors) {
    LuaState state;
    run(state, "list = {{a = 1}, function() end, 'x'}");
    LuaTable list = global(state, "list");
    EXPECT_EQ(1.0f, list.get<LuaTable>(1).get<float>("a"));
    EXPECT_NO_THROW(list.get<LuaFunction>(2));
    try {
        list.get<LuaTable>("missing");
        FAIL();
    } catch (const LuaException& e) {
        EXPECT_EQ("Tried to get a Lua table from index 'missing', but type was NIL", std::string(e.what()));
    }
    try {
        list.get<LuaTable>(3);
        FAIL();
    } catch (const LuaException& e) {
        EXPECT_EQ("Tried to get a Lua table from index '3.000000', but type was STRING",
                  std::string(e.what()));
    }
    try {
        list.get<LuaFunction>(1);
        FAIL();
    } catch (const LuaException& e) {
        EXPECT_EQ("Tried to get a Lua function from index '1.000000', but type was TABLE",
                  std::string(e.what()));
    }
    EXPECT_EQ(0, state.getTop());
}

TEST(LuaTableTest, RawAccessBypassesMetatables) {
    LuaState state;
    run(state,
        "m = setmetatable({}, {__index = function() return 'meta' end, "
        "__newindex = function() error('no') end})");
    LuaTable m = global(state, "m");
    EXPECT_EQ("", m.get<std::string>("any"));
    m.set<float>("x", 1);
    EXPECT_EQ(1.0f, m.get<float>("x"));
}

TEST(LuaTableTest, HandlesOwnTheirReferences) {
    LuaState state;
    int base = liveReferences(state);
    {
        LuaTable a(&state);
        LuaTable b(a);
        EXPECT_EQ(base + 2, liveReferences(state));
        EXPECT_NE(a.getRef(), b.getRef());
        b.set<float>("x", 1);
        EXPECT_EQ(1.0f, a.get<float>("x"));

        b = LuaTable();
        EXPECT_EQ(nullptr, b.getState());
        EXPECT_EQ(-1, b.getRef());
        EXPECT_EQ(base + 1, liveReferences(state));

        a = a;
        EXPECT_EQ(1.0f, a.get<float>("x"));
        LuaTable c;
        c.swap(a);
        EXPECT_EQ(nullptr, a.getState());
        EXPECT_EQ(1.0f, c.get<float>("x"));
        LuaTable d(std::move(c));
        EXPECT_EQ(1.0f, d.get<float>("x"));
        EXPECT_EQ(base + 1, liveReferences(state));
    }
    EXPECT_EQ(base, liveReferences(state));
}

TEST(LuaTableTest, AHandleWithoutATableRefusesToStore) {
    LuaState state;
    LuaTable empty;
    EXPECT_THROW(empty.set<float>("x", 1), LuaException);
    LuaTable bound(&state);
    LuaTable other;
    state.pushNumber(1);
    EXPECT_THROW(state.toTable(-1, other), LuaException);
    state.pop(1);
    EXPECT_EQ(0, state.getTop());
}

TEST(LuaTableTest, LoadScriptFillsTheTable) {
    LuaState state;
    LuaTable data(&state);
    std::string text = "score = 10\nname = 'x'\nlist = {1, 2}\n";
    io::ByteArrayInputStream stream(text.data(), static_cast<int>(text.size()));
    data.loadScript(&stream);
    EXPECT_EQ(10.0f, data.get<float>("score"));
    EXPECT_EQ("x", data.get<std::string>("name"));
    EXPECT_EQ(2, data.get<LuaTable>("list").countEntries());
    run(state, "result = type(score)");
    EXPECT_EQ("nil", state.getGlobals()->get<std::string>("result"));
}

// Records the walk as text, one event a line.
class RecordingVisitor : public lua::LuaTableVisitor {
public:
    std::vector<std::string> events;

    void visitString(const char* key, const char* value) override {
        add("string " + name(key) + " " + value);
    }
    void visitNumber(const char* key, double value) override {
        add("number " + name(key) + " " + number(value));
    }
    void visitBoolean(const char* key, bool value) override {
        add("boolean " + name(key) + (value ? " true" : " false"));
    }
    void visitNil(const char* key) override { add("nil " + name(key)); }
    void visitString(int index, const char* value) override {
        add("string [" + std::to_string(index) + "] " + value);
    }
    void visitNumber(int index, double value) override {
        add("number [" + std::to_string(index) + "] " + number(value));
    }
    void visitBoolean(int index, bool value) override {
        add("boolean [" + std::to_string(index) + "]" + (value ? " true" : " false"));
    }
    void visitNil(int index) override { add("nil [" + std::to_string(index) + "]"); }
    void openTable(const char* key) override { add("open " + name(key)); }
    void openTable(int index) override { add("open [" + std::to_string(index) + "]"); }
    void closeTable() override { add("close"); }
    void beginVisit() override { add("begin"); }
    void endVisit() override { add("end"); }

private:
    static std::string name(const char* key) { return key ? key : "(null)"; }
    static std::string number(double v) {
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", v);
        return text;
    }
    void add(const std::string& e) { events.push_back(e); }
};

TEST(LuaTableTest, VisitWalksNestedTables) {
    LuaState state;
    run(state, "t = {a = 1, b = {true}}");
    RecordingVisitor v;
    global(state, "t").visit(v);
    ASSERT_EQ(6u, v.events.size());
    EXPECT_EQ("begin", v.events.front());
    EXPECT_EQ("end", v.events.back());
    std::vector<std::string> nested = {"open b", "boolean [1] true", "close"};
    auto at = std::search(v.events.begin(), v.events.end(), nested.begin(), nested.end());
    EXPECT_NE(v.events.end(), at);
    EXPECT_NE(v.events.end(), std::find(v.events.begin(), v.events.end(), "number a 1"));
    EXPECT_EQ(0, state.getTop());
}

TEST(LuaTableTest, VisitKeepsNumbersWhole) {
    LuaState state;
    run(state, "t = {big = 123456789012, tenth = 0.1}");
    RecordingVisitor v;
    global(state, "t").visit(v);
    auto has = [&](const std::string& e) {
        return std::find(v.events.begin(), v.events.end(), e) != v.events.end();
    };
    EXPECT_TRUE(has("number big 123456789012"));
    EXPECT_TRUE(has("number tenth 0.10000000000000001"));
}

// Only sequence positions come through the index forms; every other number
// key arrives as its text, never as a null key or a truncated position
// (2.5 once came through as position 2, beside a real position 2).
TEST(LuaTableTest, VisitGivesNonSequenceKeysAsText) {
    LuaState state;
    run(state,
        "t = {[1] = 'one', [2] = 'two', [2.5] = 'half', [-2] = 'minus', [0] = 'zero', [-0.5] = 'n',"
        " [2^31] = 'wide', [2^53 + 2] = 'far', [1/0] = 'inf', [-1/0] = 'ninf', [0.1] = 'tenth',"
        " [2147483647] = 'max', [3] = {true}, [-3] = {false}}");
    RecordingVisitor v;
    global(state, "t").visit(v);
    std::vector<std::string> events = v.events;
    std::sort(events.begin(), events.end());
    std::vector<std::string> expected = {
        "begin", "end", "close", "close",
        "string [1] one", "string [2] two", "string [2147483647] max",
        "string 2.5 half", "string -2 minus", "string 0 zero", "string -0.5 n",
        "string 2147483648 wide", "string 9007199254740994 far", "string inf inf", "string -inf ninf",
        "string 0.1 tenth",
        "open [3]", "boolean [1] true", "open -3", "boolean [1] false"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, events);
    for (const std::string& e : v.events) EXPECT_EQ(std::string::npos, e.find("(null)")) << e;
    std::vector<std::string> nested = {"open -3", "boolean [1] false", "close"};
    EXPECT_NE(v.events.end(), std::search(v.events.begin(), v.events.end(), nested.begin(), nested.end()));
}

TEST(LuaTableTest, VisitRefusesBooleanKeys) {
    LuaState state;
    run(state, "t = {[true] = 1}");
    RecordingVisitor v;
    EXPECT_THROW(global(state, "t").visit(v), LuaException);
    EXPECT_EQ(0, state.getTop());
}

TEST(LuaTableTest, VisitOfAScriptObjectEnds) {
    LuaState state;
    lua::LuaObject object(&state);
    object.set<float>("x", 2);
    RecordingVisitor v;
    object.visit(v);
    EXPECT_EQ((std::vector<std::string>{"begin", "number x 2", "end"}), v.events);
}

TEST(LuaTableTest, VisitRefusesCyclesAndRunawayNesting) {
    LuaState state;
    run(state,
        "loop = {name = 'a'}\nloop.child = {back = loop}\n"
        "deep = {}\nlocal t = deep\nfor i = 1, 600 do t.next = {} t = t.next end\n"
        "shared = {}\ndag = {a = shared, b = shared}\n");
    RecordingVisitor v;
    try {
        global(state, "loop").visit(v);
        FAIL();
    } catch (const LuaException& e) {
        EXPECT_EQ("Lua table under 'back' contains itself", std::string(e.what()));
    }
    EXPECT_THROW(global(state, "deep").visit(v), LuaException);
    // A table reached twice without a cycle is walked twice.
    RecordingVisitor dag;
    global(state, "dag").visit(dag);
    EXPECT_EQ(2, std::count(dag.events.begin(), dag.events.end(), "close"));
    EXPECT_EQ(0, state.getTop());
}

// Captures what the writer hands to its stream, and how often.
class RecordingStream : public io::OutputStream {
public:
    void write(const void* data, int length) override {
        text.append(static_cast<const char*>(data), static_cast<size_t>(length));
        ++writes;
    }
    std::string toString() override { return "recording"; }
    std::string text;
    int writes = 0;
};

std::string written(LuaState& state, const std::string& constructor) {
    run(state, "w = " + constructor);
    RecordingStream out;
    global(state, "w").writeLua(&out, 0, false);
    return out.text;
}

TEST(LuaTableTest, WriteLuaTopLevel) {
    LuaState state;
    EXPECT_EQ("\n", written(state, "{}"));
    EXPECT_EQ("score = 10\n", written(state, "{score = 10}"));
    EXPECT_EQ("name = \"x\"\n", written(state, "{name = 'x'}"));
    EXPECT_EQ("list = {\n    1,2,\n}\n", written(state, "{list = {1, 2}}"));
    EXPECT_EQ("empty = {\n\n}\n", written(state, "{empty = {}}"));
    // Keys that cannot be bare names, numeric and boolean keys and functions
    // are left out at the top level; "_G" and "this" holding data are kept.
    EXPECT_EQ("\n", written(state, "{[1] = 1, [true] = 2, ['a b'] = 3, ['end'] = 4, ['1a'] = 5, f = print}"));
    EXPECT_EQ("_G = 6\n", written(state, "{_G = 6}"));
    EXPECT_EQ("this = 7\n", written(state, "{this = 7}"));
}

TEST(LuaTableTest, WriteLuaNestedKeys) {
    LuaState state;
    EXPECT_EQ("t = {\n    [\"end\"] = 1,\n}\n", written(state, "{t = {['end'] = 1}}"));
    EXPECT_EQ("t = {\n    [2.5] = 1,\n}\n", written(state, "{t = {[2.5] = 1}}"));
    EXPECT_EQ("t = {\n    [true] = 1,\n}\n", written(state, "{t = {[true] = 1}}"));
    EXPECT_EQ("t = {\n    1,2,3,\n    [5] = 5,\n}\n", written(state, "{t = {1, 2, 3, [5] = 5}}"));
    EXPECT_EQ("t = {\n    x = {\n        1,\n    },\n}\n", written(state, "{t = {x = {1}, f = print}}"));
    EXPECT_EQ("t = {\n    1,\n    [\"a\\0b\"] = 2,\n}\n", written(state, "{t = {1, ['a\\0b'] = 2}}"));
}

TEST(LuaTableTest, WriteLuaNumbersReadBackEqual) {
    LuaState state;
    EXPECT_EQ("n = 123456789\n", written(state, "{n = 123456789}"));
    EXPECT_EQ("n = 1234567\n", written(state, "{n = 1234567}"));
    EXPECT_EQ("n = 0.10000000000000001\n", written(state, "{n = 0.1}"));
    EXPECT_EQ("n = 9007199254740994\n", written(state, "{n = 2^53 + 2}"));
    EXPECT_EQ("n = 0/0\n", written(state, "{n = 0/0}"));
    EXPECT_EQ("n = 1/0\n", written(state, "{n = 1/0}"));
    EXPECT_EQ("n = -1/0\n", written(state, "{n = -1/0}"));
    EXPECT_EQ("n = -2.5e-300\n", written(state, "{n = -2.5e-300}"));
}

TEST(LuaTableTest, WriteLuaStringEscapes) {
    LuaState state;
    EXPECT_EQ("s = \"\\n1\"\n", written(state, "{s = '\\n1'}"));
    EXPECT_EQ("s = \"\\0012\"\n", written(state, "{s = '\\0012'}"));
    EXPECT_EQ("s = \"a\\200\"\n", written(state, "{s = 'a\\200'}"));
    EXPECT_EQ("s = \"\\a\\b\\t\\v\\f\\r\\\"\\'\\\\\"\n",
              written(state, "{s = '\\a\\b\\t\\v\\f\\r\"\\'\\\\'}"));
    EXPECT_EQ("s = \"\\0\\0\"\n", written(state, "{s = '\\0\\0'}"));
    EXPECT_EQ("s = \"\\0003\"\n", written(state, "{s = '\\0' .. '3'}"));
    RecordingStream out;
    LuaTable::writeLuaString(&out,
                             "q\"\x01"
                             "9",
                             4);
    EXPECT_EQ("q\\\"\\0019", out.text);
}

TEST(LuaTableTest, WriteLuaWritesThroughABuffer) {
    LuaState state;
    run(state, "w = {}\nfor i = 1, 2000 do w['k' .. i] = {i, 'v' .. i} end");
    RecordingStream out;
    global(state, "w").writeLua(&out, 0, false);
    EXPECT_GT(out.text.size(), 40000u);
    EXPECT_LT(out.writes, 10);
    LuaTable back(&state);
    io::ByteArrayInputStream in(out.text.data(), static_cast<int>(out.text.size()));
    back.loadScript(&in);
    EXPECT_EQ(2000, back.countEntries());
    EXPECT_EQ("v1234", back.get<LuaTable>("k1234").get<std::string>(2));
}

TEST(LuaTableTest, WriteLuaOfAScriptObjectLeavesItsFixedEntriesOut) {
    LuaState state;
    lua::LuaObject object(&state);
    object.set<float>("level", 3);
    lua::LuaObject other(&state);
    other.set<float>("hp", 5);
    LuaTable nested(&state);
    nested.set<LuaTable>("other", other);
    object.set<LuaTable>("nested", nested);
    RecordingStream out;
    object.writeLua(&out, 0, false);
    EXPECT_EQ(std::string::npos, out.text.find("this"));
    EXPECT_EQ(std::string::npos, out.text.find("_G"));
    EXPECT_NE(std::string::npos, out.text.find("level = 3\n"));
    EXPECT_NE(std::string::npos, out.text.find("        hp = 5,\n"));
    // Holding itself through another key is a cycle.
    nested.set<LuaTable>("owner", object);
    EXPECT_THROW(object.writeLua(&out, 0, false), LuaException);
}

// "_G" and "this" are data keys like any other, at every depth and inside a
// script object too: only the object's own links are left out.
TEST(LuaTableTest, WriteLuaKeepsDataUnderTheObjectLinkKeys) {
    LuaState state;
    run(state,
        "saved = {_G = 'top', this = 7, level = {this = {_G = true}, _G = {1, 2}}}\n" + std::string(SAME));
    struct Case {
        const char* name;
        LuaTable table;
    };
    lua::LuaObject object(&state);
    object.set<std::string>("name", "crate");
    object.set<LuaTable>("saved", global(state, "saved"));
    LuaTable other(&state);
    other.set<LuaTable>("this", global(state, "saved"));
    object.set<LuaTable>("other", other);
    for (const Case& c : {Case{"plain", global(state, "saved")}, Case{"object", object}}) {
        io::ByteArrayOutputStream out;
        c.table.writeLua(&out, 0, false);
        const std::vector<unsigned char>& bytes = *out.getBuffer();
        const std::string text(bytes.begin(), bytes.end());
        LuaTable back(&state);
        io::ByteArrayInputStream in(bytes.data(), static_cast<int>(bytes.size()));
        back.loadScript(&in);
        state.getGlobals()->set<LuaTable>("back", back);
        if (std::string(c.name) == "plain") {
            run(state, "result = same(saved, back)");
        } else {
            run(state,
                "result = rawget(back, 'this') == nil and rawget(back, '_G') == nil and back.name == 'crate' "
                "and same(saved, back.saved) and same(saved, back.other.this)");
        }
        EXPECT_TRUE(state.getGlobals()->get<bool>("result")) << c.name << "\n" << text;
    }
    EXPECT_EQ(0, state.getTop());
}

TEST(LuaTableTest, WriteLuaWritesOnlyWhatLoadsAgain) {
    LuaState state;
    run(state,
        "function chain(n) local root = {} local t = root for i = 1, n do t.next = {} t = t.next end "
        "t.leaf = 'end' return root end\n"
        "deepest = chain(190)\ntooDeep = chain(191)");
    RecordingStream out;
    global(state, "deepest").writeLua(&out, 0, false);
    LuaTable back(&state);
    io::ByteArrayInputStream in(out.text.data(), static_cast<int>(out.text.size()));
    back.loadScript(&in);
    state.getGlobals()->set<LuaTable>("back", back);
    run(state, "local t = back for i = 1, 190 do t = t.next end result = t.leaf");
    EXPECT_EQ("end", state.getGlobals()->get<std::string>("result"));
    try {
        global(state, "tooDeep").writeLua(&out, 0, false);
        FAIL();
    } catch (const LuaException& e) {
        EXPECT_EQ("Lua table under 'next' is nested deeper than 190 levels", std::string(e.what()));
    }
    EXPECT_EQ(0, state.getTop());
}

TEST(LuaTableTest, WriteLuaRefusesCycles) {
    LuaState state;
    run(state, "loop = {}\nloop.inner = {up = loop}");
    RecordingStream out;
    try {
        global(state, "loop").writeLua(&out, 0, false);
        FAIL();
    } catch (const LuaException& e) {
        EXPECT_EQ("Lua table under 'up' contains itself", std::string(e.what()));
    }
    EXPECT_EQ(0, state.getTop());
}

// Every byte value in strings and in keys, large and odd numbers, nested
// tables: written, read back into an empty table, and compared in Lua.
TEST(LuaTableTest, WriteLuaRoundTrip) {
    LuaState state;
    run(state,
        "all = ''\nfor b = 0, 255 do all = all .. string.char(b) end\n"
        "original = {\n"
        "  text = all, digits = '\\0' .. '1' .. '\\255' .. '9',\n"
        "  big = 2^53, negative = -2^31, huge = 1e300, tiny = 5e-324, tenth = 0.1, third = 1/3,\n"
        "  id = 123456789012345, flag = false, yes = true,\n"
        "  nested = {1, 2, 3, [10] = 'ten', [-1] = 'minus', [0.5] = 'half', [true] = 't', "
        "[1e20] = 'far', deeper = {list = {'a', {b = 'c'}}}},\n"
        "  keys = {}, inf = {1/0, -1/0},\n"
        "}\n"
        "for b = 0, 255 do original.keys[string.char(b)] = b; original.keys['k' .. string.char(b) .. 'k'] = "
        "-b end\n"
        "original.keys[all] = 'all'\n" + std::string(SAME));
    io::ByteArrayOutputStream out;
    global(state, "original").writeLua(&out, 0, false);
    std::vector<unsigned char>& bytes = *out.getBuffer();
    LuaTable copy(&state);
    io::ByteArrayInputStream in(bytes.data(), static_cast<int>(bytes.size()));
    copy.loadScript(&in);
    state.getGlobals()->set<LuaTable>("copy", copy);
    run(state, "result = same(original, copy)\nbits = copy.text == all and #copy.text == 256");
    EXPECT_TRUE(state.getGlobals()->get<bool>("result"))
        << std::string(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 600));
    EXPECT_TRUE(state.getGlobals()->get<bool>("bits"));
    EXPECT_EQ(0, state.getTop());
}

TEST(LuaTableTest, LoadScriptRefusesPrecompiledData) {
    LuaState state;
    run(state, "dumped = string.dump(function() hacked = true end)");
    std::string bytes = state.getGlobals()->get<std::string>("dumped");
    LuaTable data(&state);
    io::ByteArrayInputStream in(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_THROW(data.loadScript(&in), LuaException);
    EXPECT_EQ(0, data.countEntries());
    EXPECT_FALSE(state.getGlobals()->get<bool>("hacked"));
}

}  // namespace

// Lua 5.1 reads at most 262,143 constants in one function: tables whose
// keys and values are more than that, at the top or nested, as one table or
// many, are written so that they read back whole.
TEST(LuaTableTest, WriteLuaOfTablesBeyondOneFunctionsConstantsReadsBack) {
    struct Case {
        const char* what;
        const char* make;  // sets "original"
    };
    const Case cases[] = {
        {"many names at the top", "original = {} for i = 1, 140000 do original['k' .. i] = i + 0.5 end"},
        {"a nested table of many ids",
         "original = { coins = 3, vouchers = {} } for i = 1, 270000 do original.vouchers['v' .. i] = 100 end"},
        {"many small tables", "original = { scores = {} } for i = 1, 140000 do "
                              "original.scores['level' .. i] = { score = i, stars = i % 4 } end"},
        {"a sequence and a large table inside a large table",
         "original = { outer = { list = {} } } for i = 1, 140000 do original.outer.list[i] = 'x' .. i "
         "original.outer['o' .. i] = { i } end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LuaState state;
        run(state, std::string(c.make) + "\n" + SAME);
        io::ByteArrayOutputStream out;
        global(state, "original").writeLua(&out, 0, false);
        std::vector<unsigned char>& bytes = *out.getBuffer();
        LuaTable copy(&state);
        io::ByteArrayInputStream in(bytes.data(), static_cast<int>(bytes.size()));
        ASSERT_NO_THROW(copy.loadScript(&in)) << std::string(bytes.begin(), bytes.begin() + 300);
        state.getGlobals()->set<LuaTable>("copy", copy);
        run(state, "result = same(original, copy)");
        EXPECT_TRUE(state.getGlobals()->get<bool>("result"));
        EXPECT_EQ(0, state.getTop());
    }
}
