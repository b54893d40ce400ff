/*
 * Keeps a table alive outside the interpreter's stack by holding a reference to it in the
 * registry, and gives it back when the handle dies. On top of that handle it runs a script with
 * the table as its globals, walks the contents into a visitor, and writes them out as Lua source.
 * The two walks share one discipline: tables are addressed by absolute stack index, the key under
 * iteration is never converted in place, and a TablePath refuses cycles and excessive nesting. The
 * source writer gathers text in a buffer and must be flushed once at the end. Methods that touch
 * the contents go through requireState, so an unbound handle throws.
 */
#include "engine/lua/LuaTable.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/io/InputStream.h"
#include "engine/io/OutputStream.h"
#include "engine/lua/LuaDataBudget.h"
#include "engine/lua/LuaKeywordChecker.h"
#include "engine/lua/LuaTableVisitor.h"

namespace lua {

namespace {

// Turns an index relative to the top into a fixed one, so that it still names the same slot after
// more values are pushed: with five values on the stack, -1 becomes 5. Pseudo-indices such as the
// registry are not stack slots and pass through unchanged.
int absoluteIndex(lua_State* L, int index) {
    return index > 0 || index <= LUA_REGISTRYINDEX ? index : lua_gettop(L) + index + 1;
}

// A numeric key that is a sequence position: a whole number from 1 to the
// largest int.
bool toPosition(lua_Number key, int& index) {
    // Written as a negated range test so that NaN, for which each comparison is false, is refused
    // too. The range is settled before the cast, which would be undefined for a value an int
    // cannot hold. 3.0 gives 3; 2.5, 0 and -1 are refused.
    if (!(key >= 1 && key <= 2147483647.0) || key != std::floor(key)) return false;
    index = static_cast<int>(key);
    return true;
}

// The shortest text that reads back as the same number; 0 for both zeros.
std::string numberText(lua_Number n) {
    // Negative zero compares equal to 0 and is caught here; to_chars would write it as "-0".
    if (n == 0) return "0";
    if (std::isnan(n)) return "nan";
    if (std::isinf(n)) return n > 0 ? "inf" : "-inf";
    char text[64];
    // Without a precision, to_chars picks the shortest form that round-trips, so 0.1 gives "0.1".
    // It adds no terminator, hence the string is built up to result.ptr.
    auto result = std::to_chars(text, text + sizeof text, static_cast<double>(n));
    return std::string(text, result.ptr);
}

// The type is tested first because lua_tolstring turns a number into a string in the stack slot
// itself, and a key changed that way would derail the iteration. Comparing length and bytes keeps
// a key such as "this" followed by a zero byte from matching.
bool isHiddenKey(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TSTRING) return false;
    size_t length = 0;
    const char* key = lua_tolstring(L, index, &length);
    return (length == 2 && std::memcmp(key, "_G", 2) == 0) ||
           (length == 4 && std::memcmp(key, "this", 4) == 0);
}

// A script object's fixed links: "_G" holding the global table and "this"
// holding the table it sits in. They are the object's wiring, not its data,
// so a written object leaves them out; under those keys any other value is
// data like the rest.
bool isObjectLink(lua_State* L, int table, int key, int value) {
    // The indexes must be absolute, as the global table is pushed below before value is compared
    // with it.
    if (!isHiddenKey(L, key) || lua_type(L, value) != LUA_TTABLE) return false;
    // Only "_G" and "this" get this far, so a length of 4 means "this". Raw equality compares
    // identity and runs no metamethod.
    if (lua_objlen(L, key) == 4) return lua_rawequal(L, value, table) != 0;
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    const bool globals = lua_rawequal(L, value, -1) != 0;
    lua_pop(L, 1);
    return globals;
}

// The tables being walked, outermost first: meeting one of them again would
// never end.
class TablePath {
public:
    // maxNested: how many levels of tables may lie below the first one.
    explicit TablePath(int maxNested) : maxNested_(maxNested) {}

