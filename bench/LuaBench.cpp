// Bound native methods against hand-written interpreter functions, and calls
// from native code into scripts against the bare interpreter calls. Side by
// side: each case in a fresh process, with the ratios.
#include <benchmark/benchmark.h>
#include <lua.hpp>
#include <string>

#include "bench/support/SideBySide.h"

#include "engine/lua/LuaObject.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTable.h"

namespace {

// The loop runs inside the script, so the cost of one protected call and one global lookup in
// runLoop is spread over this many method calls. The script benchmarks multiply their iterations
// by it to report a rate per call.
const int CALLS_PER_RUN = 1000;

// Both script benchmarks end in this same setPosition, so their difference is the route from Lua
// to it.
class Target : public lua::LuaObject {
public:
    explicit Target(lua::LuaState* state) : lua::LuaObject(state) {
        registerMethod("setPosition", this, &Target::setPosition);
        // The loops in setUp find the object under this global name.
        state->getGlobals()->set<lua::LuaTable>("target", *this);
    }
    void setPosition(std::string name, float x, float y) {
        length += name.size();
        sum += x + y;
    }
    size_t length = 0;
    float sum = 0;
};

// A plain Lua C function gets no object pointer, so the benchmark sets this before its loop runs;
// it is valid only while that benchmark's Target lives.
Target* rawTarget = nullptr;

// The anchor: what one would write by hand for the same method.
int rawSetPosition(lua_State* L) {
    // Arguments start at index 1 because the script calls with a dot, not a colon, so no self is
    // passed. The checks raise a Lua error on a wrong type, which runLoop sees as a failed
    // lua_pcall; they come before the std::string is built.
    size_t length = 0;
    const char* name = luaL_checklstring(L, 1, &length);
    float x = static_cast<float>(luaL_checknumber(L, 2));
    float y = static_cast<float>(luaL_checknumber(L, 3));
    rawTarget->setPosition(std::string(name, length), x, y);
    return 0;
}

// The call pops the function and its argument and leaves no result, so the stack stays level
// however many iterations run. An undefined loop name pushes nil, the call fails and the process
// aborts.
void runLoop(lua::LuaState& state, const char* loop) {
    lua_State* L = state.getInterpreter();
    lua_getglobal(L, loop);
    lua_pushnumber(L, CALLS_PER_RUN);
    if (lua_pcall(L, 1, 0, 0) != 0) {
        lua_pop(L, 1);
        std::abort();
    }
}

// The names target and count are looked up when the functions run, not here, so emptyLoop needs no
// Target. The first handler call finds count nil and starts from 0: with n = 3 it goes 3, 6, 9.
void setUp(lua::LuaState& state) {
    std::string code =
        "function boundLoop(n) for i = 1, n do target.setPosition('block', i, 2.5) end end\n"
        "function rawLoop(n) for i = 1, n do target.rawSetPosition('block', i, 2.5) end end\n"
        "function emptyLoop(n) for i = 1, n do end end\n"
        "function handler(a, n, b) count = (count or 0) + n end\n";
    state.executeBuffer(code.data(), static_cast<int>(code.size()), "bench", nullptr);
}

void BM_ScriptCallsBoundMethod(benchmark::State& s) {
    lua::LuaState state;
    Target target(&state);
    setUp(state);
    for (auto _ : s) runLoop(state, "boundLoop");
    // Each run adds 1 + ... + 1000 plus 1000 * 2.5, so the first leaves 503000 here.
    benchmark::DoNotOptimize(target.sum);
    s.SetItemsProcessed(s.iterations() * CALLS_PER_RUN);
}
BENCHMARK(BM_ScriptCallsBoundMethod);

void BM_ScriptCallsHandWrittenFunction(benchmark::State& s) {
    lua::LuaState state;
    Target target(&state);
    rawTarget = &target;
    lua_State* L = state.getInterpreter();
    target.push();
    lua_pushcfunction(L, rawSetPosition);
    // Stores the function in the object's table at -2 and pops it; the pop below then removes the
    // table.
    lua_setfield(L, -2, "rawSetPosition");
    lua_pop(L, 1);
    setUp(state);
    for (auto _ : s) runLoop(state, "rawLoop");
    benchmark::DoNotOptimize(target.sum);
    s.SetItemsProcessed(s.iterations() * CALLS_PER_RUN);
}
BENCHMARK(BM_ScriptCallsHandWrittenFunction);

// The loop alone, to take out of both.
void BM_ScriptEmptyLoop(benchmark::State& s) {
    lua::LuaState state;
    setUp(state);
    for (auto _ : s) runLoop(state, "emptyLoop");
    s.SetItemsProcessed(s.iterations() * CALLS_PER_RUN);
}
BENCHMARK(BM_ScriptEmptyLoop);

void BM_NativeCallsScript(benchmark::State& s) {
    lua::LuaState state;
    lua::LuaObject object(&state);
    setUp(state);
    lua_State* L = state.getInterpreter();
    object.push();
    lua_getglobal(L, "handler");
    lua_setfield(L, -2, "handler");
    lua_pop(L, 1);
    std::string a = "level", b = "done";
    for (auto _ : s) object.call("handler", a, 3, b);
    s.SetItemsProcessed(s.iterations());
}
BENCHMARK(BM_NativeCallsScript);

void BM_NativeCallsScriptBare(benchmark::State& s) {
    lua::LuaState state;
    setUp(state);
    lua_State* L = state.getInterpreter();
    lua_newtable(L);
    lua_getglobal(L, "handler");
    lua_setfield(L, -2, "handler");
    // Takes the table off the stack and keeps it in the registry, so each iteration can fetch it
    // by number.
    int table = luaL_ref(L, LUA_REGISTRYINDEX);
    std::string a = "level", b = "done";
    for (auto _ : s) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, table);
        lua_pushstring(L, "handler");
        // Replaces the key with the function, leaving the table beneath it. The lua_pcall consumes
        // the function and three arguments, and the final pop removes the table.
        lua_rawget(L, -2);
        lua_pushlstring(L, a.data(), a.size());
        lua_pushnumber(L, 3);
        lua_pushlstring(L, b.data(), b.size());
        if (lua_pcall(L, 3, 0, 0) != 0) std::abort();
        lua_pop(L, 1);
    }
    luaL_unref(L, LUA_REGISTRYINDEX, table);
    s.SetItemsProcessed(s.iterations());
}
BENCHMARK(BM_NativeCallsScriptBare);

// Each pair names our case first and its anchor second; the names must match the registered
// benchmarks.
[[maybe_unused]] const bool kRatios = bench::compare({
    {"BM_ScriptCallsBoundMethod", "BM_ScriptCallsHandWrittenFunction", ""},
    {"BM_NativeCallsScript", "BM_NativeCallsScriptBare", ""},
});

}  // namespace

int main(int argc, char** argv) {
    return bench::sideBySideMain(argc, argv);
}
