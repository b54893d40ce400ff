#include <cstring>
#include <ctime>
#include <gtest/gtest.h>
#include <string>

#include "engine/io/ByteArrayInputStream.h"
#include "engine/io/IOException.h"
#include "engine/io/InputStream.h"
#include "engine/lua/LuaException.h"
#include "engine/lua/LuaKeywordChecker.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTable.h"

namespace {

using lua::LuaException;
using lua::LuaState;
using lua::LuaTable;

void run(LuaState& state, const std::string& code, const std::string& name = "test") {
    state.executeBuffer(code.data(), static_cast<int>(code.size()), name, nullptr);
}

std::string messageOf(LuaState& state, const std::string& code, const std::string& name = "test") {
    try {
        run(state, code, name);
    } catch (const LuaException& e) {
        return e.what();
    }
    ADD_FAILURE() << "no exception for: " << code;
    return std::string();
}

// The value of a global after running an expression into it.
std::string evalString(LuaState& state, const std::string& expression) {
    run(state, "result = " + expression);
    return state.getGlobals()->get<std::string>("result");
}

TEST(LuaStateTest, NewStateHasTheReducedLibraries) {
    LuaState state;
    EXPECT_EQ(0, state.getTop());
    LuaTable* g = state.getGlobals();
    for (const char* name : {"coroutine", "table", "string", "math", "os"}) {
        EXPECT_NO_THROW(g->get<LuaTable>(name)) << name;
    }
    EXPECT_NO_THROW(g->get<lua::LuaFunction>("error"));
    for (const char* name : {"io", "debug", "package", "require", "dofile", "loadfile"}) {
        run(state, std::string("result = type(") + name + ")");
        EXPECT_EQ("nil", g->get<std::string>("result")) << name;
    }
    // error is the native replacement, not the base library's function.
    run(state, "result = tostring(error == nil)");
    EXPECT_EQ("false", g->get<std::string>("result"));
    EXPECT_EQ(4, g->get<LuaTable>("os").countEntries());
    run(state, "result = type(os.clock) .. type(os.date) .. type(os.difftime) .. type(os.time)");
    EXPECT_EQ("functionfunctionfunctionfunction", g->get<std::string>("result"));
    EXPECT_EQ(0, state.getTop());
}

TEST(LuaStateTest, StateIsFoundFromItsInterpreter) {
    LuaState state;
    EXPECT_EQ(&state, LuaState::fromInterpreter(state.getInterpreter()));
    EXPECT_EQ(0, state.getTop());
}

TEST(LuaStateTest, ScriptErrorCarriesTheMessageAndTheCallStack) {
    LuaState state;
    std::string text = messageOf(state,
                                 "local function f()\n"
                                 "  error('boom')\n"
                                 "end\n"
                                 "f()\n");
    EXPECT_EQ("boom\nCall stack:\ntest(2)\ntest(4)\n(end)\n", text);
    EXPECT_EQ(0, state.getTop());
}

TEST(LuaStateTest, ScriptErrorWithALevelReportsTheMessage) {
    LuaState state;
    std::string text = messageOf(state, "error('boom', 2)");
    EXPECT_EQ(0u, text.rfind("boom\nCall stack:\n", 0)) << text;
}

TEST(LuaStateTest, ScriptErrorWithoutAStringStillCarriesTheCallStack) {
    LuaState state;
    EXPECT_EQ("(error object is a TABLE value)\nCall stack:\ntest(1)\n(end)\n",
              messageOf(state, "error({})"));
    EXPECT_EQ("(error object is a NIL value)\nCall stack:\ntest(1)\n(end)\n", messageOf(state, "error()"));
    EXPECT_EQ("12\nCall stack:\ntest(1)\n(end)\n", messageOf(state, "error(12)"));
}

TEST(LuaStateTest, RuntimeErrorHasNoCallStack) {
    LuaState state;
    std::string text = messageOf(state, "local x = nil\nx()\n");
    EXPECT_NE(std::string::npos, text.find("attempt to call"));
    EXPECT_EQ(" (call stack not available)", text.substr(text.size() - 27));
    EXPECT_EQ(0, state.getTop());
}

TEST(LuaStateTest, PcallInsideScriptsReturnsTheErrorArgument) {
    LuaState state;
    EXPECT_EQ("false boom", evalString(state,
                                       "(function() local ok, e = pcall(error, 'boom', 2) "
                                       "return tostring(ok) .. ' ' .. e end)()"));
    EXPECT_EQ("false x", evalString(state,
                                    "(function() local ok, e = xpcall(function() error('x') end, "
                                    "function(m) return m end) return tostring(ok) .. ' ' .. e end)()"));
    EXPECT_EQ("true 3", evalString(state,
                                   "(function() local ok, v = pcall(function(a) return a + 1 end, 2) "
                                   "return tostring(ok) .. ' ' .. v end)()"));
}

TEST(LuaStateTest, TypeChecksNameExpectedAndFoundTypes) {
    LuaState state;
    state.pushString("12");
    EXPECT_TRUE(state.isNumber(-1));
    try {
        state.toNumber(-1);
        FAIL();
    } catch (const LuaException& e) {
        EXPECT_EQ("Excepted type NUMBER at stack position -1 but found STRING (call stack not available)",
                  std::string(e.what()));
    }
    state.pushNumber(3);
    EXPECT_TRUE(state.isString(-1));
    EXPECT_THROW(state.toString(-1), LuaException);
    try {
        state.checkType(5, LUA_TTABLE);
        FAIL();
    } catch (const LuaException& e) {
        EXPECT_EQ("Excepted type TABLE at stack position 5 but found INVALID (call stack not available)",
                  std::string(e.what()));
    }
    state.pushNil();
    EXPECT_THROW(state.toBoolean(-1), LuaException);
    state.pop(3);
    EXPECT_EQ(0, state.getTop());
}

TEST(LuaStateTest, TypeNames) {
    const char* names[] = {"NIL",   "BOOLEAN",  "LIGHTUSERDATA", "NUMBER", "STRING",
                           "TABLE", "FUNCTION", "USERDATA",      "THREAD"};
    for (int type = 0; type < 9; ++type) EXPECT_STREQ(names[type], LuaState::getTypeName(type));
    EXPECT_STREQ("INVALID", LuaState::getTypeName(-1));
    EXPECT_STREQ("INVALID", LuaState::getTypeName(9));
}

TEST(LuaStateTest, NumbersCrossAsFloats) {
    LuaState state;
    state.pushNumber(0.1f);
    EXPECT_EQ(static_cast<double>(0.1f), lua_tonumber(state.getInterpreter(), -1));
    lua_pushnumber(state.getInterpreter(), 16777217.0);
    EXPECT_EQ(16777216.0f, state.toNumber(-1));
    state.pop(2);
}

TEST(LuaStateTest, DisplayStrings) {
    LuaState state;
    state.pushNumber(2.5f);
    EXPECT_EQ("2.500000", state.toDisplayString(-1));
    state.pushBoolean(true);
    EXPECT_EQ("true", state.toDisplayString(-1));
    state.pushNil();
    EXPECT_EQ("nil", state.toDisplayString(-1));
    state.pushString(std::string("a\0b", 3));
    EXPECT_EQ(std::string("a\0b", 3), state.toDisplayString(-1));
    state.newTable();
    std::string shown = state.toDisplayString(-1);
    EXPECT_EQ(0u, shown.rfind("TABLE: 0x", 0)) << shown;
    char expected[64];
    std::snprintf(expected, sizeof expected, "TABLE: 0x%llx",
                  static_cast<unsigned long long>(
                      reinterpret_cast<uintptr_t>(lua_topointer(state.getInterpreter(), -1))));
    EXPECT_EQ(expected, shown);
    state.pop(5);

    run(state,
        "named = setmetatable({}, {__tostring = function() return 'named' end})\n"
        "bad = setmetatable({}, {__tostring = function() return 5 end})\n"
        "failing = setmetatable({}, {__tostring = function() error('no') end})\n");
    state.getGlobals()->push();
    lua_getfield(state.getInterpreter(), -1, "named");
    EXPECT_EQ("named", state.toDisplayString(-1));
    lua_getfield(state.getInterpreter(), -2, "bad");
    EXPECT_THROW(state.toDisplayString(-1), LuaException);
    lua_getfield(state.getInterpreter(), -3, "failing");
    EXPECT_THROW(state.toDisplayString(-1), LuaException);
    EXPECT_EQ(4, state.getTop());
    state.pop(4);
}

TEST(LuaStateTest, CompileErrors) {
    LuaState state;
    std::string text = messageOf(state, "x =");
    EXPECT_EQ(0u, text.rfind("Error while compiling Lua: [string \"test\"]:1:", 0)) << text;
    EXPECT_EQ(std::string::npos, text.find("Call stack"));
    EXPECT_EQ(0, state.getTop());
}

TEST(LuaStateTest, ChunkWithAnEnvironmentWritesIntoIt) {
    LuaState state;
    LuaTable env(&state);
    std::string code = "x = 1";
    state.executeBuffer(code.data(), static_cast<int>(code.size()), "env", &env);
    EXPECT_EQ(1.0f, env.get<float>("x"));
    run(state, "result = type(x)");
    EXPECT_EQ("nil", state.getGlobals()->get<std::string>("result"));
    // An environment without the globals sees no library.
    code = "print('x')";
    EXPECT_THROW(state.executeBuffer(code.data(), static_cast<int>(code.size()), "env", &env), LuaException);
    EXPECT_EQ(0, state.getTop());
}

TEST(LuaStateTest, EmptyChunksRunNothing) {
    LuaState state;
    EXPECT_NO_THROW(state.executeBuffer("", 0, "empty", nullptr));
    io::ByteArrayInputStream empty;
    EXPECT_NO_THROW(state.executeStream(&empty, "empty", nullptr));
    EXPECT_EQ(0, state.getTop());
}

// A stream that cannot tell its size and hands out small pieces.
class TrickleStream : public io::InputStream {
public:
    explicit TrickleStream(std::string text, bool fail = false) : text_(std::move(text)), fail_(fail) {}
    int read(void* buffer, int length) override {
        if (fail_ && position_ > 0) throw io::IOException(lang::Format("Read failed in {0}.", toString()));
        int n = std::min<int>({length, 7, static_cast<int>(text_.size() - position_)});
        std::memcpy(buffer, text_.data() + position_, static_cast<size_t>(n));
        position_ += static_cast<size_t>(n);
        return n;
    }
    int available() override { return -1; }
    std::string toString() override { return "trickle"; }

private:
    std::string text_;
    size_t position_ = 0;
    bool fail_;
};

TEST(LuaStateTest, ChunksFromStreams) {
    LuaState state;
    std::string code;
    for (int i = 0; i < 1000; ++i) code += "n = (n or 0) + 1\n";  // several 2048-byte pieces
    io::ByteArrayInputStream stream(code.data(), static_cast<int>(code.size()));
    state.executeStream(&stream, "stream", nullptr);
    EXPECT_EQ(1000.0f, state.getGlobals()->get<float>("n"));

    TrickleStream trickle("m = 'read to the end of a stream of unknown size'");
    state.executeStream(&trickle, "trickle", nullptr);
    EXPECT_EQ("read to the end of a stream of unknown size", state.getGlobals()->get<std::string>("m"));

    // A stream that fails part way runs nothing and reports its own error.
    TrickleStream failing("k = 1 -- and more text than the first piece", true);
    EXPECT_THROW(state.executeStream(&failing, "failing", nullptr), io::IOException);
    EXPECT_EQ(0.0f, state.getGlobals()->get<float>("k"));
    EXPECT_EQ(0, state.getTop());
}

// Bytecode made by the interpreter itself.
std::string precompiled(LuaState& state, const std::string& code) {
    run(state, "dumped = string.dump(loadstring(" + std::string("[[") + code + "]]))");
    return state.getGlobals()->get<std::string>("dumped");
}

TEST(LuaStateTest, PrecompiledChunksAreRefused) {
    LuaState state;
    std::string bytes = precompiled(state, "hacked = true");
    ASSERT_EQ('\x1b', bytes[0]);
    try {
        state.executeBuffer(bytes.data(), static_cast<int>(bytes.size()), "data", nullptr);
        FAIL();
    } catch (const LuaException& e) {
        EXPECT_EQ("Error while compiling Lua: data: attempt to load a binary chunk", std::string(e.what()));
    }
    io::ByteArrayInputStream stream(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_THROW(state.executeStream(&stream, "data", nullptr), LuaException);
    EXPECT_FALSE(state.getGlobals()->get<bool>("hacked"));

    // Scripts cannot get round it through the loaders of the base library.
    run(state, "f, e = loadstring(dumped)  result = tostring(f) .. ': ' .. e");
    EXPECT_EQ("nil: attempt to load a binary chunk", state.getGlobals()->get<std::string>("result"));
    run(state,
        "local done = false\n"
        "f, e = load(function() if done then return nil end done = true return dumped end)\n"
        "result = tostring(f) .. ': ' .. e");
    EXPECT_EQ("nil: attempt to load a binary chunk", state.getGlobals()->get<std::string>("result"));
    EXPECT_FALSE(state.getGlobals()->get<bool>("hacked"));
    EXPECT_EQ(0, state.getTop());
}

TEST(LuaStateTest, TextLoadersStillWork) {
    LuaState state;
    EXPECT_EQ("3", evalString(state, "tostring(loadstring('return 1 + 2')())"));
    EXPECT_EQ("ab", evalString(state,
                               "(function() local parts = {'return ', \"'ab'\"} local i = 0 "
                               "return load(function() i = i + 1 return parts[i] end)() end)()"));
    EXPECT_EQ("nil", evalString(state, "tostring(loadstring('x ='))"));
    EXPECT_EQ("nil", evalString(state, "tostring(load(function() error('reader') end))"));
}

TEST(LuaStateTest, KeywordChecker) {
    for (const char* key : {"abc", "_x1", "While", "_", "a9_Z"}) {
        EXPECT_TRUE(lua::LuaKeywordChecker::isValidKeyName(key)) << key;
    }
    for (const char* key : {"", "1a", "a-b", "while", "nil", "end", "a b", "\xc3\xa9t\xc3\xa9"}) {
        EXPECT_FALSE(lua::LuaKeywordChecker::isValidKeyName(key)) << key;
    }
}

TEST(LuaStateTest, OsTimeIsExact) {
    LuaState state;
    time_t before = std::time(nullptr);
    run(state, "now = os.time()");
    time_t after = std::time(nullptr);
    lua_getglobal(state.getInterpreter(), "now");
    double now = lua_tonumber(state.getInterpreter(), -1);
    state.pop(1);
    EXPECT_GE(now, static_cast<double>(before));
    EXPECT_LE(now, static_cast<double>(after));
    EXPECT_EQ(now, static_cast<double>(static_cast<long long>(now)));
}

TEST(LuaStateTest, OsTimeAndDateAgree) {
    LuaState state;
    EXPECT_EQ("2020 2 29 12 0 0",
              evalString(state,
                         "(function() local t = os.time({year = 2020, month = 2, day = 29}) "
                         "local d = os.date('*t', t) "
                         "return d.year .. ' ' .. d.month .. ' ' .. d.day .. ' ' .. d.hour "
                         ".. ' ' .. d.min .. ' ' .. d.sec end)()"));
    EXPECT_EQ("1970-01-01 00:00:00", evalString(state, "os.date('!%Y-%m-%d %H:%M:%S', 0)"));
    EXPECT_EQ("5 1 true",
              evalString(state,
                         "(function() local d = os.date('!*t', 0) "
                         "return d.wday .. ' ' .. d.yday .. ' ' .. tostring(d.isdst == false) end)()"));
    EXPECT_EQ("100%", evalString(state, "os.date('!100%', 0)"));
    EXPECT_EQ("3600", evalString(state, "tostring(os.difftime(7200.9, 3600.2))"));
    EXPECT_EQ("nil", evalString(state, "tostring(os.date('%c', 0/0))"));
    EXPECT_EQ("true", evalString(state, "tostring(os.clock() >= 0)"));
}

TEST(LuaStateTest, OsTimeNamesTheMissingField) {
    LuaState state;
    EXPECT_EQ("[string \"test\"]:1: field 'day' missing in date table (call stack not available)",
              messageOf(state, "os.time({year = 2020, month = 3})"));
    EXPECT_EQ("false", evalString(state, "tostring(pcall(os.time, {year = 2020}))"));
    EXPECT_EQ("false", evalString(state, "tostring(pcall(os.time, {year = 2020, month = 1, day = 1e300}))"));
}

// Fields far outside their range once overflowed an int on the way to
// mktime (a year of -2^31 less 1900, a month of -2^31 less 1); they are
// errors now, while fields that merely need normalising still work.
TEST(LuaStateTest, OsTimeRefusesOutOfRangeFields) {
    LuaState state;
    struct Case {
        const char* table;
        const char* field;
    };
    const Case cases[] = {
        {"{year = -2^31, month = 1, day = 1}", "year"},
        {"{year = 2^31, month = 1, day = 1}", "year"},
        {"{year = 2020, month = -2^31, day = 1}", "month"},
        {"{year = 2020, month = 1, day = 2^40}", "day"},
        {"{year = 2020, month = 1, day = 1, hour = -2^31}", "hour"},
        {"{year = 2020, month = 1, day = 1, min = 2^31 - 1}", "min"},
        {"{year = 2020, month = 1, day = 1, sec = 1/0}", "sec"},
        {"{year = 2020, month = 1, day = 0/0}", "day"},
        {"{year = 1e300, month = 1, day = 1}", "year"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::string("[string \"test\"]:1: field '") + c.field +
                      "' is out-of-bound (call stack not available)",
                  messageOf(state, std::string("os.time(") + c.table + ")"))
            << c.table;
    }
    // Normalised by mktime: 14 months is February of the next year, 3600
    // seconds an hour.
    EXPECT_EQ(evalString(state, "tostring(os.time({year = 2021, month = 2, day = 1}))"),
              evalString(state, "tostring(os.time({year = 2020, month = 14, day = 1}))"));
    EXPECT_EQ(evalString(state, "tostring(os.time({year = 2020, month = 1, day = 1, hour = 13}))"),
              evalString(state, "tostring(os.time({year = 2020, month = 1, day = 1, sec = 3600}))"));
    EXPECT_EQ(0, state.getTop());
}

TEST(LuaStateTest, CallFromNativeCode) {
    LuaState state;
    run(state, "function add(a, b) return a + b end");
    lua_State* L = state.getInterpreter();
    lua_getglobal(L, "add");
    state.pushNumber(2);
    state.pushNumber(3);
    state.call(2, 1);
    EXPECT_EQ(5.0f, state.toNumber(-1));
    state.pop(1);
    lua_getglobal(L, "missing");
    try {
        state.call(0, 0);
        FAIL();
    } catch (const LuaException& e) {
        EXPECT_EQ("attempt to call a nil value (call stack not available)", std::string(e.what()));
    }
    EXPECT_EQ(0, state.getTop());
}

TEST(LuaStateTest, SetTableAppliesMetamethodsUnderProtection) {
    LuaState state;
    run(state,
        "log = {}\n"
        "watched = setmetatable({}, {__newindex = function(t, k, v) rawset(t, k, v * 2) end})\n"
        "strict = setmetatable({}, {__newindex = function() error('read only') end})\n");
    lua_State* L = state.getInterpreter();
    lua_getglobal(L, "watched");
    state.pushString("a");
    state.pushNumber(4);
    state.setTable(-3);
    EXPECT_EQ(1, state.getTop());
    state.pop(1);
    EXPECT_EQ(8.0f, state.getGlobals()->get<LuaTable>("watched").get<float>("a"));

    // A failing store takes its key and value off the stack as a good one
    // does, whether the metamethod fails or the target is not a table.
    lua_getglobal(L, "strict");
    state.pushString("a");
    state.pushNumber(4);
    EXPECT_THROW(state.setTable(-3), LuaException);
    EXPECT_EQ(1, state.getTop());
    EXPECT_TRUE(state.isTable(-1));
    state.pushNumber(1);
    state.pushString("a");
    state.pushNumber(4);
    EXPECT_THROW(state.setTable(-3), LuaException);
    EXPECT_EQ(2, state.getTop());
    lua_settop(L, 0);
    run(state, "ok = true");
    EXPECT_TRUE(state.getGlobals()->get<bool>("ok"));
}

TEST(LuaStateTest, CoroutinesWork) {
    LuaState state;
    EXPECT_EQ("1 2 3", evalString(state,
                                  "(function() local co = coroutine.wrap(function() for i = 1, 3 do "
                                  "coroutine.yield(i) end end) return co() .. ' ' .. co() .. ' ' .. co() "
                                  "end)()"));
    EXPECT_EQ("false",
              evalString(state, "tostring(coroutine.resume(coroutine.create(function() error('x') end)))"));
}

}  // namespace
