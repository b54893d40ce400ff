/*
 * Runs small scripts against a bound probe object and checks what crosses between Lua and C++ in
 * both directions: arguments, results, type errors, table and function handles, and native calls
 * into scripts. With the fixture, a script calls methods on the global table probe, the probe
 * records the arguments, and the test reads that record or a global the script has set. The later
 * tests build their own states to look at object tables, object lifetime, coroutines and several
 * interpreters side by side. Several tests end by checking that the stack is empty, since a
 * leftover value would reveal a call that did not clean up.
 */
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "engine/lua/LuaException.h"
#include "engine/lua/LuaObject.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTable.h"
#include "engine/lua/tests/LuaProbe.h"

namespace {

using lua::LuaException;
using lua::LuaState;
using lua::LuaTable;
using lua_test::LuaProbe;

// The name is what error call stacks quote, as in test(2). The null last argument means the chunk
// works on the ordinary globals; ChunkWithTheObjectAsEnvironment passes an object there instead.
void run(LuaState& state, const std::string& code, const std::string& name = "test") {
    state.executeBuffer(code.data(), static_cast<int>(code.size()), name, nullptr);
}

// Catches std::exception, so native exceptions that travel through a script are returned as well
// as Lua errors. If nothing is thrown it records a failure and returns an empty string, which the
// callers' prefix checks then reject too.
std::string messageOf(LuaState& state, const std::string& code) {
    try {
        run(state, code);
    } catch (const std::exception& e) {
        return e.what();
    }
    ADD_FAILURE() << "no exception for: " << code;
    return std::string();
}

class LuaBindingTest : public ::testing::Test {
protected:
    // Passes the value through a global that is read back as a string, so each call overwrites the
    // result of the one before.
    std::string result(const std::string& expression) {
        run(state, "result = " + expression);
        return state.getGlobals()->get<std::string>("result");
    }

