/*
 * Runs script code for native callers: it opens the libraries, replaces the base functions that
 * load text or handle errors, converts stack values under strict type checks, and compiles chunks.
 * A failed call() goes through protectedCall to throwError, which turns it into a C++ exception.
 * Native exceptions cross the interpreter as a pair, kept and keptValue: the exception and the
 * error value standing for it. throwError rethrows the kept one if the arriving value equals it,
 * and the replaced pcall, xpcall, load and resume drop it once the script has received the error.
 */
#include "engine/lua/LuaState.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cxxabi.h>
#include <typeinfo>

#include "engine/io/InputStream.h"
#include "engine/lang/Format.h"
#include "engine/lua/LuaDispatchContext.h"
#include "engine/lua/LuaException.h"
#include "engine/lua/LuaFunction.h"
#include "engine/lua/LuaOsLibrary.h"
#include "engine/lua/LuaStackGuard.h"
#include "engine/lua/LuaTable.h"

namespace lua {

namespace {

// Registry key of the owning state for coroutines, whose interpreter pointer
// differs from the main thread's.
char stateKey;

const char* const NO_CALL_STACK = " (call stack not available)";
const char* const BINARY_REFUSED = "attempt to load a binary chunk";
const int STREAM_BUFFER_SIZE = 2048;

// One byte decides: precompiled chunks start with the escape character of LUA_SIGNATURE, which
// cannot begin valid source text. Empty input counts as text, and data is not read then.
bool isBinaryChunk(const char* data, size_t size) {
    return size > 0 && data[0] == LUA_SIGNATURE[0];
}

// Runs an opener in protected mode, with the library name as its argument. Success leaves the
// stack as it was; failure leaves the error value on top for the caller to read.
int openLibrary(lua_State* L, lua_CFunction opener, const char* name) {
    lua_pushcfunction(L, opener);
    lua_pushstring(L, name);
    return lua_pcall(L, 1, 0, 0);
}

// lua_settable as a function, so that metamethods it runs are protected.
int setTableBody(lua_State* L) {
    // The caller passes table, key and value as arguments 1 to 3; the store pops the last two.
    lua_settable(L, 1);
    return 0;
}

// Reads a stream for lua_load through a fixed buffer. The interpreter's
// loader is a protected call, so nothing may be thrown through it: a failure
// of the stream, or a chunk that turns out to be precompiled, ends the text
// and is reported after the load.
struct StreamReader {
    io::InputStream* stream;
    // Bytes still to read; a negative value means read until the stream ends.
    int left;
    // The signature can only stand at the start, so just the first block that arrives is tested.
    bool first = true;
    bool binary = false;
    std::exception_ptr failure;
    char buffer[STREAM_BUFFER_SIZE];

    static const char* read(lua_State*, void* data, size_t* size) {
        StreamReader* self = static_cast<StreamReader*>(data);
        *size = 0;
        // Once reading has ended for either reason it stays ended, even if the loader asks again.
        if (self->binary || self->failure) return nullptr;
        try {
            int want = STREAM_BUFFER_SIZE;
            if (self->left >= 0) {
                if (self->left == 0) return nullptr;
                if (self->left < want) want = self->left;
            }
            int n = self->stream->read(self->buffer, want);
            if (n <= 0) return nullptr;
            // Counts what arrived, not what was asked for, so short reads are fine. With 3000
            // bytes left and full reads, the requests are 2048, then 952, then none.
            if (self->left >= 0) self->left -= n;
            if (self->first) {
                self->first = false;
                if (isBinaryChunk(self->buffer, static_cast<size_t>(n))) {
                    self->binary = true;
                    return nullptr;
                }
            }
            *size = static_cast<size_t>(n);
            // The block stays valid until the next call overwrites it, which is as long as
            // lua_load needs it.
            return self->buffer;
        } catch (...) {
            self->failure = std::current_exception();
            return nullptr;
        }
    }
};

// Hands the whole buffer over in one piece: the first call returns it and zeroes size, so the
// second reports the end.
struct BufferReader {
    const char* data;
    size_t size;

