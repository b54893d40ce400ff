#pragma once

namespace util {

// Receives the items of a JSON text without a util::JSON being built
// (util::visitJSONText). Keys are null for array elements.
class JSONVisitor {
public:
    virtual ~JSONVisitor() = default;

    virtual void visitString(const char* key, const char* value) = 0;
    virtual void visitNumber(const char* key, double value) = 0;
    virtual void visitBoolean(const char* key, bool value) = 0;
    virtual void visitNull(const char* key) = 0;
    virtual void beginObject(const char* key) = 0;
    virtual void endObject() = 0;
    virtual void beginArray(const char* key) = 0;
    virtual void endArray() = 0;
};

}  // namespace util