    // Must stay declared before probe: members are destroyed in reverse order, so the probe goes
    // while the state it points to still exists.
    LuaState state;
    LuaProbe probe{&state};
};

TEST_F(LuaBindingTest, IntParametersAreTruncatedAndBoolResultsArrive) {
    // The fraction is dropped toward zero: -3.7 becomes -3, where rounding down would give -4.
    EXPECT_EQ("true", result("tostring(probe.setMousePosition(10.9, -3.7))"));
    EXPECT_EQ((std::vector<int>{10, -3}), probe.ints);
    EXPECT_EQ("false", result("tostring(probe.setMousePosition(-0.5, 1e10))"));
    // -0.5 truncates to 0. 1e10 is above the int range and is held at the largest int; a bare C++
    // cast of such a value would be undefined.
    EXPECT_EQ((std::vector<int>{0, 2147483647}), probe.ints);
    EXPECT_EQ("false", result("tostring(probe.setMousePosition(0/0, -1e10))"));
    // 0/0 is NaN and arrives as 0, while -1e10 is held at the smallest int. That bound is written
    // as a subtraction because 2147483648 itself does not fit an int.
    EXPECT_EQ((std::vector<int>{0, -2147483647 - 1}), probe.ints);
}

TEST_F(LuaBindingTest, FloatParametersGoThroughFloat) {
    run(state, "probe.setPosition('abc', 0.1, 16777217)");
    EXPECT_EQ((std::vector<std::string>{"abc"}), probe.strings);
    // 16777217 is 2^24 + 1, which a float cannot hold, so it rounds to 16777216.
    EXPECT_EQ((std::vector<float>{0.1f, 16777216.0f}), probe.floats);
    run(state, "probe.setThemeForegroundOffsetY(2.99, -1.25)");
    // The first parameter is an int and the second a float, so 2.99 loses its fraction while -1.25
    // keeps it.
    EXPECT_EQ((std::vector<int>{2}), probe.ints);
    EXPECT_EQ((std::vector<float>{-1.25f}), probe.floats);
}

TEST_F(LuaBindingTest, ResultsConvertAsDeclared) {
    EXPECT_EQ("16777216", result("string.format('%d', probe.getFullScreenWidth())"));
    // The value is 2^32, beyond 32-bit integers, so it is formatted with %.0f rather than %d.
    EXPECT_EQ("4294967296", result("string.format('%.0f', probe.totalmemory())"));
    // The length operator binds tighter than concatenation, so this gives the model string's
    // length, 3, then its first character.
    EXPECT_EQ("3 A", result("#probe.getModel() .. ' ' .. probe.getModel():sub(1, 1)"));
    EXPECT_EQ("2.5 speed", result("probe.getSpeed('speed') .. ' ' .. 'speed'"));
    EXPECT_EQ("0.5", result("tostring(probe.getScale())"));
    // Until tableResult is given a table, the script receives nil.
    EXPECT_EQ("nil", result("tostring(probe.getCurrentTime())"));
    probe.tableResult = LuaTable(&state);
    probe.tableResult.set<float>("hour", 12);
    EXPECT_EQ("12", result("tostring(probe.getCurrentTime().hour)"));
    // The statements are wrapped in a function called on the spot, because result() can only place
    // an expression after the equals sign.
    EXPECT_EQ("false true", result("(function() local a = tostring(probe.isEditing()) probe.setEditing(true) "
                                   "return a .. ' ' .. tostring(probe.isEditing()) end)()"));
}

TEST_F(LuaBindingTest, StringParametersStopAtAZeroByte) {
    // The doubled backslash leaves the escape to Lua, which builds a five-byte string; the
    // parameter receives the two bytes before the zero.
    run(state, "probe.print('ab\\0cd')");
    ASSERT_EQ(1u, probe.printed.size());
    EXPECT_EQ("ab", probe.printed[0]);
    // Longer than a string keeps in place, with and without a zero byte, and
    // a string made by the script at the call (nothing else holds it).
    run(state,
        "probe.print(string.rep('x', 100)) probe.print(string.rep('y', 50) .. '\\0' .. 'z') probe.print('')");
    // The record of printed strings grows across calls, so these three follow the one from above.
    ASSERT_EQ(4u, probe.printed.size());
    EXPECT_EQ(std::string(100, 'x'), probe.printed[1]);
    EXPECT_EQ(std::string(50, 'y'), probe.printed[2]);
    EXPECT_EQ("", probe.printed[3]);
    // Around the length where short strings are scanned inline and longer
    // ones by the library: the zero byte last, and none at all.
    for (int n : {15, 16, 17, 18}) {
        probe.printed.clear();
        const std::string count = std::to_string(n);
        run(state, "probe.print(string.rep('z', " + count + " - 1) .. '\\0') probe.print(string.rep('w', " +
                       count + "))");
        ASSERT_EQ(2u, probe.printed.size()) << n;
        // The argument is n bytes long with the zero last, so n = 16 must arrive as 15 characters.
        EXPECT_EQ(std::string(n - 1, 'z'), probe.printed[0]) << n;
        EXPECT_EQ(std::string(n, 'w'), probe.printed[1]) << n;
    }
}

TEST_F(LuaBindingTest, TypeErrorsNameTheTypesAndTheScriptFrames) {
    std::string text = messageOf(state, "local function f()\n  probe.setEditing(nil)\nend\nf()\n");
    EXPECT_EQ(
        "Excepted type BOOLEAN at stack position 1 but found NIL\nCall stack:\ntest(2)\ntest(4)\n(end)\n",
        text);
    // Comparing rfind with 0 means the message starts with this text and does not repeat it
    // further on.
    EXPECT_EQ(0u, messageOf(state, "probe.print(5)")
                      .rfind("Excepted type STRING at stack position 1 but found NUMBER"));
    EXPECT_EQ(0u, messageOf(state, "probe.setPosition('a', '5', 1)")
                      .rfind("Excepted type NUMBER at stack position 2 but found STRING"));
    // An argument that was not passed is reported as INVALID, which keeps it apart from an
    // explicit nil.
    EXPECT_EQ(0u, messageOf(state, "probe.setPosition('a', 1)")
                      .rfind("Excepted type NUMBER at stack position 3 but found INVALID"));
    // The method syntax passes the table first, which shifts every argument.
    EXPECT_EQ(0u, messageOf(state, "probe:print('x')")
                      .rfind("Excepted type STRING at stack position 1 but found TABLE"));
    // Nothing was called.
    EXPECT_TRUE(probe.printed.empty());
    // The first arguments of the failing setPosition calls were valid, yet nothing was recorded:
    // the types are checked before the method runs.
    EXPECT_TRUE(probe.floats.empty());
    EXPECT_EQ(0, state.getTop());
}

TEST_F(LuaBindingTest, ExtraArgumentsAreIgnored) {
    // The surplus argument is a string, which shows that values past the last parameter are not
    // type checked either.
    run(state, "probe.setPosition('a', 1, 2, 'four')");
    EXPECT_EQ((std::vector<float>{1.0f, 2.0f}), probe.floats);
}

TEST_F(LuaBindingTest, TwelveParametersArriveInOrder) {
    run(state, "probe.createBox('box', 'wood', 1, 2, 3, 4, 5, 6, 7, true, false, 8)");
    EXPECT_EQ((std::vector<std::string>{"box", "wood"}), probe.strings);
    // The eighth number comes after the two booleans in the call, so this also shows that the
    // mixed types did not shift one another.
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}), probe.floats);
    EXPECT_EQ((std::vector<bool>{true, false}), probe.bools);
    // The first wrong one is reported.
    EXPECT_EQ(0u, messageOf(state, "probe.createBox('box', 'wood', 1, 2, 3, 4, 5, 6, 7, true, 0, 8)")
                      .rfind("Excepted type BOOLEAN at stack position 11 but found NUMBER"));
}