    static const char* read(lua_State*, void* data, size_t* size) {
        BufferReader* self = static_cast<BufferReader*>(data);
        *size = self->size;
        self->size = 0;
        return *size ? self->data : nullptr;
    }
};

}  // namespace

// L is declared before top in the class, so it is already set when top's initialiser reads it.
LuaStackGuard::LuaStackGuard(LuaState* state) : L(state->getInterpreter()), top(lua_gettop(L)) {}

LuaState::LuaState() {
    L = newInterpreter(this);
    if (L == nullptr) throw LuaException(lang::Format("Failed to initialized Lua interpreter"));
    // An error outside any protected call would otherwise end the process; panic throws instead of
    // returning.
    lua_atpanic(L, &LuaState::panic);

    // The first failure skips the remaining libraries, so its error value is still on top when the
    // text is read below.
    int status = openLibrary(L, luaopen_base, "");
    if (status == 0) status = openLibrary(L, luaopen_table, LUA_TABLIBNAME);
    if (status == 0) status = openLibrary(L, luaopen_string, LUA_STRLIBNAME);
    if (status == 0) status = openLibrary(L, luaopen_math, LUA_MATHLIBNAME);
    if (status == 0) status = openLibrary(L, openOsLibrary, LUA_OSLIBNAME);
    if (status != 0) {
        // Copied into a std::string first, because lua_close frees the interpreter's own string.
        std::string text = errorText(L, -1);
        lua_close(L);
        throw LuaException(lang::Format("Failed to initialized Lua interpreter: {0}", text));
    }

    // Scripts reach no file through the base library, and every chunk they
    // load is text.
    static const luaL_Reg replaced[] = {
        {"error", &LuaState::scriptError},           {"pcall", &LuaState::scriptPcall},
        {"xpcall", &LuaState::scriptXpcall},         {"load", &LuaState::scriptLoad},
        {"loadstring", &LuaState::scriptLoadString}, {nullptr, nullptr}};
    for (const luaL_Reg* r = replaced; r->name; ++r) {
        lua_pushstring(L, r->name);
        lua_pushcfunction(L, r->func);
        lua_rawset(L, LUA_GLOBALSINDEX);
    }
    // The base library's own resume becomes the upvalue of scriptResume, which calls it and then
    // tidies up. Raw access keeps metamethods out of the exchange.
    lua_getglobal(L, LUA_COLIBNAME);
    lua_pushstring(L, "resume");
    lua_pushstring(L, "resume");
    lua_rawget(L, -3);
    lua_pushcclosure(L, &LuaState::scriptResume, 1);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    for (const char* name : {"dofile", "loadfile"}) {
        lua_pushstring(L, name);
        lua_pushnil(L);
        lua_rawset(L, LUA_GLOBALSINDEX);
    }

    // Records the state under the main thread's pointer as well as under stateKey, so that
    // fromInterpreter has an answer when the allocator does not give one.
    lua_pushlightuserdata(L, L);
    lua_pushlightuserdata(L, this);
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, &stateKey);
    lua_pushlightuserdata(L, this);
    lua_rawset(L, LUA_REGISTRYINDEX);

    try {
        globals = new LuaTable(this, LUA_GLOBALSINDEX);
    } catch (...) {
        // A constructor that throws gets no destructor call, so the interpreter has to be closed
        // here.
        lua_close(L);
        throw;
    }
    lua_settop(L, 0);
}

LuaState::~LuaState() {
    // Goes before lua_close, since releasing the kept value still uses the registry.
    clearKept();
    globals.reset();
    lua_close(L);
}