    // Compares against the tables still open on the way down, not all tables seen: one table
    // reached through two separate branches is accepted and walked twice. Each enter that succeeds
    // needs a matching leave.
    void enter(lua_State* L, int table, const std::string& key) {
        const void* p = lua_topointer(L, table);
        for (const void* q : tables_) {
            if (q == p) throw LuaException(lang::Format("Lua table under '{0}' contains itself", key));
        }
        // The size is taken before this table is added. With maxNested_ at 2, the first table and
        // two levels below it pass at sizes 0, 1 and 2, and the next level throws at 3.
        if (static_cast<int>(tables_.size()) > maxNested_) {
            throw LuaException(
                lang::Format("Lua table under '{0}' is nested deeper than {1} levels", key, maxNested_));
        }
        // Each level holds a key, a value and the copies made while writing.
        if (!lua_checkstack(L, 8)) throw LuaException(lang::Format("Lua stack overflow under '{0}'", key));
        // Added only after the checks have passed, so a refused table leaves the path as it was.
        tables_.push_back(p);
    }
    void leave() { tables_.pop_back(); }

private:
    int maxNested_;
    std::vector<const void*> tables_;
};

// Names a key for error messages.
std::string keyText(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TSTRING) {
        size_t length = 0;
        const char* s = lua_tolstring(L, index, &length);
        return std::string(s, length);
    }
    // The number is formatted into a separate buffer because lua_tolstring would convert the key
    // in its slot, and the next step of the iteration could then fail to find it.
    if (lua_type(L, index) == LUA_TNUMBER) {
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", static_cast<double>(lua_tonumber(L, index)));
        return text;
    }
    return LuaState::getTypeName(lua_type(L, index));
}

// Recurses depth first. The table index must be absolute, since each step puts a key and a value
// above it. The table passed in first is not announced with openTable; only those found inside it
// are.
void visitTable(LuaState* s, lua_State* L, int table, LuaTableVisitor& visitor, TablePath& path,
                const std::string& name) {
    path.enter(L, table, name);
    lua_pushnil(L);
    while (s->next(table)) {
        // Skipped by key alone, whatever the value is. The source writer is narrower and leaves
        // out these keys only when they hold the object's own links.
        if (isHiddenKey(L, -2)) {
            lua_pop(L, 1);
            continue;
        }
        const char* key = nullptr;
        std::string numericKey;
        int index = 0;
        if (lua_type(L, -2) == LUA_TSTRING) {
            key = lua_tostring(L, -2);
        } else {
            // A key that is not a string is required to be a number before it is read as one.
            s->checkType(-2, LUA_TNUMBER);
            lua_Number n = lua_tonumber(L, -2);
            // Whole positive keys go to the visitor as an int and other numbers as text: 3 is
            // passed as index 3, while 2.5 becomes the key "2.5" and 0 the key "0".
            if (!toPosition(n, index)) {
                numericKey = numberText(n);
                key = numericKey.c_str();
            }
        }
        bool byKey = key != nullptr;
        switch (lua_type(L, -1)) {
            case LUA_TBOOLEAN:
                if (byKey) {
                    visitor.visitBoolean(key, lua_toboolean(L, -1) != 0);
                } else {
                    visitor.visitBoolean(index, lua_toboolean(L, -1) != 0);
                }
                break;
            case LUA_TNUMBER:
                if (byKey) {
                    visitor.visitNumber(key, static_cast<double>(lua_tonumber(L, -1)));
                } else {
                    visitor.visitNumber(index, static_cast<double>(lua_tonumber(L, -1)));
                }
                break;
            case LUA_TSTRING:
                if (byKey) {
                    visitor.visitString(key, lua_tostring(L, -1));
                } else {
                    visitor.visitString(index, lua_tostring(L, -1));
                }
                break;
            case LUA_TTABLE:
                if (byKey) {
                    visitor.openTable(key);
                } else {
                    visitor.openTable(index);
                }
                // The value just read is on top, so its absolute index is the current stack
                // height. The key below it stays in place during the recursion, as the next step
                // of this loop needs it.
                visitTable(s, L, lua_gettop(L), visitor, path, keyText(L, -2));
                visitor.closeTable();
                break;
            // Functions, userdata and threads are passed over without a call to the visitor.
            default:
                break;
        }
        // Drops the value and keeps the key, from which next finds the following entry.
        lua_pop(L, 1);
    }
    path.leave();
}

