#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "engine/lua/LuaTableVisitor.h"

namespace lua {

// Writes a script table as compact JSON text while lua::LuaTable::visit walks
// it. Each table becomes an object or an array by the key kind of its first
// entry; an empty table is an empty object. Numbers that are NaN or infinite
// are written as null.
class JSONExporter : public LuaTableVisitor {
public:
    struct State {
        bool first;
        int32_t index;  // -1 while written as an object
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
    void closeTable() override;
    void beginVisit() override;
    void endVisit() override;

    // Appends text escaped for a JSON string; UTF-8 bytes pass unchanged.
    static void escapeString(const char* text, std::string& out);

private:
    void keyed(const char* key);
    void indexed();
    static void number(double value, std::string& out);

    std::string output;
    std::deque<State> stack;
    State current;
};

}  // namespace lua
