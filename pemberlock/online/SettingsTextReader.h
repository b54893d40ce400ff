#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "engine/lang/Exception.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTable.h"

// Reads the settings text the cloud save keeps (the game's saved-table
// source: "key = value" lines, values booleans, numbers, quoted strings and
// nested tables in braces) back into values. The text comes from a server,
// so it is parsed as data only: nothing of it is ever run. Beside the bare
// names of the saved-table writer it takes "[key] = value" lines, which is
// how the cloud save keeps keys that are not names.
class SettingsTextReader {
public:
    // Thrown for text that is not settings text; the message says where.
    class Error : public lang::Exception {
    public:
        using lang::Exception::Exception;
    };

    // One parsed value. A table keeps its entries in the order read; a later
    // entry under an equal key replaces an earlier one when it is stored.
    struct Value {
        struct Entry;
        enum Kind { BOOLEAN, NUMBER, STRING, TABLE };
        Kind kind = BOOLEAN;
        bool boolean = false;
        double number = 0;
        std::string string;
        // Key and value of each entry (a pair of an incomplete type does not
        // compile with every standard library).
        std::vector<Entry> entries;
    };

    // Nesting and size bounds: deeper than the saved-table writer goes, and
    // larger than any cloud answer the storage reads.
    static constexpr int MAX_DEPTH = 200;
    static constexpr size_t MAX_TEXT_BYTES = size_t(32) << 20;

    // The top-level entries of text as one table value; an empty text gives
    // an empty table. Throws Error.
    static Value parse(const std::string& text);
    // What of text can be read: an entry that does not read (a value of a
    // kind the reader does not know, a bad number) is left out, in the
    // innermost table that holds it, and the rest is read on; a table cut
    // short is left out whole. skipped counts the entries left out, and
    // firstError is the first one's place. Throws Error only for a text
    // over the size bound.
    static Value parseReadable(const std::string& text, int& skipped, std::string& firstError);
    // The same, built as a new table of the state. Throws Error before the
    // state is touched.
    static lua::LuaTable read(lua::LuaState* state, const std::string& text);
    // A parsed table as a new table of the state.
    static lua::LuaTable toLua(lua::LuaState* state, const Value& table);
};

struct SettingsTextReader::Value::Entry {
    Entry(Value key, Value value) : first(std::move(key)), second(std::move(value)) {}
    Value first;
    Value second;
};
