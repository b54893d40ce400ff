/*
 * Checks how failures pass between scripts and native code, whether they start in a script, a
 * bound method, a dispatcher or a coroutine. A table lists failing script bodies with the
 * exception class and text expected of each, and every parameterized test runs each body along a
 * different route: uncaught, caught by the script, raised again, repeated, or from within a chunk.
 * SetUp builds the script functions for the current row, and expectUsable then confirms that the
 * interpreter still works. Two separate tests cover coroutine.resume and stack guards.
 */
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

#include "engine/lang/Exception.h"
#include "engine/lua/LuaException.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTable.h"
#include "engine/lua/tests/LuaProbe.h"

namespace {

using lua::LuaException;
using lua::LuaState;
using lua_test::LuaProbe;

void run(LuaState& state, const std::string& code) {
    state.executeBuffer(code.data(), static_cast<int>(code.size()), "errors", nullptr);
}

// What left a call into the interpreter: the exception's class and text.
struct Outcome {
    // One of lua, lang, runtime, other or none; none means that the call returned normally.
    std::string kind;
    std::string text;
};

// Handlers are tried from top to bottom, so a derived class has to be listed before its base or
// the wrong kind is returned.
template <class Fn>
Outcome outcomeOf(Fn&& fn) {
    try {
        fn();
    } catch (const LuaException& e) {
        return {"lua", e.what()};
    } catch (const lang::Exception& e) {
        return {"lang", e.what()};
    } catch (const std::runtime_error& e) {
        return {"runtime", e.what()};
    } catch (...) {
        return {"other", ""};
    }
    return {"none", ""};
}

struct ErrorCase {
    // Also becomes the test name once everything but letters and digits is dropped, so names must
    // still differ after that.
    const char* name;
    // The body of a script function that fails.
    const char* body;
    // The class of what leaves the interpreter, and a part of its text.
    const char* kind;
    const char* text;
    // A part of what the script's own pcall receives.
    const char* caught;
};

// SetUp puts each body after a one-line function header in a chunk named errors, so a failure on
// the body's first line is reported as errors(2).
const ErrorCase cases[] = {
    {"script error", "error('boom')", "lua", "boom\nCall stack:\nerrors(2)\n", "boom"},
    {"script error with level", "error('boom', 2)", "lua", "boom\nCall stack:\n", "boom"},
    {"runtime error", "local x = nil\nx()", "lua",
     "attempt to call local 'x' (a nil value) (call stack not available)", "attempt to call local 'x'"},
    {"arithmetic on nil", "return nil + 1", "lua", "attempt to perform arithmetic on a nil value",
     "arithmetic"},
    {"library error", "string.rep()", "lua", "bad argument #1 to 'rep'", "bad argument #1 to 'rep'"},
    {"type error in a dispatcher", "probe.setEditing(nil)", "lua",
     "Excepted type BOOLEAN at stack position 1 but found NIL\nCall stack:\nerrors(2)\n",
     "Excepted type BOOLEAN at stack position 1 but found NIL"},
    {"missing argument in a dispatcher", "probe.setPosition('a')", "lua",
     "Excepted type NUMBER at stack position 2 but found INVALID", "found INVALID"},
    {"type error in a state method", "probe.sum({})", "lua",
     "Excepted type NUMBER at stack position 1 but found TABLE", "found TABLE"},
    {"C++ exception from a bound method", "probe.fail('native boom')", "runtime", "native boom",
     "native boom"},
    {"engine exception from a bound method", "probe.failLang('x')", "lang", "native failure: x",
     "native failure: x"},
    {"missing function called back from native code", "probe.callBack('nothing')", "lua",
     "attempt to call a nil value (call stack not available)", "attempt to call a nil value"},
    {"C++ exception two boundaries down",
     "function probe.deeper() probe.fail('deep') end probe.callBack('deeper')", "runtime", "deep", "deep"},
    {"script error two boundaries down",
     "function probe.deeper() error('inner') end probe.callBack('deeper')", "lua", "inner\nCall stack:\n",
     "inner"},
    {"destroyed method", "lost()", "lua", "Tried to call a method of a destroyed native object",
     "Tried to call a method of a destroyed native object"},
    // The coroutine wrapper re-raises a copy of the message with its position.
    {"error inside a coroutine.wrap", "coroutine.wrap(function() probe.fail('in coroutine') end)()", "lua",
     "in coroutine", "in coroutine"},
};

class LuaErrorPathTest : public ::testing::TestWithParam<ErrorCase> {
protected:
    void SetUp() override {
        {
            // Dies at the closing brace while its table stays reachable as lostObject, which gives
            // the destroyed method row a function without an object.
            LuaProbe gone(&state, nullptr);
            state.getGlobals()->set<lua::LuaTable>("lostObject", gone);
        }
        run(state, "lost = lostObject.print\ncount = 0\nfunction probe.ok() count = count + 1 end");
        // guarded and xguarded look up probe.fails when they run and report through probe.print as
        // false, a bar and the message, so the test can see what the script received.
        run(state,
            std::string("function probe.fails()\n") + GetParam().body +
                "\nend\n"
                "function probe.guarded()\n"
                "  local ok, e = pcall(probe.fails)\n"
                "  probe.print(tostring(ok) .. '|' .. tostring(e))\n"
                "end\n"
                "function probe.xguarded()\n"
                "  local ok, e = xpcall(probe.fails, function(m) return 'handled ' .. tostring(m) end)\n"
                "  probe.print(tostring(ok) .. '|' .. tostring(e))\n"
                "end\n");
    }

