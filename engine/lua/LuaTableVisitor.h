#pragma once

namespace lua {

// Receives the entries of a table walk (lua::LuaTable::visit). Entries with a
// string key come through the key forms, entries with a numeric key through
// the index forms; a nested table is bracketed by openTable and closeTable.
class LuaTableVisitor {
public:
    virtual ~LuaTableVisitor() = default;

    virtual void visitString(const char* key, const char* value) = 0;
    virtual void visitNumber(const char* key, double value) = 0;
    virtual void visitBoolean(const char* key, bool value) = 0;
    virtual void visitNil(const char* key) = 0;
    virtual void visitString(int index, const char* value) = 0;
    virtual void visitNumber(int index, double value) = 0;
    virtual void visitBoolean(int index, bool value) = 0;
    virtual void visitNil(int index) = 0;
    // key is null for an entry with a numeric key.
    virtual void openTable(const char* key) = 0;
    virtual void closeTable() = 0;
    virtual void beginVisit() = 0;
    virtual void endVisit() = 0;
};

}  // namespace lua