TEST_F(LuaBindingTest, TableAndFunctionParametersAreHandles) {
    run(state, "shared = {x = 3}\nprobe.inheritTeleportation('t', shared)");
    // The handle stays usable after the script call has returned, and it belongs to the state that
    // made the call.
    ASSERT_EQ(&state, probe.tableArgument.getState());
    EXPECT_EQ(3.0f, probe.tableArgument.get<float>("x"));
    run(state, "shared.x = 4");
    // The script changed the table after passing it, and the handle sees 4: it refers to the same
    // table and is no copy.
    EXPECT_EQ(4.0f, probe.tableArgument.get<float>("x"));

    run(state, "probe.setPlaybackEvent('a', 'b', 'c', function(v) played = v end)");
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), probe.strings);
    // The chunk that passed the function has already ended, so the handle must have kept the
    // function alive.
    probe.firePlayback(1.5f);
    EXPECT_EQ(1.5f, state.getGlobals()->get<float>("played"));
    EXPECT_EQ(0, state.getTop());
}

TEST_F(LuaBindingTest, StateMethodsReadTheStackThemselves) {
    // The method takes the state and reads the arguments itself, which allows a variable number of
    // them. Type errors still carry the stack position.
    EXPECT_EQ("6", result("tostring(probe.sum(1, 2, 3))"));
    EXPECT_EQ(0u, messageOf(state, "probe.sum(1, 'x')")
                      .rfind("Excepted type NUMBER at stack position 2 but found STRING"));
}

TEST_F(LuaBindingTest, NativeCallsScriptsByName) {
    run(state, "function probe.onEvent(text, n) got = text .. ' ' .. n .. ' ' .. type(n) end");
    probe.call("onEvent", std::string("a\0b", 3), 3);
    // A std::string keeps its zero byte on the way into Lua. The length is given as 12 (3 + 1 + 1
    // + 1 + 6) because a plain literal would end at that byte.
    EXPECT_EQ(std::string("a\0b 3 number", 12), state.getGlobals()->get<std::string>("got"));
    probe.call("onEvent", "lit\0eral", 16777217);
    // A character pointer ends at the zero byte, unlike the std::string above, and the int passes
    // through float, so 16777217 arrives as 16777216.
    EXPECT_EQ("lit 16777216 number", state.getGlobals()->get<std::string>("got"));
    run(state, "function probe.onFlag(b, f) got = tostring(b) .. ' ' .. f end");
    probe.call("onFlag", true, 0.5f);
    EXPECT_EQ("true 0.5", state.getGlobals()->get<std::string>("got"));
    run(state, "function probe.onTable(t) got = t.name end");
    LuaTable t(&state);
    t.set<const char*>("name", "tbl");
    probe.call("onTable", t);
    EXPECT_EQ("tbl", state.getGlobals()->get<std::string>("got"));
    run(state, "function probe.onNothing() got = 'nothing' end");
    probe.call("onNothing");
    EXPECT_EQ("nothing", state.getGlobals()->get<std::string>("got"));
    EXPECT_EQ(0, state.getTop());
}