LuaState* LuaState::fromInterpreter(lua_State* interpreter) {
    // The quick way works while detail::allocate is installed. With another allocator in place the
    // registry is asked, first under this thread's pointer and then under stateKey, which also
    // serves coroutines. If neither entry exists the result is null.
    if (LuaState* state = dispatchStateOf(interpreter)) return state;
    lua_pushlightuserdata(interpreter, interpreter);
    lua_rawget(interpreter, LUA_REGISTRYINDEX);
    if (lua_type(interpreter, -1) != LUA_TLIGHTUSERDATA) {
        lua_pop(interpreter, 1);
        lua_pushlightuserdata(interpreter, &stateKey);
        lua_rawget(interpreter, LUA_REGISTRYINDEX);
    }
    LuaState* state = static_cast<LuaState*>(lua_touserdata(interpreter, -1));
    lua_pop(interpreter, 1);
    return state;
}

bool LuaState::toBoolean(int index) {
    checkType(index, LUA_TBOOLEAN);
    return lua_toboolean(L, index) != 0;
}

float LuaState::toNumber(int index) {
    // The check looks at the actual type, so the string "12" throws although the interpreter could
    // convert it. The result is a float: 16777217 comes back as 16777216.
    checkType(index, LUA_TNUMBER);
    return static_cast<float>(lua_tonumber(L, index));
}

const char* LuaState::toString(int index) {
    // Numbers are refused, so lua_tolstring cannot turn a stack slot into a string in place, which
    // would upset a running next() loop over keys. The pointer lasts as long as the interpreter
    // keeps the string alive.
    checkType(index, LUA_TSTRING);
    return lua_tolstring(L, index, nullptr);
}

void* LuaState::toLightUserData(int index) {
    checkType(index, LUA_TLIGHTUSERDATA);
    return lua_touserdata(L, index);
}

void LuaState::toTable(int index, LuaTable& table) {
    checkType(index, LUA_TTABLE);
    // luaL_ref pops the copy and the original stays where it was. The handle then owns the new
    // reference.
    lua_pushvalue(L, index);
    int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    table.adopt(this, ref);
}

void LuaState::toFunction(int index, LuaFunction& function) {
    checkType(index, LUA_TFUNCTION);
    lua_pushvalue(L, index);
    int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    function.adopt(this, ref);
}

void LuaState::pushTable(lua_State* interpreter, const LuaTable* table) {
    // An empty handle gives nil, so exactly one value is pushed in either case and callers can
    // count on the height.
    if (table == nullptr || table->ref < 0) {
        lua_pushnil(interpreter);
    } else {
        lua_rawgeti(interpreter, LUA_REGISTRYINDEX, table->ref);
    }
}

void LuaState::pushFunction(lua_State* interpreter, const LuaFunction* function) {
    if (function == nullptr || function->ref < 0) {
        lua_pushnil(interpreter);
    } else {
        lua_rawgeti(interpreter, LUA_REGISTRYINDEX, function->ref);
    }
}

void LuaState::rawGet(int index) {
    // The index is counted with the key already on top; the key is then replaced by the value
    // found.
    checkType(index, LUA_TTABLE);
    lua_rawget(L, index);
}

void LuaState::setTable(int index) {
    // The key and the value are taken off the stack whether the store
    // succeeds or throws, so a caller's stack keeps one height either way.
    int top = lua_gettop(L);
    try {
        checkType(index, LUA_TTABLE);
        // Pushing the function shifts relative indices, so the table's position is fixed first:
        // with top 5, index -3 becomes 5 - 3 + 1 = 3. Pseudo-indices do not move and are kept.
        int table = index > 0 || index <= LUA_REGISTRYINDEX ? index : top + index + 1;
        lua_pushcfunction(L, setTableBody);
        lua_pushvalue(L, table);
        // Below the pushed function, the key is still at top - 1 and the value at top.
        lua_pushvalue(L, top - 1);
        lua_pushvalue(L, top);
        protectedCall(L, 3, 0);
    } catch (...) {
        // A caller that put fewer than two values on the stack must not produce a negative height
        // here.
        lua_settop(L, top >= 2 ? top - 2 : 0);
        throw;
    }
    lua_settop(L, top - 2);
}

void LuaState::rawSet(int index) {
    checkType(index, LUA_TTABLE);
    lua_rawset(L, index);
}