// A string literal's body: every byte kept, escaped where Lua source needs it.
void appendLuaString(std::string& buffer, const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        // Unsigned, so that bytes from 128 up are not negative and get the right decimal escape.
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case 7:
                buffer += "\\a";
                continue;
            case 8:
                buffer += "\\b";
                continue;
            case 9:
                buffer += "\\t";
                continue;
            case 10:
                buffer += "\\n";
                continue;
            case 11:
                buffer += "\\v";
                continue;
            case 12:
                buffer += "\\f";
                continue;
            case 13:
                buffer += "\\r";
                continue;
            // Both kinds of quote are escaped, so the body fits a literal delimited by either.
            case '"':
            case '\'':
            case '\\':
                buffer += '\\';
                buffer += static_cast<char>(c);
                continue;
            default:
                break;
        }
        // Printable ASCII goes out as it is. The rest, including each byte of a multi-byte UTF-8
        // character, becomes a decimal escape.
        if (c >= 32 && c <= 126) {
            buffer += static_cast<char>(c);
            continue;
        }
        // Three digits when a digit follows, so the escape cannot take it.
        bool digitNext = i + 1 < length && text[i + 1] >= '0' && text[i + 1] <= '9';
        // Byte 1 before the character "2" is written \0012 and reads back as those two characters,
        // whereas \12 would read as a newline. Before a letter, \1 is enough.
        char escape[8];
        int n = std::snprintf(escape, sizeof escape, digitNext ? "\\%03u" : "\\%u", static_cast<unsigned>(c));
        // The count leaves out the terminator: the shortest escape is \0 with 2 characters, the
        // longest \255 with 4.
        if (n < 2 || n > 4)
            throw LuaException(lang::Format("Failed to generate numerical escape for string literal."));
        buffer.append(escape, static_cast<size_t>(n));
    }
}

// Lua source for a table, gathered in a buffer and handed to the stream in
// large pieces; the bytes are those of a byte-by-byte writer.
class SourceWriter {
public:
    SourceWriter(LuaState* state, io::OutputStream* out)
        : s_(state), L_(state->getInterpreter()), out_(out), path_(LuaTable::MAX_WRITE_DEPTH) {}

    // The loops call this when the buffer has grown large, and the caller once more after the last
    // value, or the tail would never reach the stream. If a later entry throws, the pieces already
    // handed over stay in the stream.
    void flush() {
        if (!buffer_.empty()) {
            out_->write(buffer_.data(), static_cast<int>(buffer_.size()));
            buffer_.clear();
        }
    }

    // Writes the contents without surrounding braces: statements when nested is false, constructor
    // fields when it is true. The index must be absolute. Weighing stops at one past the budget,
    // which is enough to tell that the table is too large.
    void table(int table, int indent, bool nested, const std::string& name) {
        if (!nested && weight(table, FUNCTION_BUDGET + 1) > FUNCTION_BUDGET) {
            splitStatements(table, indent, name);
            return;
        }
        path_.enter(L_, table, name);
        bool inArray = true;
        bool lineStart = true;
        lua_Number lastIndex = 0;
        lua_pushnil(L_);
        while (s_->next(table)) {
            int k = lua_gettop(L_) - 1;
            int v = k + 1;
            entry(table, k, v, indent, nested, inArray, lineStart, lastIndex);
            lua_pop(L_, 1);
            if (buffer_.size() >= FLUSH_SIZE) flush();
        }
        // inArray is still set when only positional values, or nothing at all, were written, so
        // their line is still open. The values 1 and 2 at indent 4 give "    1,2," and this
        // newline ends the line.
        if (inArray) buffer_ += '\n';
        path_.leave();
    }

    void value(int index, int indent, const std::string& name) {
        switch (lua_type(L_, index)) {
            case LUA_TBOOLEAN:
                buffer_ += lua_toboolean(L_, index) ? "true" : "false";
                break;
            case LUA_TNUMBER:
                number(lua_tonumber(L_, index));
                break;
            case LUA_TSTRING: {
                size_t length = 0;
                const char* text = lua_tolstring(L_, index, &length);
                buffer_ += '"';
                string(text, length);
                buffer_ += '"';
                break;
            }
            case LUA_TTABLE:
                // A table too large for one function is written as a call that returns it, which
                // can stand wherever a constructor could.
                if (weight(absoluteIndex(L_, index), FUNCTION_BUDGET + 1) > FUNCTION_BUDGET) {
                    splitTable(absoluteIndex(L_, index), indent, name);
                    break;
                }
                buffer_ += "{\n";
                table(absoluteIndex(L_, index), indent + 4, true, name);
                blanks(indent);
                buffer_ += '}';
                break;
            default:
                buffer_ += "nil";
                break;
        }
    }

