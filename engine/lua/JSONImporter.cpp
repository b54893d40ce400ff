/*
 * Turns a stream of JSON events into entries of Lua tables. The stack holds one State for each
 * container still open, and store writes to the table on top. Opening a container first stores its
 * new table in the parent and then pushes it, so later events fill a table that is already
 * attached.
 */
#include "engine/lua/JSONImporter.h"

#include "engine/lua/LuaTable.h"

namespace lua {

namespace {

// store picks one of these overloads by the type of its value and relies on it to push exactly one
// value.
void pushValue(lua_State* L, const char* value) {
    lua_pushstring(L, value);
}
void pushValue(lua_State* L, double value) {
    lua_pushnumber(L, static_cast<lua_Number>(value));
}
void pushValue(lua_State* L, bool value) {
    lua_pushboolean(L, value ? 1 : 0);
}
void pushValue(lua_State* L, nil_t) {
    lua_pushnil(L);
}
void pushValue(lua_State* L, const LuaTable& value) {
    LuaState::pushTable(L, &value);
}

}  // namespace

JSONImporter::JSONImporter(LuaTable* root) : root(root) {
    // The root starts in object mode; store switches it to array mode when the first item without
    // a key arrives.
    stack.push_back(new State{root, -1});
}

JSONImporter::~JSONImporter() {
    // Balanced events leave only the root's state; after an exception the
    // inner states and their handles go too.
    while (!stack.empty()) {
        State* s = stack.back();
        stack.pop_back();
        if (s->table != root) delete s->table;
        delete s;
    }
}

template <typename V>
void JSONImporter::store(const char* key, const V& value) {
    State* top = stack.back();
    // A top-level array reports its elements without keys: number them.
    if (!key && top->index < 0) top->index = 1;
    LuaTable* table = top->table;
    lua_State* L = table->getState()->getInterpreter();
    LuaStackGuard guard(L);
    LuaState::pushTable(L, table);
    if (top->index < 0) {
        lua_pushstring(L, key);
        pushValue(L, value);
        lua_rawset(L, -3);
    } else {
        pushValue(L, value);
        // The index advances for nil too, so in [1,null,3] the 3 lands at index 3.
        lua_rawseti(L, -2, top->index++);
    }
}

void JSONImporter::visitString(const char* key, const char* value) {
    store(key, value ? value : "");
}
void JSONImporter::visitNumber(const char* key, double value) {
    // The interpreter's own number type: large ids and fractions stay exact.
    store(key, value);
}
void JSONImporter::visitBoolean(const char* key, bool value) {
    store(key, value);
}
void JSONImporter::visitNull(const char* key) {
    store(key, nil);
}

void JSONImporter::begin(const char* key, int32_t index) {
    LuaTable* table = new LuaTable(root->getState());
    try {
        // Has to come before the push, while the parent is still on top of the stack.
        store(key, *table);
        stack.push_back(new State{table, index});
    } catch (...) {
        delete table;
        throw;
    }
}

void JSONImporter::end() {
    // Keeps the root's state in place, because store always needs a top entry.
    if (stack.size() <= 1) return;
    State* s = stack.back();
    stack.pop_back();
    delete s->table;
    delete s;
}

void JSONImporter::beginObject(const char* key) {
    begin(key, -1);
}
void JSONImporter::beginArray(const char* key) {
    begin(key, 1);
}
void JSONImporter::endObject() {
    end();
}
void JSONImporter::endArray() {
    end();
}

}  // namespace lua