void LuaState::rawGetI(int index, int n) {
    checkType(index, LUA_TTABLE);
    lua_rawgeti(L, index, n);
}

void LuaState::rawSetI(int index, int n) {
    checkType(index, LUA_TTABLE);
    lua_rawseti(L, index, n);
}

bool LuaState::next(int index) {
    // The key on top is replaced by the next key and its value, or just removed at the end of the
    // table. A traversal starts with nil as the key.
    checkType(index, LUA_TTABLE);
    return lua_next(L, index) != 0;
}

void LuaState::call(int nargs, int nresults) {
    protectedCall(L, nargs, nresults);
}

void LuaState::protectedCall(lua_State* interpreter, int nargs, int nresults) {
    // On failure lua_pcall has replaced the function and its arguments with one error value, which
    // throwError takes off before it throws.
    if (lua_pcall(interpreter, nargs, nresults, 0) != 0) throwError(interpreter);
    // Whatever a native function kept has been dealt with by the script.
    if (kept) clearKept();
}

void LuaState::checkType(int index, int type) {
    // A position above the top of the stack yields LUA_TNONE, shown as INVALID in the message.
    int found = lua_type(L, index);
    if (found == type) return;
    throw LuaException(lang::Format("Excepted type {0} at stack position {1} but found {2}{3}",
                                    getTypeName(type), index, getTypeName(found), getCallStack(L)));
}

const char* LuaState::getTypeName(int type) {
    switch (type) {
        case LUA_TNIL:
            return "NIL";
        case LUA_TBOOLEAN:
            return "BOOLEAN";
        case LUA_TLIGHTUSERDATA:
            return "LIGHTUSERDATA";
        case LUA_TNUMBER:
            return "NUMBER";
        case LUA_TSTRING:
            return "STRING";
        case LUA_TTABLE:
            return "TABLE";
        case LUA_TFUNCTION:
            return "FUNCTION";
        case LUA_TUSERDATA:
            return "USERDATA";
        case LUA_TTHREAD:
            return "THREAD";
        default:
            return "INVALID";
    }
}

std::string LuaState::toDisplayString(int index) {
    switch (lua_type(L, index)) {
        case LUA_TNIL:
            return "nil";
        case LUA_TBOOLEAN:
            return lua_toboolean(L, index) ? "true" : "false";
        case LUA_TNUMBER: {
            char text[64];
            // Numbers are shown with float precision and six decimals: 0.5 gives "0.500000" and
            // 16777217 gives "16777216.000000".
            std::snprintf(text, sizeof text, "%f",
                          static_cast<double>(static_cast<float>(lua_tonumber(L, index))));
            return text;
        }
        case LUA_TSTRING: {
            size_t length = 0;
            const char* s = lua_tolstring(L, index, &length);
            return std::string(s, length);
        }
        default:
            break;
    }
    LuaStackGuard guard(L);
    // Made absolute because the metafield pushed next would shift a relative index.
    int value = index > 0 || index <= LUA_REGISTRYINDEX ? index : lua_gettop(L) + index + 1;
    if (luaL_getmetafield(L, value, "__tostring")) {
        lua_pushvalue(L, value);
        call(1, 1);
        // A __tostring that returns anything but a string, a number included, makes this throw.
        // The text is copied out before the guard drops the result.
        checkType(-1, LUA_TSTRING);
        size_t length = 0;
        const char* s = lua_tolstring(L, -1, &length);
        return std::string(s, length);
    }
    // The whole address: a 32-bit hexadecimal placeholder would cut it.
    char text[64];
    std::snprintf(text, sizeof text, "%s: 0x%llx", getTypeName(lua_type(L, value)),
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(lua_topointer(L, value))));
    return text;
}

