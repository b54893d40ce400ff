/*
 * Turns settings text into a tree of Values with a hand-written recursive parser, then copies such
 * a tree into Lua tables. The parser walks the text with one position: chunk reads the top-level
 * entries, and value picks the reader for a string, number, word or nested table by the first
 * character. Errors are thrown with the byte position; a strict parse lets them out, while a
 * lenient one catches them at the entry, counts it and goes on behind it. Parsing does not touch
 * Lua, so a text that fails to parse leaves the state as it was.
 */
#include "pemberlock/online/SettingsTextReader.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/lang/Format.h"
#include "engine/lua/LuaStackGuard.h"

namespace {

using Value = SettingsTextReader::Value;

// Plain ASCII ranges rather than the C library's tests, so the process's locale has no say and
// bytes above 127 are not part of a name.
bool isNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool isNameChar(char c) {
    return isNameStart(c) || (c >= '0' && c <= '9');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Holds a reference to the text, not a copy, so the text must outlive the parser. One parser reads
// one text: the position and the skip count are not reset.
class Parser {
public:
    explicit Parser(const std::string& text, bool lenient = false) : s_(text), lenient_(lenient) {}

    // Reads entries until the text ends. No separator is required between them: "a = 1 b = 2"
    // gives two entries, and a stray ";" is passed over.
    Value chunk() {
        Value table;
        table.kind = Value::TABLE;
        for (;;) {
            skipSpace();
            if (pos_ >= s_.size()) break;
            if (s_[pos_] == ';') {
                ++pos_;
                continue;
            }
            // Kept because a failure can leave pos_ deep inside the entry, where the bracket depth
            // is unknown; skipEntry counts the brackets again from here.
            const size_t start = pos_;
            try {
                Value key = entryKey();
                skipSpace();
                expect('=');
                Value value = this->value(0);
                table.entries.emplace_back(std::move(key), std::move(value));
            } catch (const SettingsTextReader::Error& e) {
                if (!lenient_) throw;
                noteSkipped(e);
                // Top-level entries are one a line: on from the line after
                // this entry's last bracket.
                pos_ = skipEntry(start, true);
            }
        }
        return table;
    }

    int skipped() const { return skipped_; }
    const std::string& firstError() const { return firstError_; }

private:
    // Keeps the message of the first error noted and only counts the later ones.
    void noteSkipped(const SettingsTextReader::Error& e) {
        if (skipped_++ == 0) firstError_ = e.what();
    }

    // Where the entry that starts at start ends: at the "," or ";" after it
    // or before the "}" that closes its table (topLevel: after the first
    // line end), outside brackets and strings; the text's end if none.
    size_t skipEntry(size_t start, bool topLevel) const {
        int depth = 0;
        size_t p = start;
        while (p < s_.size()) {
            const char c = s_[p];
            if (c == '"' || c == '\'') {
                // Brackets and separators inside a string must not count. A backslash takes the
                // next character with it, so an escaped quote does not end the string, and an
                // unclosed string ends at its line, so the entries after it can still be found.
                ++p;
                while (p < s_.size() && s_[p] != c && s_[p] != '\n') p += s_[p] == '\\' ? 2 : 1;
                if (p < s_.size() && s_[p] == c) ++p;
                continue;
            }
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                // At depth 0 this bracket belongs to the table around the entry, so it is left for
                // table() to read. At the top level there is no such table, and a stray closing
                // bracket is passed over.
                if (depth == 0 && !topLevel) return p;
                if (depth > 0) --depth;
            } else if (depth == 0) {
                // Returning one past the line end means chunk moves forward with each skip and
                // cannot loop on the same entry.
                if (topLevel && c == '\n') return p + 1;
                if (!topLevel && (c == ',' || c == ';')) return p;
            }
            ++p;
        }
        return s_.size();
    }

    [[noreturn]] void fail(const char* what) const {
        throw SettingsTextReader::Error(
            lang::Format("Settings text: {0} at byte {1}", what, static_cast<int>(pos_)));
    }

    void skipSpace() {
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++pos_;
            } else {
                break;
            }
        }
    }

    void expect(char c) {
        if (pos_ >= s_.size() || s_[pos_] != c) fail(c == '=' ? "\"=\" expected" : "unexpected character");
        ++pos_;
    }

    std::string name() {
        const size_t start = pos_;
        while (pos_ < s_.size() && isNameChar(s_[pos_])) ++pos_;
        return s_.substr(start, pos_ - start);
    }

    // A bare name or "[value]".
    Value entryKey() {
        // The caller has checked that pos_ is inside the text. In brackets a boolean, number or
        // string may be the key; a bare name becomes a string key, so name and ["name"] are equal.
        Value key;
        if (s_[pos_] == '[') {
            ++pos_;
            key = value(0);
            skipSpace();
            expect(']');
            if (key.kind == Value::TABLE) fail("a table as key");
            return key;
        }
        if (!isNameStart(s_[pos_])) fail("a key expected");
        key.kind = Value::STRING;
        key.string = name();
        return key;
    }

    Value value(int depth) {
        skipSpace();
        if (pos_ >= s_.size()) fail("a value expected");
        const char c = s_[pos_];
        if (c == '"' || c == '\'') return string(c);
        if (c == '{') return table(depth + 1);
        if (c == '-' || c == '.' || isDigit(c)) return number();
        if (isNameStart(c)) {
            const std::string word = name();
            // A new Value is already of kind BOOLEAN, so only the flag is set. Other words, nil
            // among them, are refused.
            Value v;
            if (word == "true" || word == "false") {
                v.boolean = word == "true";
                return v;
            }
            fail("an unknown word");
        }
        fail("a value expected");
    }

    // Decimal numbers, and the forms 0/0, 1/0 and -1/0 the writer uses for
    // not-a-number and the infinities. Read in the C locale whatever the
    // process's.
    Value number() {
        Value v;
        v.kind = Value::NUMBER;
        const size_t start = pos_;
        bool negative = false;
        if (s_[pos_] == '-') {
            negative = true;
            ++pos_;
        }
        // Takes the whole run of characters that could belong to a number, letters included, so
        // that "12ab" fails as one bad number instead of reading as 12. A sign belongs to it only
        // right after an e: "1e-5" is taken whole, "1-5" stops after the 1.
        while (pos_ < s_.size() && (isNameChar(s_[pos_]) || s_[pos_] == '.' ||
                                     ((s_[pos_] == '+' || s_[pos_] == '-') &&
                                      (s_[pos_ - 1] == 'e' || s_[pos_ - 1] == 'E'))))
            ++pos_;
        const std::string digits = s_.substr(start + (negative ? 1 : 0), pos_ - start - (negative ? 1 : 0));
        if (digits.empty() || !(isDigit(digits[0]) || digits[0] == '.')) fail("a bad number");
        // Refuses hexadecimal forms such as 0x10, since x is not among the characters allowed.
        for (char d : digits) {
            if (!(isDigit(d) || d == '.' || d == 'e' || d == 'E' || d == '+' || d == '-')) fail("a bad number");
        }
        double n = 0;
        const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        // Checks that all of the text was used: for "1.2.3" the conversion stops after 1.2, and
        // the number is refused.
        if (result.ptr != digits.data() + digits.size()) fail("a bad number");
        if (result.ec == std::errc::result_out_of_range) {
            // Lua's own reader rounds an overlong number to infinity, or to
            // zero when its exponent is negative.
            const size_t e = digits.find_first_of("eE");
            n = e != std::string::npos && e + 1 < digits.size() && digits[e + 1] == '-'
                    ? 0.0
                    : std::numeric_limits<double>::infinity();
        } else if (result.ec != std::errc()) {
            fail("a bad number");
        }
        skipSpace();
        if (pos_ < s_.size() && s_[pos_] == '/') {
            // Only the writer's three forms: 0/0, 1/0, -1/0.
            ++pos_;
            skipSpace();
            if (pos_ >= s_.size() || s_[pos_] != '0' || (pos_ + 1 < s_.size() && isNameChar(s_[pos_ + 1])))
                fail("a bad number");
            ++pos_;
            // The digits are compared as text, so 2/0 and 0.0/0 fail, and so does -0/0. For -1/0
            // the sign was set aside earlier and is put back at the return, which gives minus
            // infinity.
            if (digits == "0" && !negative) {
                n = std::numeric_limits<double>::quiet_NaN();
                negative = false;
            } else if (digits == "1") {
                n = std::numeric_limits<double>::infinity();
            } else {
                fail("a bad number");
            }
        }
        v.number = negative ? -n : n;
        return v;
    }

    Value string(char quote) {
        Value v;
        v.kind = Value::STRING;
        ++pos_;
        for (;;) {
            if (pos_ >= s_.size()) fail("an unfinished string");
            const char c = s_[pos_++];
            if (c == quote) break;
            // A bare line break ends the string with an error; a line feed is taken only after a
            // backslash or as an escape.
            if (c == '\n' || c == '\r') fail("an unfinished string");
            if (c != '\\') {
                v.string += c;
                continue;
            }
            if (pos_ >= s_.size()) fail("an unfinished string");
            const char e = s_[pos_++];
            switch (e) {
                case 'a': v.string += '\a'; break;
                case 'b': v.string += '\b'; break;
                case 'f': v.string += '\f'; break;
                case 'n': v.string += '\n'; break;
                case 'r': v.string += '\r'; break;
                case 't': v.string += '\t'; break;
                case 'v': v.string += '\v'; break;
                case '\\': v.string += '\\'; break;
                case '"': v.string += '"'; break;
                case '\'': v.string += '\''; break;
                case '\n': v.string += '\n'; break;
                default: {
                    if (!isDigit(e)) fail("a bad escape");
                    // A decimal escape takes at most three digits: \065 gives the byte 65, "A",
                    // and in \0651 the last 1 is an ordinary character. Above 255 the code would
                    // not fit a byte.
                    int code = e - '0';
                    for (int i = 0; i < 2 && pos_ < s_.size() && isDigit(s_[pos_]); ++i)
                        code = code * 10 + (s_[pos_++] - '0');
                    if (code > 255) fail("a bad escape");
                    v.string += static_cast<char>(code);
                }
            }
        }
        return v;
    }

    // "{", entries each "value", "name = value" or "[key] = value", separated
    // by "," or ";", "}". Positional values take 1, 2, 3 ... as Lua counts them.
    Value table(int depth) {
        // A top-level value starts at depth 0 and its table at 1, so 200 tables nested as values
        // are read and the next one fails.
        if (depth > SettingsTextReader::MAX_DEPTH) fail("tables nested too deep");
        Value t;
        t.kind = Value::TABLE;
        ++pos_;
        double next = 1;
        for (;;) {
            skipSpace();
            if (pos_ >= s_.size()) fail("an unfinished table");
            if (s_[pos_] == '}') {
                ++pos_;
                break;
            }
            const size_t start = pos_;
            bool keyed = false;
            if (s_[pos_] == '[') {
                keyed = true;
            } else if (isNameStart(s_[pos_])) {
                // Looks ahead to tell "name = value" from a positional word such as true, then
                // goes back to start so that the chosen branch reads the word again.
                const std::string word = name();
                skipSpace();
                keyed = pos_ < s_.size() && s_[pos_] == '=';
                pos_ = start;
            }
            try {
                if (keyed) {
                    Value key = entryKey();
                    skipSpace();
                    expect('=');
                    Value v = value(depth);
                    t.entries.emplace_back(std::move(key), std::move(v));
                } else {
                    Value key;
                    key.kind = Value::NUMBER;
                    // The number is used up before the value is read, so a skipped value leaves a
                    // gap and the others keep their places: in a lenient read {1, foo, 3} gives
                    // keys 1 and 3.
                    key.number = next++;
                    Value v = value(depth);
                    t.entries.emplace_back(std::move(key), std::move(v));
                }
            } catch (const SettingsTextReader::Error& e) {
                if (!lenient_) throw;
                const size_t end = skipEntry(start, false);
                // A table cut short: the entry that holds it goes.
                if (end >= s_.size()) throw;
                noteSkipped(e);
                pos_ = end;
            }
            skipSpace();
            if (pos_ < s_.size() && (s_[pos_] == ',' || s_[pos_] == ';')) {
                ++pos_;
            } else if (pos_ < s_.size() && s_[pos_] != '}') {
                // This stands outside the try, so in a lenient read too a missing separator, as in
                // {1 2}, gives up this table, and the entry that holds it is skipped.
                fail("\",\" or \"}\" expected");
            }
        }
        return t;
    }

    const std::string& s_;
    size_t pos_ = 0;
    bool lenient_;
    int skipped_ = 0;
    std::string firstError_;
};