    // The interpreter still works, and the stack is where it was.
    void expectUsable() {
        // A fatal assertion leaves just this helper, and the calling test goes on.
        ASSERT_EQ(0, state.getTop());
        float before = state.getGlobals()->get<float>("count");
        // Tries both directions: native code calls a script function, which must add exactly one
        // to count, and then a script calls a native method.
        probe.call("ok");
        EXPECT_EQ(before + 1, state.getGlobals()->get<float>("count"));
        run(state, "probe.setPosition('after', 1, 2)");
        EXPECT_EQ("after", probe.strings.at(0));
        EXPECT_EQ(0, state.getTop());
    }

    LuaState state;
    LuaProbe probe{&state};
};

TEST_P(LuaErrorPathTest, LeavesTheInterpreterAsTheRightException) {
    const ErrorCase& c = GetParam();
    // Calls the failing function straight from native code, with no script handler in between, so
    // the exception has to reach the C++ caller with its class intact.
    Outcome out = outcomeOf([&] { probe.call("fails"); });
    EXPECT_EQ(c.kind, out.kind);
    EXPECT_NE(std::string::npos, out.text.find(c.text)) << out.text;
    expectUsable();
}

TEST_P(LuaErrorPathTest, TheScriptsOwnPcallCatchesIt) {
    const ErrorCase& c = GetParam();
    Outcome out = outcomeOf([&] { probe.call("guarded"); });
    // Once pcall has caught the failure, nothing may surface again when the native call returns.
    EXPECT_EQ("none", out.kind) << out.text;
    ASSERT_EQ(1u, probe.printed.size());
    const std::string& seen = probe.printed[0];
    // With the position 0, rfind tests just the start of the string, so the message after the bar
    // is free to vary.
    EXPECT_EQ(0u, seen.rfind("false|", 0)) << seen;
    EXPECT_NE(std::string::npos, seen.find(c.caught)) << seen;
    expectUsable();

    out = outcomeOf([&] { probe.call("xguarded"); });
    EXPECT_EQ("none", out.kind) << out.text;
    ASSERT_EQ(2u, probe.printed.size());
    // The prefix shows that the script's own handler ran and received the message, also when the
    // failure began as a C++ exception.
    EXPECT_EQ(0u, probe.printed[1].rfind("false|handled ", 0)) << probe.printed[1];
    expectUsable();
}

TEST_P(LuaErrorPathTest, ACaughtErrorIsNotRaisedAgainLater) {
    // The script catches the failure, then fails on its own with the same text:
    // what leaves is the script's own error, not the one caught before.
    const ErrorCase& c = GetParam();
    run(state,
        "function probe.again()\n"
        "  local ok, e = pcall(probe.fails)\n"
        "  assert(false, e)\n"
        "end\n");
    Outcome out = outcomeOf([&] { probe.call("again"); });
    // Expected for each row, whatever its own kind: probe.fail leaves as runtime when uncaught,
    // but here the native exception was already dealt with and must not be revived because the
    // text matches.
    EXPECT_EQ("lua", out.kind) << c.name;
    expectUsable();
}

TEST_P(LuaErrorPathTest, RepeatedFailuresDoNotWearTheInterpreterDown) {
    // Leaked call records would end in "C stack overflow" after about 200.
    for (int i = 0; i < 300; ++i) {
        Outcome out = outcomeOf([&] { probe.call("fails"); });
        // Stops at the first bad iteration, so the number in the message shows when the wear set
        // in.
        ASSERT_EQ(GetParam().kind, out.kind) << "iteration " << i << ": " << out.text;
        ASSERT_EQ(0, state.getTop());
        // Adds a caught failure to each uncaught one, so both ways out are repeated 300 times on
        // the same interpreter.
        probe.call("guarded");
    }
    expectUsable();
}

TEST_P(LuaErrorPathTest, FailureInsideAChunk) {
    const ErrorCase& c = GetParam();
    // Same failure, but entered through executeBuffer instead of probe.call, so the other native
    // entry point has to preserve the exception class too.
    Outcome out = outcomeOf([&] { run(state, "probe.fails()"); });
    EXPECT_EQ(c.kind, out.kind);
    expectUsable();
}

INSTANTIATE_TEST_SUITE_P(Cases, LuaErrorPathTest, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) {
                             // Test names may not contain spaces or punctuation: "library error"
                             // becomes libraryerror.
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p) {
                                 // The cast matters because isalnum is undefined for negative char
                                 // values.
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             }
                             return name;
                         });