std::string LuaState::getCallStack(lua_State* interpreter) {
    std::string text;
    // Level 0 is the function running now, so the listing starts with its caller.
    for (int level = 1;; ++level) {
        lua_Debug ar;
        std::memset(&ar, 0, sizeof ar);
        if (lua_getstack(interpreter, level, &ar) == 0 || lua_getinfo(interpreter, "Snl", &ar) == 0) break;
        if (text.empty()) text = "\nCall stack:\n";
        char line[512];
        // A C function has source "=[C]" and no line, so it prints as "=[C](-1)". Longer lines are
        // cut to the buffer.
        std::snprintf(line, sizeof line, "%s(%i)\n", ar.source ? ar.source : "?", ar.currentline);
        text += line;
    }
    if (text.empty()) return NO_CALL_STACK;
    return text + "(end)\n";
}

int LuaState::panic(lua_State* interpreter) {
    LuaState* state = fromInterpreter(interpreter);
    // throwError does not return, so the lines below serve an interpreter for which no state is
    // found.
    if (state) state->throwError(interpreter);
    std::string text = errorText(interpreter, -1);
    throw LuaException(lang::Format("{0}{1}", text, getCallStack(interpreter)));
}

std::string LuaState::errorText(lua_State* interpreter, int index) {
    size_t length = 0;
    int type = lua_type(interpreter, index);
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        // A copy, so that a number on the stack is not turned into a string.
        lua_pushvalue(interpreter, index);
        const char* s = lua_tolstring(interpreter, -1, &length);
        std::string text(s, length);
        lua_pop(interpreter, 1);
        return text;
    }
    return std::string("(error object is a ") + getTypeName(type) + " value)";
}

// Remembers an exception together with the error value at index, leaving the stack as it was. A
// pair from an earlier error is dropped first, so at most one is held, and kept is set last, when
// its value is already in the registry.
void LuaState::keepException(lua_State* interpreter, std::exception_ptr exception, int index) {
    clearKept();
    lua_pushvalue(interpreter, index);
    keptValue = luaL_ref(interpreter, LUA_REGISTRYINDEX);
    kept = std::move(exception);
}

// Has to run inside a catch block, because it rethrows the current exception to read its text. The
// message stays on top of the stack as the error value to raise, and is also the value kept for
// the comparison in throwError.
void LuaState::keepCurrentException(lua_State* interpreter) {
    std::string text;
    try {
        throw;
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
        text = "Unknown exception";
    }
    lua_pushlstring(interpreter, text.data(), text.size());
    keepException(interpreter, std::current_exception(), -1);
}

void LuaState::clearKept() {
    kept = nullptr;
    if (keptValue != LUA_NOREF) {
        // The registry is shared by all coroutines, so releasing through L also works for a value
        // kept from one of them.
        luaL_unref(L, LUA_REGISTRYINDEX, keptValue);
        keptValue = LUA_NOREF;
    }
}

// Turns the error value on top of the stack into a C++ exception and does not return. The value is
// popped on both paths.
void LuaState::throwError(lua_State* interpreter) {
    std::exception_ptr cause;
    if (kept) {
        lua_rawgeti(interpreter, LUA_REGISTRYINDEX, keptValue);
        // Equal values mean the kept exception caused this error, so the caller gets it back with
        // its original type. With a different value the kept one belongs to some other error and
        // is dropped.
        if (lua_rawequal(interpreter, -1, -2)) cause = kept;
        lua_pop(interpreter, 1);
        clearKept();
    }
    if (cause) {
        lua_pop(interpreter, 1);
        std::rethrow_exception(cause);
    }
    std::string text = errorText(interpreter, -1);
    lua_pop(interpreter, 1);
    // The failed call's frames are already unwound, so no stack can be listed; scriptError records
    // one earlier for errors that scripts raise.
    throw LuaException(lang::Format("{0}{1}", text, NO_CALL_STACK));
}

bool LuaState::isInterpreterError() {
    // Gives an answer only while an exception is being handled; otherwise the type is null and the
    // result false. In the mangled name, P means pointer and 11 is the length of "lua_longjmp".
    const std::type_info* type = abi::__cxa_current_exception_type();
    // The interpreter throws a pointer to its own jump record.
    return type != nullptr && std::strcmp(type->name(), "P11lua_longjmp") == 0;
}

