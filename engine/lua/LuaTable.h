#pragma once

#include <lua.hpp>
#include <string>
#include <type_traits>

#include "engine/lang/Format.h"
#include "engine/lang/Object.h"
#include "engine/lua/LuaDataLimits.h"
#include "engine/lua/LuaException.h"
#include "engine/lua/LuaFunction.h"
#include "engine/lua/LuaStackGuard.h"
#include "engine/lua/LuaState.h"

namespace io {
class InputStream;
class OutputStream;
}  // namespace io

namespace lua {

class LuaTableVisitor;

// A value of this tag given to LuaTable::set stores nil, removing the key.
struct nil_t {};
inline constexpr nil_t nil{};

// Keeps a script table alive through a registry reference, with typed access
// to its entries. Every operation but copying, assigning, swapping and
// destroying needs the handle to be bound to a state; the state must outlive
// the handle. Main thread only.
class LuaTable : public lang::Object {
public:
    // An empty handle: no state, no table.
    LuaTable() = default;
    // A new empty table; an empty handle when state is null.
    explicit LuaTable(LuaState* state);
    // The table at index (required to be a table).
    LuaTable(LuaState* state, int index);
    LuaTable(const LuaTable& other);
    LuaTable(LuaTable&& other) noexcept;
    LuaTable& operator=(const LuaTable& other);
    LuaTable& operator=(LuaTable&& other) noexcept;
    ~LuaTable() override;

    void swap(LuaTable& other) noexcept;
    // Pushes the table; nil when the handle holds none.
    void push() const;

    LuaState* getState() const { return state; }
    int getRef() const { return ref; }

    int countEntries() const;
    // Runs the stream's text as a data chunk with this table as its
    // environment; the chunk's assignments land in the table. Precompiled
    // chunks are refused, and the chunk is held to limits (the defaults of
    // LuaDataLimits unless given): running past either bound throws
    // lua::LuaException naming the chunk and the bound.
    void loadScript(io::InputStream* stream);
    void loadScript(io::InputStream* stream, const LuaDataLimits& limits);
    // Walks the entries (nested tables included) into the visitor: sequence
    // positions through the index forms, every other key as text through
    // the key forms (lua::LuaTableVisitor). The keys "_G" and "this" are
    // left out; a key that is neither a string nor a number, a table that
    // contains itself through other keys, or nesting deeper than MAX_DEPTH
    // is refused with lua::LuaException.
    void visit(LuaTableVisitor& visitor) const;
    // Writes the table as Lua source that reads back to the same values
    // (numbers with 17 significant digits, every byte of strings kept).
    // Callers pass indent 0 and nested false. A script object's own links
    // ("_G" to the global table, "this" to itself) are left out; other
    // entries under those keys are written like any. Cycles and nesting
    // deeper than MAX_WRITE_DEPTH are refused with lua::LuaException.
    void writeLua(io::OutputStream* out, int indent, bool nested) const;
    void writeLuaValue(io::OutputStream* out, int index, int indent) const;
    static void writeLuaString(io::OutputStream* out, const char* text, size_t length);

    // Levels of nested tables below the visited one.
    static constexpr int MAX_DEPTH = 512;
    // Levels of nested tables below the written one: the interpreter reads
    // back no more than about 198 nested constructors, and a saved table
    // must load again.
    static constexpr int MAX_WRITE_DEPTH = 190;

    // Stores value under key (raw: metatables are bypassed). V is one of
    // bool, float, double (kept exactly), const char*, std::string, LuaTable,
    // const LuaTable*, nil_t;
    // K a string literal, const char* or std::string.
    template <class V, class K>
    void set(const K& key, const V& value) {
        LuaState* s = requireState();
        lua_State* L = s->getInterpreter();
        LuaStackGuard guard(L);
        LuaState::pushTable(L, this);
        pushKey(L, key);
        pushEntry(L, value);
        s->rawSet(-3);
    }

    // The value under key (raw). V is LuaTable or LuaFunction (another type,
    // a missing key included, throws), or bool, float or std::string (a value
    // of another type gives false, 0 or the empty string). K is a string
    // literal, const char*, std::string or int.
    template <class V, class K>
    V get(const K& key) const {
        LuaState* s = requireState();
        lua_State* L = s->getInterpreter();
        LuaStackGuard guard(L);
        LuaState::pushTable(L, this);
        if constexpr (std::is_integral_v<K>) {
            s->rawGetI(-1, static_cast<int>(key));
        } else {
            pushKey(L, key);
            s->rawGet(-2);
        }
        lua_remove(L, -2);
        if constexpr (std::is_same_v<V, LuaTable>) {
            if (lua_type(L, -1) != LUA_TTABLE) throwWrongType("table", s, key);
            return LuaTable(s, -1);
        } else if constexpr (std::is_same_v<V, LuaFunction>) {
            if (lua_type(L, -1) != LUA_TFUNCTION) throwWrongType("function", s, key);
            return LuaFunction(s, -1);
        } else if constexpr (std::is_same_v<V, bool>) {
            return toBool(L);
        } else if constexpr (std::is_same_v<V, float>) {
            return toFloat(L, -1);
        } else {
            static_assert(std::is_same_v<V, std::string>, "unsupported Lua table value type");
            return toStdString(L, -1);
        }
    }

    // Conversions of the getters: the value on top as a boolean (nil and
    // false give false), and the value at index as a float (0 unless a number
    // or numeric string) or a string (empty unless a string or a number).
    static bool toBool(lua_State* L) { return lua_toboolean(L, -1) != 0; }
    static float toFloat(lua_State* L, int index) { return static_cast<float>(lua_tonumber(L, index)); }
    static std::string toStdString(lua_State* L, int index);

protected:
    LuaState* requireState() const;

private:
    friend class LuaState;
    void adopt(LuaState* newState, int newRef);

    static void pushKey(lua_State* L, const char* key) { lua_pushstring(L, key); }
    static void pushKey(lua_State* L, const std::string& key) { lua_pushlstring(L, key.data(), key.size()); }

    static void pushEntry(lua_State* L, bool value) { lua_pushboolean(L, value ? 1 : 0); }
    static void pushEntry(lua_State* L, float value) { lua_pushnumber(L, static_cast<lua_Number>(value)); }
    static void pushEntry(lua_State* L, double value) { lua_pushnumber(L, static_cast<lua_Number>(value)); }
    static void pushEntry(lua_State* L, const char* value) { lua_pushstring(L, value); }
    static void pushEntry(lua_State* L, const std::string& value) {
        lua_pushlstring(L, value.data(), value.size());
    }
    static void pushEntry(lua_State* L, const LuaTable& value) { LuaState::pushTable(L, &value); }
    static void pushEntry(lua_State* L, const LuaTable* value) { LuaState::pushTable(L, value); }
    static void pushEntry(lua_State* L, nil_t) { lua_pushnil(L); }

    template <class K>
    [[noreturn]] static void throwWrongType(const char* what, LuaState* s, const K& key) {
        std::string found = LuaState::getTypeName(lua_type(s->getInterpreter(), -1));
        std::string shown;
        {
            LuaStackGuard guard(s->getInterpreter());
            if constexpr (std::is_integral_v<K>) {
                lua_pushnumber(s->getInterpreter(), static_cast<lua_Number>(key));
            } else {
                pushKey(s->getInterpreter(), key);
            }
            shown = s->toDisplayString(-1);
        }
        throw LuaException(lang::Format(
            std::string("Tried to get a Lua ") + what + " from index '{0}', but type was {1}", shown, found));
    }

    LuaState* state = nullptr;
    int ref = -1;
};

}  // namespace lua
