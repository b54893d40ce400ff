#pragma once

#include <exception>
#include <lua.hpp>
#include <string>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace io {
class InputStream;
}

namespace lua {

class LuaTable;
class LuaFunction;

// Owns one interpreter and is the door through which native code reaches it.
//
// Errors cross the native boundary in both directions without unwinding C++
// frames through the interpreter's own call records:
// - every entry from native code into a script (call, executeBuffer, ...) is
//   a protected call; a failure there becomes lua::LuaException, or the
//   exception a native function kept (below) is rethrown as it was thrown;
// - a native function called by a script runs its body through runNative,
//   which keeps any C++ exception in the state and raises an ordinary
//   interpreter error in its place, so the script's own pcall sees it too.
//
// Main thread only.
class LuaState : public lang::Object {
public:
    LuaState();
    ~LuaState() override;

    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    // The global table (owned by the state).
    LuaTable* getGlobals() const { return globals.get(); }
    // The interpreter thread the state currently works on: the main thread,
    // or a coroutine while a native function called from it runs.
    lua_State* getInterpreter() const { return L; }

    // The state that owns an interpreter (or one of its coroutines), or null.
    static LuaState* fromInterpreter(lua_State* interpreter);

    // Stack operations.
    int getTop() const { return lua_gettop(L); }
    void pop(int n) { lua_settop(L, -n - 1); }
    void pushValue(int index) { lua_pushvalue(L, index); }
    void remove(int index) { lua_remove(L, index); }
    int getType(int index) const { return lua_type(L, index); }
    bool isNil(int index) const { return lua_type(L, index) == LUA_TNIL; }
    bool isBoolean(int index) const { return lua_type(L, index) == LUA_TBOOLEAN; }
    bool isTable(int index) const { return lua_type(L, index) == LUA_TTABLE; }
    bool isFunction(int index) const { return lua_type(L, index) == LUA_TFUNCTION; }
    bool isLightUserData(int index) const { return lua_type(L, index) == LUA_TLIGHTUSERDATA; }
    bool isNumber(int index) const { return lua_isnumber(L, index) != 0; }
    bool isString(int index) const { return lua_isstring(L, index) != 0; }

    bool toBoolean(int index);
    float toNumber(int index);
    const char* toString(int index);
    void* toLightUserData(int index);
    void toTable(int index, LuaTable& table);
    void toFunction(int index, LuaFunction& function);

    void pushBoolean(bool value) { lua_pushboolean(L, value ? 1 : 0); }
    void pushNumber(float value) { lua_pushnumber(L, static_cast<lua_Number>(value)); }
    void pushString(const char* text) { lua_pushstring(L, text); }
    void pushString(const std::string& text) { lua_pushlstring(L, text.data(), text.size()); }
    void pushNil() { lua_pushnil(L); }
    void pushLightUserData(void* p) { lua_pushlightuserdata(L, p); }
    void pushCClosure(lua_CFunction fn, int n) { lua_pushcclosure(L, fn, n); }
    static void pushTable(lua_State* interpreter, const LuaTable* table);
    static void pushFunction(lua_State* interpreter, const LuaFunction* function);

    void newTable() { lua_createtable(L, 0, 0); }
    void rawGet(int index);
    // Metamethods apply; script code they run is entered through a protected
    // call like any other.
    void setTable(int index);
    void rawSet(int index);
    void rawGetI(int index, int n);
    void rawSetI(int index, int n);
    bool next(int index);
    // Calls the function below the nargs arguments on top. A failure leaves
    // as lua::LuaException (or as the exception a native function kept).
    void call(int nargs, int nresults);

    // Diagnostics.
    void checkType(int index, int type);
    static const char* getTypeName(int type);
    std::string toDisplayString(int index);
    static std::string getCallStack(lua_State* interpreter);
    // The interpreter's panic function: an error raised outside any
    // protected call ends here and leaves as an exception.
    [[noreturn]] static int panic(lua_State* interpreter);

    // Runs a chunk of script text with no arguments and no results, with the
    // environment as its globals when given. Precompiled chunks are refused.
    void executeBuffer(const char* data, int size, const std::string& name, const LuaTable* environment);
    void executeStream(io::InputStream* stream, const std::string& name, const LuaTable* environment);
    void finishChunk(int status, const LuaTable* environment);

    // Runs the body of a native function that a script called on the
    // interpreter thread it was called on. A C++ exception from the body is
    // kept and turned into an interpreter error carrying its message; the
    // boundary that entered the interpreter rethrows it.
    template <class Fn>
    int runNative(lua_State* interpreter, Fn&& body);

    // True while the exception being handled is the interpreter's own error
    // (its C++ build raises errors as exceptions).
    static bool isInterpreterError();

private:
    friend class LuaTable;
    friend class LuaFunction;

    // Scripts' replacements for the base library's error, pcall, xpcall,
    // load and loadstring, and a coroutine.resume that forgets what it caught.
    static int scriptError(lua_State* interpreter);
    static int scriptPcall(lua_State* interpreter);
    static int scriptXpcall(lua_State* interpreter);
    static int scriptResume(lua_State* interpreter);
    static int scriptLoad(lua_State* interpreter);
    static int scriptLoadString(lua_State* interpreter);

    // Keeps exception as the cause of the error value at index.
    void keepException(lua_State* interpreter, std::exception_ptr exception, int index);
    // Keeps the exception being handled and pushes its message.
    void keepCurrentException(lua_State* interpreter);
    void clearKept();
    // The error value of a failed protected call is on top: pops it and throws.
    [[noreturn]] void throwError(lua_State* interpreter);
    // A text for an error value of any type.
    static std::string errorText(lua_State* interpreter, int index);
    void protectedCall(lua_State* interpreter, int nargs, int nresults);

    lua_State* L = nullptr;
    lang::Ptr<LuaTable> globals;
    // The exception a native function kept, and a reference to the error
    // value raised for it; together they tell the boundary what to rethrow.
    std::exception_ptr kept;
    int keptValue = LUA_NOREF;
};

template <class Fn>
int LuaState::runNative(lua_State* interpreter, Fn&& body) {
    lua_State* outer = L;
    L = interpreter;
    try {
        int results = body();
        L = outer;
        return results;
    } catch (...) {
        L = outer;
        if (isInterpreterError()) throw;
        keepCurrentException(interpreter);
    }
    return lua_error(interpreter);
}

}  // namespace lua