    void string(const char* text, size_t length) { appendLuaString(buffer_, text, length); }

private:
    // A threshold, not a limit: it is tested after whole entries, so a piece can be larger.
    static constexpr size_t FLUSH_SIZE = 16384;
    // Lua 5.1 reads at most 262,143 constants in one function: a table
    // that would put more than this many keys and values into the function
    // it is written in is written as functions of its own, none holding
    // much more than twice this, so that any table written reads back.
    // Smaller ones are written as they always were.
    static constexpr size_t FUNCTION_BUDGET = 50000;

    // The keys and values an inline write of the table puts into one
    // function, counted up to cap (a table met again on its own path counts
    // as cap: its write is refused anyway).
    size_t weight(int table, size_t cap) {
        std::vector<const void*> path;
        return weigh(table, cap, path);
    }
    size_t weigh(int table, size_t cap, std::vector<const void*>& path) {
        const void* self = lua_topointer(L_, table);
        // Only counts and never throws; the errors for cycles and depth come from TablePath::enter
        // during the write itself.
        if (std::find(path.begin(), path.end(), self) != path.end() ||
            static_cast<int>(path.size()) > LuaTable::MAX_WRITE_DEPTH || !lua_checkstack(L_, 4))
            return cap;
        path.push_back(self);
        size_t w = 0;
        lua_pushnil(L_);
        while (w < cap && s_->next(table)) {
            const int v = lua_gettop(L_);
            // One for the key, plus one for a plain value or the whole weight of a table. {1, 2, x
            // = {y = 3}} weighs 2 + 2 + (1 + 2) = 7. The child gets only what is left of the cap,
            // so a huge table is not counted to its end.
            if (written(table, v - 1, v)) w += 1 + (lua_type(L_, v) == LUA_TTABLE ? weigh(v, cap - w, path) : 1);
            lua_pop(L_, 1);
        }
        // Stopped at the cap: the last key is still on the stack.
        if (w >= cap) {
            lua_pop(L_, 1);
            // A child that fills its remaining cap, plus its key, can bring the sum to one above
            // the cap.
            w = cap;
        }
        path.pop_back();
        return w;
    }

    // Whether the entry at k, v is written at all (as entry() decides).
    bool written(int table, int k, int v) {
        // Must stay in step with the tests in entry(), or the weights no longer match what is
        // written.
        const int kt = lua_type(L_, k);
        const int vt = lua_type(L_, v);
        if (kt != LUA_TBOOLEAN && kt != LUA_TNUMBER && kt != LUA_TSTRING) return false;
        if (vt != LUA_TBOOLEAN && vt != LUA_TNUMBER && vt != LUA_TSTRING && vt != LUA_TTABLE) return false;
        return !isObjectLink(L_, table, k, v);
    }

    // What the entry puts into the function it is written in.
    size_t entryWeight(int v) {
        if (lua_type(L_, v) != LUA_TTABLE) return 2;
        const size_t w = weight(v, FUNCTION_BUDGET + 1);
        // A child over the budget gets functions of its own and so costs its parent just 2; one of
        // weight 30,000 is written inline and costs 30,001.
        return w > FUNCTION_BUDGET ? 2 : 1 + w;
    }

