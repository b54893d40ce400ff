#include <gtest/gtest.h>
#include <string>

#include "engine/io/ByteArrayInputStream.h"
#include "engine/lua/LuaDataBudget.h"
#include "engine/lua/LuaDataLimits.h"
#include "engine/lua/LuaException.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTable.h"

namespace {

using lua::LuaDataLimits;
using lua::LuaException;
using lua::LuaState;
using lua::LuaTable;

// A named stream, so that messages name the chunk.
class NamedStream : public io::ByteArrayInputStream {
public:
    NamedStream(const std::string& text, std::string name)
        : io::ByteArrayInputStream(text.data(), static_cast<int>(text.size())), name_(std::move(name)) {}
    std::string toString() override { return name_; }

private:
    std::string name_;
};

LuaDataLimits limits(int64_t instructions, size_t memory) {
    LuaDataLimits l;
    l.instructions = instructions;
    l.memory = memory;
    return l;
}

std::string loadError(LuaTable& table, const std::string& text, const LuaDataLimits& l) {
    NamedStream in(text, "save.lua");
    try {
        table.loadScript(&in, l);
    } catch (const LuaException& e) {
        return e.what();
    }
    return "";
}

void run(LuaState& state, const std::string& code) {
    state.executeBuffer(code.data(), static_cast<int>(code.size()), "budget", nullptr);
}

const char* const TOO_LONG = "Lua data chunk save.lua ran past its budget of 100000 instructions";
const char* const TOO_BIG = "Lua data chunk save.lua needed more than its budget of 4194304 bytes";

// Data chunks that never end or never stop growing are stopped by their
// budget with a message that names the chunk; the interpreter carries on.
TEST(LuaDataBudgetTest, RunawayChunksAreStopped) {
    struct Case {
        const char* chunk;
        bool memory;  // else instructions
    };
    const Case cases[] = {
        {"while true do end", false},
        {"x = 1 repeat x = x + 1 until false", false},
        {"local function f() return f() end f()", false},
        {"local t = {} while true do t = {t} end", true},
        {"huge = ('x'):rep(2^30)", true},
        {"s = 'x' while true do s = s .. s end", true},
        // Compiling counts too: a string literal larger than the budget.
        {nullptr, true},
    };
    for (const Case& c : cases) {
        LuaState state;
        LuaTable data(&state);
        const std::string chunk =
            c.chunk ? std::string(c.chunk) : "s = '" + std::string(size_t(6) << 20, 'y') + "'";
        // Each case is held to its own bound only, so that it is that bound
        // which stops it.
        const LuaDataLimits l = c.memory ? limits(0, size_t(4) << 20) : limits(100000, 0);
        EXPECT_EQ(c.memory ? TOO_BIG : TOO_LONG, loadError(data, chunk, l)) << chunk.substr(0, 60);
        EXPECT_EQ(0, state.getTop());
        // Neither bound outlives the chunk: the interpreter runs and grows as before.
        run(state,
            "local s = 'z' for i = 1, 20 do s = s .. s end local t = {} for i = 1, 6 do t[i] = s .. i end "
            "for i = 1, 200000 do end ok = #t[6] * #t");
        EXPECT_EQ(6.0f * (1024 * 1024 + 1), state.getGlobals()->get<float>("ok"));
    }
}

// A chunk that catches its budget's error cannot carry on: the budget stays
// spent until the chunk ends.
TEST(LuaDataBudgetTest, CatchingTheErrorDoesNotHelp) {
    LuaState state;
    run(state, "data = {pcall = pcall}");
    LuaTable data = state.getGlobals()->get<LuaTable>("data");
    EXPECT_EQ(TOO_LONG, loadError(data,
                                  "for i = 1, 10 do pcall(function() while true do end end) end "
                                  "done = true",
                                  limits(100000, 0)));
    EXPECT_FALSE(data.get<bool>("done"));
    EXPECT_EQ(TOO_BIG, loadError(data,
                                 "local ok = pcall(function() return ('x'):rep(2^30) end) "
                                 "small = 'a' .. 'b' done = not ok",
                                 limits(0, size_t(4) << 20)));
}

// What data files hold loads within the default bounds, and the loop that
// never ends is still stopped by them.
TEST(LuaDataBudgetTest, DefaultLimitsFitDataAndStopLoops) {
    LuaState state;
    std::string level = "objects = {\n";
    for (int i = 0; i < 50000; ++i)
        level += "  {x = " + std::to_string(i) + ".5, y = -" + std::to_string(i) + ", kind = 'block" +
                 std::to_string(i % 7) + "', joints = {1, 2, 3}},\n";
    level += "}\nname = 'big level'\n";
    LuaTable data(&state);
    NamedStream in(level, "level.lua");
    data.loadScript(&in);
    EXPECT_EQ(50000, data.get<LuaTable>("objects").countEntries());

    LuaTable loop(&state);
    NamedStream forever("while true do end", "loop.lua");
    try {
        loop.loadScript(&forever);
        ADD_FAILURE() << "the loop was not stopped";
    } catch (const LuaException& e) {
        EXPECT_EQ("Lua data chunk loop.lua ran past its budget of " +
                      std::to_string(LuaDataLimits::DEFAULT_INSTRUCTIONS) + " instructions",
                  std::string(e.what()));
    }
}

// Pattern matching runs in C, where no instruction is counted, and can
// backtrack for ages: a data chunk cannot reach it, while everything else
// keeps it.
TEST(LuaDataBudgetTest, PatternMatchingIsOutOfReach) {
    LuaState state;
    LuaTable data(&state);
    const std::string backtracking = "x = ('a'):rep(40):find(('.-'):rep(30) .. 'b')";
    for (const char* chunk : {"x = ('a'):find('a')", "x = ('a'):match('a')", "x = ('a'):gsub('a', 'b')",
                              "for w in ('a b'):gmatch('%a') do end", backtracking.c_str()}) {
        const std::string m = loadError(data, chunk, LuaDataLimits());
        EXPECT_NE(std::string::npos, m.find("(a nil value)")) << chunk << ": " << m;
    }
    NamedStream fine("x = ('ab'):upper() .. ('%d'):format(3) .. ('xy'):sub(2) .. ('z'):rep(2)", "fine.lua");
    data.loadScript(&fine);
    EXPECT_EQ("AB3yzz", data.get<std::string>("x"));
    run(state, "found = ('abc'):find('b') matched = string.match('k=v', '(%w)=')");
    EXPECT_EQ(2.0f, state.getGlobals()->get<float>("found"));
    EXPECT_EQ("k", state.getGlobals()->get<std::string>("matched"));
}

int countedHooks = 0;
void countingHook(lua_State*, lua_Debug*) {
    ++countedHooks;
}

// A budget puts back the hook and the allocator it found, and never lets the
// interpreter grow past its bound.
TEST(LuaDataBudgetTest, BudgetRestoresWhatItReplaced) {
    LuaState state;
    lua_State* L = state.getInterpreter();
    void* data = nullptr;
    lua_Alloc allocate = lua_getallocf(L, &data);
    lua_sethook(L, countingHook, LUA_MASKCOUNT, 7);
    {
        lua::LuaDataBudget budget(&state, limits(100000, size_t(1) << 20));
        EXPECT_THROW(run(state, "local t = {} for i = 1, 1e7 do t[i] = i end"), LuaException);
        EXPECT_TRUE(budget.memoryExceeded());
        EXPECT_FALSE(budget.instructionsExceeded());
        EXPECT_LE(budget.memoryAdded(), int64_t(1) << 20);
        EXPECT_THROW(budget.check("x"), LuaException);
    }
    void* dataAfter = nullptr;
    EXPECT_EQ(allocate, lua_getallocf(L, &dataAfter));
    EXPECT_EQ(data, dataAfter);
    EXPECT_EQ(countingHook, lua_gethook(L));
    EXPECT_EQ(LUA_MASKCOUNT, lua_gethookmask(L));
    EXPECT_EQ(7, lua_gethookcount(L));
    countedHooks = 0;
    run(state, "for i = 1, 1000 do end");
    EXPECT_GT(countedHooks, 0);
    lua_sethook(L, nullptr, 0, 0);
}

}  // namespace