void push(lua_State* L, const Value& v);

// Leaves one new table on the stack. Each nesting level asks for its own room, as the table, key
// and value of the outer levels stay on the stack while an inner table is built.
void pushTable(lua_State* L, const Value& t) {
    if (!lua_checkstack(L, 4)) throw SettingsTextReader::Error(lang::Format("Settings text: too deep for the stack"));
    lua_createtable(L, 0, 0);
    for (const auto& [key, value] : t.entries) {
        // A table cannot hold a not-a-number key; such an entry is left out.
        if (key.kind == Value::NUMBER && std::isnan(key.number)) continue;
        push(L, key);
        push(L, value);
        // Takes the key and value off the stack, so the table is on top again for the next entry.
        // Of two entries with equal keys, the later one stays.
        lua_rawset(L, -3);
    }
}

void push(lua_State* L, const Value& v) {
    switch (v.kind) {
        case Value::BOOLEAN:
            lua_pushboolean(L, v.boolean ? 1 : 0);
            break;
        case Value::NUMBER:
            lua_pushnumber(L, static_cast<lua_Number>(v.number));
            break;
        case Value::STRING:
            lua_pushlstring(L, v.string.data(), v.string.size());
            break;
        case Value::TABLE:
            pushTable(L, v);
            break;
    }
}

}  // namespace

SettingsTextReader::Value SettingsTextReader::parse(const std::string& text) {
    if (text.size() > MAX_TEXT_BYTES) throw Error(lang::Format("Settings text: larger than the limit"));
    return Parser(text).chunk();
}

// skipped and firstError are written only once the parse is through; when the size check throws
// they keep the caller's values. With nothing left out they are 0 and empty.
SettingsTextReader::Value SettingsTextReader::parseReadable(const std::string& text, int& skipped,
                                                            std::string& firstError) {
    if (text.size() > MAX_TEXT_BYTES) throw Error(lang::Format("Settings text: larger than the limit"));
    Parser parser(text, true);
    Value table = parser.chunk();
    skipped = parser.skipped();
    firstError = parser.firstError();
    return table;
}

lua::LuaTable SettingsTextReader::read(lua::LuaState* state, const std::string& text) {
    return toLua(state, parse(text));
}

// Only the entries of table are read, not its kind. The result is made from the table on top of
// the stack while it is still there, before guard goes out of scope.
lua::LuaTable SettingsTextReader::toLua(lua::LuaState* state, const Value& table) {
    lua_State* L = state->getInterpreter();
    lua::LuaStackGuard guard(L);
    pushTable(L, table);
    return lua::LuaTable(state, -1);
}