    // A large table as an expression: a function that fills a local table
    // part by part, each part a function of its own, and returns it.
    void splitTable(int table, int indent, const std::string& name) {
        // Each part reaches t as an upvalue and has a constant table of its own. Keys are written
        // in brackets throughout, so the order and any gaps do not matter.
        path_.enter(L_, table, name);
        buffer_ += "(function()\n";
        blanks(indent + 4);
        buffer_ += "local t = {}\n";
        size_t used = 0;
        bool open = false;
        lua_pushnil(L_);
        while (s_->next(table)) {
            const int k = lua_gettop(L_) - 1;
            const int v = k + 1;
            if (written(table, k, v)) {
                const size_t w = entryWeight(v);
                // An entry is never divided between parts. With 40,000 used, an entry of 20,000
                // closes the part and starts the next, while a fresh part takes its first entry
                // whatever its weight.
                if (!open || used + w > FUNCTION_BUDGET) {
                    if (open) {
                        blanks(indent + 4);
                        buffer_ += "end)()\n";
                    }
                    blanks(indent + 4);
                    // The semicolon separates this from the "end)()" of the part before: Lua 5.1
                    // rejects a "(" on a new line after a call as ambiguous.
                    buffer_ += ";(function()\n";
                    open = true;
                    used = 0;
                }
                used += w;
                blanks(indent + 8);
                buffer_ += "t[";
                value(k, indent + 8, std::string());
                buffer_ += "] = ";
                value(v, indent + 8, keyText(L_, k));
                buffer_ += '\n';
            }
            lua_pop(L_, 1);
            if (buffer_.size() >= FLUSH_SIZE) flush();
        }
        // No part was opened if no entry could be written; the function then returns an empty
        // table.
        if (open) {
            blanks(indent + 4);
            buffer_ += "end)()\n";
        }
        blanks(indent + 4);
        buffer_ += "return t\n";
        blanks(indent);
        buffer_ += "end)()";
        path_.leave();
    }

    // The top level's "name = value" statements, grouped in functions (they
    // assign to the chunk's table all the same). Lua 5.1 takes no ";" before
    // the chunk's first statement.
    void splitStatements(int table, int indent, const std::string& name) {
        // The grouping works because in Lua 5.1 a new function inherits the environment of the one
        // creating it, so a global assignment inside a part lands in the chunk's environment.
        path_.enter(L_, table, name);
        size_t used = 0;
        bool open = false;
        bool first = true;
        lua_pushnil(L_);
        while (s_->next(table)) {
            const int k = lua_gettop(L_) - 1;
            const int v = k + 1;
            size_t length = 0;
            const char* key = lua_type(L_, k) == LUA_TSTRING ? lua_tolstring(L_, k, &length) : nullptr;
            // The length test refuses names with an embedded zero, of which isValidKeyName would
            // be given only a C string. Keys that are not valid names cannot head a statement and
            // are left out.
            if (key && std::strlen(key) == length && LuaKeywordChecker::isValidKeyName(key) &&
                written(table, k, v)) {
                const size_t w = entryWeight(v);
                if (!open || used + w > FUNCTION_BUDGET) {
                    if (open) buffer_ += "end)()\n";
                    buffer_ += first ? "(function()\n" : ";(function()\n";
                    first = false;
                    open = true;
                    used = 0;
                }
                used += w;
                blanks(indent + 4);
                buffer_.append(key, length);
                buffer_ += " = ";
                value(v, indent + 4, keyText(L_, k));
                buffer_ += '\n';
            }
            lua_pop(L_, 1);
            if (buffer_.size() >= FLUSH_SIZE) flush();
        }
        if (open) buffer_ += "end)()\n";
        path_.leave();
    }

    // The three reference arguments carry state from entry to entry. While keys arrive as 1, 2, 3
    // and so on, values are written by position; the first other key ends that for the rest of the
    // table. {10, 20, x = 5} gives "10,20," on one line, then "x = 5,".
    void entry(int table, int k, int v, int indent, bool nested, bool& inArray, bool& lineStart, lua_Number& lastIndex) {
        int kt = lua_type(L_, k);
        int vt = lua_type(L_, v);
        if (kt != LUA_TBOOLEAN && kt != LUA_TNUMBER && kt != LUA_TSTRING) return;
        if (vt != LUA_TBOOLEAN && vt != LUA_TNUMBER && vt != LUA_TSTRING && vt != LUA_TTABLE) return;
        bool valid = false;
        if (kt == LUA_TSTRING) {
            size_t length = 0;
            const char* key = lua_tolstring(L_, k, &length);
            valid = std::strlen(key) == length && LuaKeywordChecker::isValidKeyName(key);
        }
        // At the top level an entry has to be an assignment to a name, so numeric keys stop here
        // and the positional form is used only in nested tables.
        if (!nested && !valid) return;
        if (inArray) {
            if (kt == LUA_TNUMBER && lua_tonumber(L_, k) == lastIndex + 1) {
                if (lineStart && indent > 0) blanks(indent);
                value(v, indent, keyText(L_, k));
                buffer_ += ',';
                lineStart = false;
                lastIndex = lastIndex + 1;
                return;
            }
            // Ends the open line of positional values before a keyed entry, or before a link that
            // is dropped.
            if (!lineStart) buffer_ += '\n';
        }
        if (isObjectLink(L_, table, k, v)) {
            // The positional line has been ended above, so table() must not add its own newline,
            // and later numeric keys take the bracketed form.
            inArray = false;
            return;
        }
        blanks(indent);
        if (!nested || valid) {
            size_t length = 0;
            const char* key = lua_tolstring(L_, k, &length);
            buffer_.append(key, length);
        } else {
            buffer_ += '[';
            value(k, indent, std::string());
            buffer_ += ']';
        }
        buffer_ += " = ";
        value(v, indent, keyText(L_, k));
        // Fields of a constructor need a separator; top-level statements go without.
        if (nested) buffer_ += ',';
        buffer_ += '\n';
        inArray = false;
        lineStart = false;
    }

