#pragma once

namespace lua {

// Receives the entries of a table walk (lua::LuaTable::visit). Entries whose
// key is a whole number from 1 up (a sequence position) come through the
// index forms; every other entry comes through the key forms with its key as
// text: a string key as it is, any other number (0, negative, fractional,
// beyond the int range, infinite) in the shortest form that reads back as
// the same number. A key is never null. A nested table is bracketed by
// openTable and closeTable.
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
    virtual void openTable(const char* key) = 0;
    virtual void openTable(int index) = 0;
    virtual void closeTable() = 0;
    virtual void beginVisit() = 0;
    virtual void endVisit() = 0;
};

}  // namespace lua
