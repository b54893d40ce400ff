/*
 * Turns a tree of platform values into JSON text. The entry points funnel into one recursive walk
 * that hands each node to a single JSONWriter, and the finished text is appended to the caller's
 * string in one step. The dictionary entry points check the top level first, so they yield an
 * object whatever kind they are given.
 */
#include "engine/util/JSONFromPlatform.h"

#include "engine/util/JSONWriter.h"

namespace util {

namespace {

void emit(const PlatformValue& value, const std::string& key, JSONWriter& writer) {
    switch (value.kind()) {
        case PlatformValue::Dictionary:
            writer.beginObject(key);
            for (const std::string& k : value.keys()) emit(value.valueForKey(k), k, writer);
            writer.endObject();
            break;
        case PlatformValue::String:
            writer.visit(key, value.utf8());
            break;
        case PlatformValue::Number: {
            // Through a value, for the integer form of any double.
            JSON number;
            number = value.numberValue();
            number.accept(key, writer);
            break;
        }
        case PlatformValue::Array: {
            writer.beginArray(key);
            // Elements have no name, so they go down with an empty key, as the top-level value
            // does.
            for (const PlatformValue& element : value.elements()) emit(element, std::string(), writer);
            writer.endArray();
            break;
        }
        case PlatformValue::Null:
        case PlatformValue::Other:
            writer.visit(key);
            break;
    }
}

}  // namespace

void appendJSONValue(const PlatformValue& value, std::string& out) {
    JSONWriter writer(0);
    emit(value, std::string(), writer);
    // Appended only after the whole walk, so an exception on the way leaves out as it was.
    out += writer.getString();
}

void appendJSONDictionary(const PlatformValue& dictionary, std::string& out) {
    if (!dictionary.isKind(PlatformValue::Dictionary)) {
        out += "{}";
        return;
    }
    appendJSONValue(dictionary, out);
}

std::string toJSONString(const PlatformValue& dictionary) {
    std::string out;
    appendJSONDictionary(dictionary, out);
    return out;
}

}  // namespace util