    void number(lua_Number n) {
        // Lua 5.1 has no literals for these values, so they are written as divisions that produce
        // them.
        if (std::isnan(n)) {
            buffer_ += "0/0";
        } else if (std::isinf(n)) {
            buffer_ += n > 0 ? "1/0" : "-1/0";
        } else {
            // 17 significant digits read back as the same double.
            char text[64];
            // Unlike printf, to_chars ignores the locale, so the decimal point is a dot as Lua
            // source requires. 0.1 comes out as 0.10000000000000001 and 3 as 3.
            auto result = std::to_chars(text, text + sizeof text, static_cast<double>(n),
                                        std::chars_format::general, 17);
            buffer_.append(text, result.ptr);
        }
    }

    // A negative count is treated as none; cast to size_t it would become enormous.
    void blanks(int n) { buffer_.append(static_cast<size_t>(n > 0 ? n : 0), ' '); }

    LuaState* s_;
    lua_State* L_;
    io::OutputStream* out_;
    // Text not yet handed to out_.
    std::string buffer_;
    TablePath path_;
};

}  // namespace

// A null state gives an unbound handle. Otherwise luaL_ref pops the new table as it stores it,
// leaving the stack as it was.
LuaTable::LuaTable(LuaState* state) : state(state) {
    if (state == nullptr) return;
    lua_State* L = state->getInterpreter();
    lua_createtable(L, 0, 0);
    ref = luaL_ref(L, LUA_REGISTRYINDEX);
}

// Refers to the table already at index rather than copying its contents. It is pushed again
// because luaL_ref consumes the value on top, and the caller's slot has to stay. The state must
// not be null.
LuaTable::LuaTable(LuaState* state, int index) : state(state) {
    state->checkType(index, LUA_TTABLE);
    lua_State* L = state->getInterpreter();
    lua_pushvalue(L, index);
    ref = luaL_ref(L, LUA_REGISTRYINDEX);
}

// Both handles then name the same table, but each has its own registry reference, so either can be
// destroyed first.
LuaTable::LuaTable(const LuaTable& other) : lang::Object(), state(other.state) {
    if (state && other.ref >= 0) {
        lua_State* L = state->getInterpreter();
        lua_rawgeti(L, LUA_REGISTRYINDEX, other.ref);
        ref = luaL_ref(L, LUA_REGISTRYINDEX);
    }
}

// Takes the reference over without calling the interpreter. The source ends up unbound, and its
// destructor has nothing to release.
LuaTable::LuaTable(LuaTable&& other) noexcept : lang::Object(), state(other.state), ref(other.ref) {
    other.state = nullptr;
    other.ref = -1;
}

// The new reference is made before the old one is let go, which also covers self-assignment. After
// the swap the old reference sits in copy and is released on return.
LuaTable& LuaTable::operator=(const LuaTable& other) {
    LuaTable copy(other);
    // Assigning from a handle without a reference leaves this one unbound, whereas the copy
    // constructor keeps the state.
    if (copy.ref < 0) copy.state = nullptr;
    swap(copy);
    return *this;
}

LuaTable& LuaTable::operator=(LuaTable&& other) noexcept {
    if (this != &other) {
        LuaTable taken(std::move(other));
        // The reference held before moves into taken, whose destructor releases it.
        swap(taken);
    }
    return *this;
}

LuaTable::~LuaTable() {
    // Released through state, whose interpreter must therefore still be open when a bound handle
    // dies.
    if (ref >= 0) luaL_unref(state->getInterpreter(), LUA_REGISTRYINDEX, ref);
}

