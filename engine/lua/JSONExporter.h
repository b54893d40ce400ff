#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine/lua/LuaTableVisitor.h"

namespace lua {

// Writes a script table as compact JSON text while lua::LuaTable::visit walks
// it. A table is written once all of its entries are known: one whose keys
// are all sequence positions, dense enough that at most half the slots are
// holes, becomes an array in position order with null in the holes; any
// other table becomes an object whose keys are the entries' keys as text
// (positions in decimal). An empty table is an empty object. Numbers are
// written in the shortest form that reads back as the same double; NaN and
// infinities are written as null.
class JSONExporter : public LuaTableVisitor {
public:
    // One entry of a table being written: its key or position and its JSON
    // value text.
    struct Entry {
        bool indexed = false;
        int32_t index = 0;
        std::string key;
        std::string value;
    };
    // A table being written: its entries so far, and where it stands in the
    // table around it.
    struct State {
        std::vector<Entry> entries;
        bool indexed = false;
        int32_t index = 0;
        std::string key;
    };

    JSONExporter();
    ~JSONExporter() override;

    std::string getJSON() const { return output; }

    void visitString(const char* key, const char* value) override;
    void visitNumber(const char* key, double value) override;
    void visitBoolean(const char* key, bool value) override;
    void visitNil(const char* key) override;
    void visitString(int index, const char* value) override;
    void visitNumber(int index, double value) override;
    void visitBoolean(int index, bool value) override;
    void visitNil(int index) override;
    void openTable(const char* key) override;
    void openTable(int index) override;
    void closeTable() override;
    void beginVisit() override;
    void endVisit() override;

    // Appends text escaped for a JSON string; UTF-8 bytes pass unchanged.
    static void escapeString(const char* text, std::string& out);

private:
    void keyed(const char* key, std::string value);
    void indexed(int index, std::string value);
    void open(State next);
    static std::string stringText(const char* value);
    static std::string numberText(double value);
    static void write(const State& table, std::string& out);

    std::string output;
    std::deque<State> stack;
    State current;
};

}  // namespace lua