TEST_F(LuaBindingTest, ScriptsAndNativeCodeCallEachOtherInTurn) {
    run(state, "function probe.answer(text, n) probe.print(text .. ' ' .. n) end\nprobe.callBack('answer')");
    // Control goes from the script to native callBack, back into the script's answer, and on to
    // native print, with the text and the 7 supplied by callBack.
    EXPECT_EQ((std::vector<std::string>{"from native 7"}), probe.printed);
    EXPECT_EQ(0, state.getTop());
}

TEST_F(LuaBindingTest, CallingAMissingFunction) {
    try {
        probe.call("nothingHere", 1);
        // Reached if the call returns without throwing, which would otherwise pass unnoticed.
        FAIL();
    } catch (const LuaException& e) {
        EXPECT_EQ("attempt to call a nil value (call stack not available)", std::string(e.what()));
    }
    EXPECT_EQ(0, state.getTop());
}

TEST_F(LuaBindingTest, ACopiedMethodCallsTheSameObject) {
    // The function carries its object with it, so neither the table it is called through nor the
    // name probe matters.
    run(state, "other = {p = probe.print}\nother.p('via copy')");
    EXPECT_EQ((std::vector<std::string>{"via copy"}), probe.printed);
}

TEST_F(LuaBindingTest, RegisteringTwiceKeepsTheLast) {
    probe.registerMethod("print", &probe, &LuaProbe::fail);
    // The replacement throws its argument as the message, so the text itself shows which method
    // ran.
    EXPECT_EQ(0u, messageOf(state, "probe.print('replaced')").rfind("replaced"));
    EXPECT_TRUE(probe.printed.empty());
}

TEST(LuaObjectTest, FixedEntries) {
    LuaState state;
    lua::LuaObject object(&state);
    // A fresh object table holds the native pointer at index 0, this and _G.
    EXPECT_EQ(3, object.countEntries());
    lua_State* L = state.getInterpreter();
    object.push();
    lua_rawgeti(L, -1, 0);
    EXPECT_EQ(static_cast<void*>(&object), lua_touserdata(L, -1));
    lua_getfield(L, -2, "this");
    // Each fetched value is left on the stack, so the object's table has moved down to -3 by now.
    EXPECT_TRUE(lua_rawequal(L, -1, -3));
    lua_getfield(L, -3, "_G");
    EXPECT_TRUE(lua_rawequal(L, -1, LUA_GLOBALSINDEX));
    lua_settop(L, 0);
}

TEST(LuaObjectTest, ChunkWithTheObjectAsEnvironment) {
    LuaState state;
    lua::LuaObject object(&state);
    // Plain names resolve in the object's own table, so print is nil there, while the real globals
    // stay reachable through _G.
    std::string code = "x = 5\nsamePrint = _G.print == _G.print and print == nil\nselfIsThis = this";
    state.executeBuffer(code.data(), static_cast<int>(code.size()), "object", &object);
    EXPECT_EQ(5.0f, object.get<float>("x"));
    EXPECT_TRUE(object.get<bool>("samePrint"));
    lua_State* L = state.getInterpreter();
    object.push();
    lua_getfield(L, -1, "selfIsThis");
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_settop(L, 0);
    // The assignment to x went into the object and must not show up as a global.
    run(state, "result = type(x)");
    EXPECT_EQ("nil", state.getGlobals()->get<std::string>("result"));
}

TEST(LuaObjectTest, ADestroyedObjectLeavesNoWayBackToIt) {
    LuaState state;
    // Held by pointer so that the test can destroy the object while the script still has
    // references to it.
    auto probe = std::make_unique<LuaProbe>(&state);
    run(state, "kept = probe.print\nkept('alive')");
    EXPECT_EQ((std::vector<std::string>{"alive"}), probe->printed);
    probe.reset();

    std::string text = messageOf(state, "probe.print('gone')");
    EXPECT_EQ(0u, text.rfind("Tried to call a method of a destroyed native object\nCall stack:\n")) << text;
    EXPECT_EQ(0u,
              messageOf(state, "kept('gone')").rfind("Tried to call a method of a destroyed native object"));
    // Index 0 held the native pointer; it is cleared, so a surviving table no longer leads to the
    // dead object.
    run(state, "result = tostring(probe[0])");
    EXPECT_EQ("nil", state.getGlobals()->get<std::string>("result"));
    // Scripts can catch it and go on.
    run(state, "ok = pcall(kept, 'x')");
    EXPECT_FALSE(state.getGlobals()->get<bool>("ok"));
    EXPECT_EQ(0, state.getTop());
}

