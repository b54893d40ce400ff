#pragma once

#include <cstdint>
#include <deque>

#include "engine/util/JSONVisitor.h"

namespace lua {

class LuaTable;

// Builds nested script tables from the events of util::visitJSONText. The
// items of the top-level container land in the root table (an array's from
// index 1); arrays become tables indexed from 1, and a null leaves a hole.
// Numbers are stored as the interpreter's doubles, unchanged.
class JSONImporter : public util::JSONVisitor {
public:
    struct State {
        LuaTable* table;  // owned, except the root's
        int32_t index;    // -1 for an object, else the next array index
    };

    explicit JSONImporter(LuaTable* root);
    ~JSONImporter() override;
    JSONImporter(const JSONImporter&) = delete;
    JSONImporter& operator=(const JSONImporter&) = delete;

    void visitString(const char* key, const char* value) override;
    void visitNumber(const char* key, double value) override;
    void visitBoolean(const char* key, bool value) override;
    void visitNull(const char* key) override;
    void beginObject(const char* key) override;
    void endObject() override;
    void beginArray(const char* key) override;
    void endArray() override;

private:
    template <typename V>
    void store(const char* key, const V& value);
    void begin(const char* key, int32_t index);
    void end();

    std::deque<State*> stack;
    LuaTable* root;
};

}  // namespace lua