int LuaState::scriptError(lua_State* interpreter) {
    LuaState* state = fromInterpreter(interpreter);
    // The message is the first argument; a level, if given, only changes
    // where the interpreter's own error would point, so it is not used.
    lua_settop(interpreter, 1);
    if (state != nullptr) {
        // Keeps the exception the boundary will throw: the message with the
        // script's call stack, taken while its frames are still there.
        state->runNative(interpreter, [&]() -> int {
            std::string text = errorText(interpreter, 1);
            LuaException error(lang::Format("{0}{1}", text, getCallStack(interpreter)));
            state->keepException(interpreter, std::make_exception_ptr(error), 1);
            return 0;
        });
    }
    // Raises the script's own value, not the text built above, so a pcall in the script gets back
    // the very table or string it passed. error() without an argument raises nil, which also
    // matches its kept value.
    return lua_error(interpreter);
}

int LuaState::scriptPcall(lua_State* interpreter) {
    luaL_checkany(interpreter, 1);
    // The function sits at 1 with its arguments above it: pcall(f, 1, 2) has height 3 and passes 2
    // arguments.
    int status = lua_pcall(interpreter, lua_gettop(interpreter) - 1, LUA_MULTRET, 0);
    if (status != 0) {
        // The script has the error now; what a native function kept for it
        // is no longer wanted.
        LuaState* state = fromInterpreter(interpreter);
        if (state) state->clearKept();
    }
    lua_pushboolean(interpreter, status == 0);
    // Moves the flag below the results, so the script receives true and the results, or false and
    // the error.
    lua_insert(interpreter, 1);
    return lua_gettop(interpreter);
}

int LuaState::scriptXpcall(lua_State* interpreter) {
    luaL_checkany(interpreter, 2);
    // Arguments beyond the function and its handler are dropped. The insert then puts the handler
    // at 1, below the function, where lua_pcall is told to find it.
    lua_settop(interpreter, 2);
    lua_insert(interpreter, 1);
    int status = lua_pcall(interpreter, 0, LUA_MULTRET, 1);
    if (status != 0) {
        LuaState* state = fromInterpreter(interpreter);
        if (state) state->clearKept();
    }
    lua_pushboolean(interpreter, status == 0);
    // The flag takes the handler's slot, so the handler is not returned among the results.
    lua_replace(interpreter, 1);
    return lua_gettop(interpreter);
}

int LuaState::scriptResume(lua_State* interpreter) {
    // The upvalue is the original resume. It goes below the arguments, so the call passes all of
    // them on.
    lua_pushvalue(interpreter, lua_upvalueindex(1));
    lua_insert(interpreter, 1);
    lua_call(interpreter, lua_gettop(interpreter) - 1, LUA_MULTRET);
    // A failed coroutine is reported as a false first result and not as a raised error, so the
    // kept exception is dropped here as in scriptPcall.
    if (!lua_toboolean(interpreter, 1)) {
        LuaState* state = fromInterpreter(interpreter);
        if (state) state->clearKept();
    }
    return lua_gettop(interpreter);
}