void LuaTable::swap(LuaTable& other) noexcept {
    std::swap(state, other.state);
    std::swap(ref, other.ref);
}

// Takes ownership of newRef, which must be a registry reference made in newState's interpreter.
// The old reference goes back through the old state, so this has to happen before state is
// replaced.
void LuaTable::adopt(LuaState* newState, int newRef) {
    if (ref >= 0) luaL_unref(state->getInterpreter(), LUA_REGISTRYINDEX, ref);
    state = newState;
    ref = newRef;
}

LuaState* LuaTable::requireState() const {
    if (state == nullptr) throw LuaException(lang::Format("Lua table handle is not bound to a state"));
    return state;
}

void LuaTable::push() const {
    LuaState::pushTable(requireState()->getInterpreter(), this);
}

// Keeps embedded zero bytes. A value that is neither string nor number gives an empty string. A
// number is converted in its stack slot, so do not use this on a key during iteration.
std::string LuaTable::toStdString(lua_State* L, int index) {
    size_t length = 0;
    const char* s = lua_tolstring(L, index, &length);
    return s ? std::string(s, length) : std::string();
}

// Visits each pair, so it takes time in proportion to the size and counts entries of any key type:
// {1, 2, x = 3} gives 3. The pushed table is not popped here but left to the guard.
int LuaTable::countEntries() const {
    LuaState* s = requireState();
    lua_State* L = s->getInterpreter();
    LuaStackGuard guard(L);
    push();
    int table = lua_gettop(L);
    int count = 0;
    lua_pushnil(L);
    while (s->next(table)) {
        lua_pop(L, 1);
        ++count;
    }
    return count;
}

void LuaTable::loadScript(io::InputStream* stream) {
    loadScript(stream, LuaDataLimits());
}

void LuaTable::loadScript(io::InputStream* stream, const LuaDataLimits& limits) {
    LuaState* s = requireState();
    // This name labels the chunk and also the budget's errors.
    const std::string name = stream->toString();
    LuaDataBudget budget(s, limits);
    try {
        // Running with this table as the environment makes the script's global assignments entries
        // of the table.
        s->executeStream(stream, name, this);
    } catch (const LuaException&) {
        // The interpreter's own error for a spent budget says little; the
        // budget's names the chunk and the bound.
        budget.check(name);
        throw;
    }
    // A run that ends without an error is checked as well, since a normal end alone does not show
    // that the budget held.
    budget.check(name);
}

// An exception from the walk or the visitor skips endVisit and any pending closeTable, so a
// visitor cannot count on the pairs being completed.
void LuaTable::visit(LuaTableVisitor& visitor) const {
    LuaState* s = requireState();
    lua_State* L = s->getInterpreter();
    LuaStackGuard guard(L);
    visitor.beginVisit();
    push();
    TablePath path(MAX_DEPTH);
    visitTable(s, L, lua_gettop(L), visitor, path, std::string());
    visitor.endVisit();
}

// With nested set, the fields come out with trailing commas but no braces, which the caller has to
// supply.
void LuaTable::writeLua(io::OutputStream* out, int indent, bool nested) const {
    LuaState* s = requireState();
    lua_State* L = s->getInterpreter();
    LuaStackGuard guard(L);
    push();
    SourceWriter writer(s, out);
    writer.table(lua_gettop(L), indent, nested, std::string());
    writer.flush();
}

// The value is any slot on the state's stack and need not belong to this table, which supplies
// only the state. The index is fixed first because writing pushes further values.
void LuaTable::writeLuaValue(io::OutputStream* out, int index, int indent) const {
    LuaState* s = requireState();
    lua_State* L = s->getInterpreter();
    LuaStackGuard guard(L);
    SourceWriter writer(s, out);
    writer.value(absoluteIndex(L, index), indent, std::string());
    writer.flush();
}

// Writes the escaped body only, without quotes, and needs no state. Empty text causes no write at
// all.
void LuaTable::writeLuaString(io::OutputStream* out, const char* text, size_t length) {
    std::string escaped;
    appendLuaString(escaped, text, length);
    if (!escaped.empty()) out->write(escaped.data(), static_cast<int>(escaped.size()));
}

}  // namespace lua