TEST(LuaErrorPathsTest, ErrorsInsideCoroutinesStayThere) {
    LuaState state;
    LuaProbe probe(&state);
    run(state,
        "co = coroutine.create(function() probe.fail('inside') end)\n"
        "ok, e = coroutine.resume(co)\n");
    // resume hands the failure over as false plus a message, so the chunk itself ends normally and
    // run does not throw.
    EXPECT_FALSE(state.getGlobals()->get<bool>("ok"));
    EXPECT_EQ("inside", state.getGlobals()->get<std::string>("e"));
    // The script has the error; failing again with its text is the script's
    // own failure.
    Outcome out = outcomeOf([&] {
        run(state,
            "co = coroutine.create(function() probe.fail('inside') end)\n"
            "local ok, e = coroutine.resume(co)\n"
            "assert(false, e)\n");
    });
    EXPECT_EQ("lua", out.kind);
    EXPECT_EQ(0, state.getTop());
}

TEST(LuaErrorPathsTest, NativeFrameGuardsRestoreTheStackOnTheWayOut) {
    LuaState state;
    LuaProbe probe(&state);
    struct Pusher : lua::LuaObject {
        explicit Pusher(LuaState* s) : lua::LuaObject(s) {
            registerLuaMethod("pushAndFail", this, &Pusher::pushAndFail);
            s->getGlobals()->set<lua::LuaTable>("pusher", *this);
        }
        int pushAndFail(LuaState* s) {
            lua::LuaStackGuard guard(s);
            // Leaves five extra values on the stack that the guard has to remove when the
            // exception unwinds this frame.
            for (int i = 0; i < 5; ++i) s->pushNumber(static_cast<float>(i));
            s->toBoolean(-1);  // fails: a number
            return 0;
        }
    } pusher(&state);
    // Calling select afterwards shows that the script's own stack is still in order: it must count
    // exactly its two arguments.
    run(state, "ok, e = pcall(pusher.pushAndFail)\nafter = select('#', 1, 2)");
    EXPECT_FALSE(state.getGlobals()->get<bool>("ok"));
    EXPECT_EQ(0u,
              state.getGlobals()->get<std::string>("e").rfind("Excepted type BOOLEAN at stack position -1"));
    EXPECT_EQ(2.0f, state.getGlobals()->get<float>("after"));
    // The same failure without pcall, so the stack must also be restored when the exception goes
    // all the way out.
    EXPECT_THROW(run(state, "pusher.pushAndFail()"), LuaException);
    EXPECT_EQ(0, state.getTop());
}

}  // namespace