int LuaState::scriptLoad(lua_State* interpreter) {
    const char* name = luaL_optstring(interpreter, 2, "=(load)");
    luaL_checktype(interpreter, 1, LUA_TFUNCTION);
    // Fixes the reader at 1 and the name at 2. The buffer may keep pieces on the stack above them,
    // so the loop uses the reader's absolute index.
    lua_settop(interpreter, 2);
    luaL_Buffer text;
    luaL_buffinit(interpreter, &text);
    for (;;) {
        lua_pushvalue(interpreter, 1);
        if (lua_pcall(interpreter, 0, 1, 0) != 0) {
            LuaState* state = fromInterpreter(interpreter);
            if (state) state->clearKept();
            lua_pushnil(interpreter);
            lua_insert(interpreter, -2);
            return 2;
        }
        if (lua_isnil(interpreter, -1)) {
            lua_pop(interpreter, 1);
            break;
        }
        if (!lua_isstring(interpreter, -1)) {
            lua_pushnil(interpreter);
            lua_pushstring(interpreter, "reader function must return a string");
            return 2;
        }
        // As with nil, an empty piece ends the text. Numbers pass the string test above and are
        // added as their text.
        if (lua_objlen(interpreter, -1) == 0) {
            lua_pop(interpreter, 1);
            break;
        }
        luaL_addvalue(&text);
    }
    luaL_pushresult(&text);
    size_t length = 0;
    const char* chunk = lua_tolstring(interpreter, -1, &length);
    // Tested on the joined text, so the size of the pieces the reader returns makes no difference.
    if (isBinaryChunk(chunk, length)) {
        lua_pushnil(interpreter);
        lua_pushstring(interpreter, BINARY_REFUSED);
        return 2;
    }
    if (luaL_loadbuffer(interpreter, chunk, length, name) != 0) {
        lua_pushnil(interpreter);
        // Puts nil below the message, giving the script the usual pair of nil and message.
        lua_insert(interpreter, -2);
        return 2;
    }
    return 1;
}

int LuaState::scriptLoadString(lua_State* interpreter) {
    size_t length = 0;
    const char* chunk = luaL_checklstring(interpreter, 1, &length);
    // Without a name the text itself names the chunk, as in the standard function.
    const char* name = luaL_optstring(interpreter, 2, chunk);
    if (isBinaryChunk(chunk, length)) {
        lua_pushnil(interpreter);
        lua_pushstring(interpreter, BINARY_REFUSED);
        return 2;
    }
    if (luaL_loadbuffer(interpreter, chunk, length, name) != 0) {
        lua_pushnil(interpreter);
        lua_insert(interpreter, -2);
        return 2;
    }
    return 1;
}

void LuaState::executeBuffer(const char* data, int size, const std::string& name,
                             const LuaTable* environment) {
    LuaStackGuard guard(L);
    // A zero or negative size is treated as an empty chunk, which compiles and does nothing when
    // run.
    size_t length = size > 0 ? static_cast<size_t>(size) : 0;
    if (isBinaryChunk(data, length)) {
        throw LuaException(lang::Format("Error while compiling Lua: {0}", name + ": " + BINARY_REFUSED));
    }
    BufferReader reader{data, length};
    int status = lua_load(L, &BufferReader::read, &reader, name.c_str());
    finishChunk(status, environment);
}

void LuaState::executeStream(io::InputStream* stream, const std::string& name, const LuaTable* environment) {
    LuaStackGuard guard(L);
    StreamReader reader;
    reader.stream = stream;
    // A stream that cannot tell its size is read to its end.
    reader.left = stream->available();
    int status = lua_load(L, &StreamReader::read, &reader, name.c_str());
    // Looked at before the load status: the loader saw only a text that ended early, which may
    // have compiled or failed with a misleading syntax error. The stream's own exception goes to
    // the caller unchanged.
    if (reader.failure) std::rethrow_exception(reader.failure);
    if (reader.binary) {
        throw LuaException(lang::Format("Error while compiling Lua: {0}", name + ": " + BINARY_REFUSED));
    }
    finishChunk(status, environment);
}

// Expects the result of lua_load on top of the stack: the compiled function if status is 0, the
// error message otherwise. The callers' guards restore the height however this ends.
void LuaState::finishChunk(int status, const LuaTable* environment) {
    if (status != 0) {
        checkType(-1, LUA_TSTRING);
        size_t length = 0;
        const char* s = lua_tolstring(L, -1, &length);
        throw LuaException(lang::Format("Error while compiling Lua: {0}", std::string(s, length)));
    }
    if (environment != nullptr) {
        pushTable(L, environment);
        checkType(-2, LUA_TFUNCTION);
        // A handle that holds no table pushes nil, so the chunk is refused here instead of running
        // with the global table.
        checkType(-1, LUA_TTABLE);
        // Pops the table and makes it the chunk's environment, so global names in the chunk are
        // read and written there.
        lua_setfenv(L, -2);
    }
    call(0, 0);
}

}  // namespace lua