TEST(LuaObjectTest, ObjectDestroyedByItsOwnMethod) {
    LuaState state;
    struct SelfDestroying : lua::LuaObject {
        explicit SelfDestroying(LuaState* s, std::unique_ptr<SelfDestroying>* owner)
            : lua::LuaObject(s), owner(owner) {
            registerMethod("close", this, &SelfDestroying::close);
            s->getGlobals()->set<LuaTable>("closer", *this);
        }
        // Deletes the object while the dispatcher that called it is still active, so nothing after
        // the call may touch the object, neither here nor in the dispatcher.
        void close() { owner->reset(); }
        std::unique_ptr<SelfDestroying>* owner;
    };
    std::unique_ptr<SelfDestroying> object;
    // The constructor gets the address of a pointer that is still empty; it is filled before the
    // script runs.
    object = std::make_unique<SelfDestroying>(&state, &object);
    run(state, "closer.close()");
    EXPECT_EQ(nullptr, object.get());
    EXPECT_EQ(
        0u, messageOf(state, "closer.close()").rfind("Tried to call a method of a destroyed native object"));
}

TEST(LuaObjectTest, MethodsWorkInsideCoroutines) {
    LuaState state;
    LuaProbe probe(&state);
    run(state,
        "co = coroutine.create(function(a) probe.setPosition('co', a, 2) coroutine.yield() "
        "probe.print(probe.getSpeed('x') .. '') end)\n"
        "coroutine.resume(co, 1)\ncoroutine.resume(co)");
    // A coroutine has its own stack, and the arguments must come from there. resume returns errors
    // instead of raising them, so a failure would show up only in these records.
    EXPECT_EQ((std::vector<float>{1.0f, 2.0f}), probe.floats);
    EXPECT_EQ((std::vector<std::string>{"2.5"}), probe.printed);
    EXPECT_EQ(0, state.getTop());
}

}  // namespace

// Dispatchers find their state through the interpreter's allocator, which
// every thread of one interpreter shares; an interpreter that no LuaState
// made has no state to find.
TEST(LuaDispatchContextTest, StateIsFoundForItsThreadsAndOnlyForThem) {
    LuaState first;
    LuaState second;
    lua_State* L = first.getInterpreter();
    lua_State* thread = lua_newthread(L);
    EXPECT_EQ(&first, lua::dispatchStateOf(L));
    EXPECT_EQ(&first, lua::dispatchStateOf(thread));
    EXPECT_EQ(&second, lua::dispatchStateOf(second.getInterpreter()));
    // The stack slot kept the thread from being collected, so it is dropped only after the
    // lookups.
    lua_pop(L, 1);

    lua_State* bare = luaL_newstate();
    ASSERT_NE(nullptr, bare);
    EXPECT_EQ(nullptr, lua::dispatchStateOf(bare));
    // A bound closure copied into such an interpreter raises an error there
    // instead of using a state that is not its own.
    void* words[3] = {nullptr, nullptr, nullptr};
    for (void* w : words) lua_pushlightuserdata(bare, w);
    lua_pushcclosure(bare, &lua::LuaRawMethodDispatcher<LuaProbe, void (LuaProbe::*)(std::string)>::dispatch,
                     3);
    // The protected call turns the raised error into a status and leaves the message on the stack;
    // unprotected, it would end in Lua's panic handler.
    EXPECT_NE(0, lua_pcall(bare, 0, 0, 0));
    EXPECT_STREQ("no Lua state is recorded for this interpreter", lua_tostring(bare, -1));
    lua_close(bare);
}

TEST(LuaDispatchContextTest, EachStateDispatchesToItsOwnObjects) {
    LuaState a;
    LuaState b;
    LuaProbe probeA(&a);
    LuaProbe probeB(&b);
    run(a, "probe.print('a')");
    run(b, "probe.print('b') probe.print('bb')");
    // Both states use the global name probe, so a mix-up between interpreters would put strings in
    // the wrong record.
    EXPECT_EQ((std::vector<std::string>{"a"}), probeA.printed);
    EXPECT_EQ((std::vector<std::string>{"b", "bb"}), probeB.printed);
}
