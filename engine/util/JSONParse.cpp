// JSON::parse and the conversion of a parse tree into a value.
#include <cstring>
#include <memory>

#include "engine/util/JSON.h"
#include "engine/util/JSONBlockAllocator.h"
#include "engine/util/JSONTokenizer.h"

namespace util {

JSON& JSON::parse(const std::string& text) {
    if (text.empty()) {
        *this = JSON();
        return *this;
    }
    std::unique_ptr<char[]> copy(new char[text.size() + 1]);
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    JSONBlockAllocator allocator(0x20000);
    char* errorPosition = nullptr;
    const char* reason = nullptr;
    int32_t line = 1;
    JSONParseNode* root = tokenizeJSON(copy.get(), errorPosition, reason, line, allocator);
    if (!root && !reason) {
        // Only a text whose first byte is a zero byte gets here.
        errorPosition = copy.get();
        reason = "Unexpected character";
        line = 1;
    }
    if (!root) {
        // The excerpt comes from the caller's text, so it shows the string
        // contents as written, not as partly decoded in the working copy.
        size_t offset = static_cast<size_t>(errorPosition - copy.get());
        std::string excerpt;
        for (size_t i = offset; i < text.size() && excerpt.size() < 80; ++i) {
            if (text[i] == '\n' || text[i] == 0) break;
            excerpt += text[i];
        }
        throw ParseError(lang::Format("Parsing JSON failed!\nReason: {0}\nLine: {1}\nInput: \"{2}\"", reason,
                                      line, excerpt),
                         line, reason, excerpt);
    }
    fromParseTree(*root);
    return *this;
}

void JSON::fromParseTree(const JSONParseNode& node) {
    switch (node.kind) {
        case JSONParseNode::Null:
            *this = JSON();
            break;
        case JSONParseNode::Object: {
            if (m_type != Object) *this = JSON(ObjectType());
            m_object.clear();
            for (const JSONParseNode* child = node.firstChild; child; child = child->next) {
                if (!child->key)
                    throw ParseError(
                        lang::Format(
                            "Parsing JSON failed!\nReason: Object \"{0}\" contains value without key",
                            node.key ? node.key : ""),
                        0, std::string(), std::string());
                m_object[child->key].fromParseTree(*child);
            }
            break;
        }
        case JSONParseNode::Array: {
            if (m_type != Array) *this = JSON(ArrayType());
            m_array.clear();
            size_t count = 0;
            for (const JSONParseNode* child = node.firstChild; child; child = child->next) ++count;
            m_array.resize(count);
            size_t i = 0;
            for (const JSONParseNode* child = node.firstChild; child; child = child->next)
                m_array[i++].fromParseTree(*child);
            break;
        }
        case JSONParseNode::String:
            *this = JSON(std::string(node.value.string));
            break;
        case JSONParseNode::Integer:
            *this = JSON();
            m_type = Number;
            m_integer = node.value.integer;
            m_number = static_cast<double>(node.value.integer);
            break;
        case JSONParseNode::Real:
            *this = node.value.real;
            break;
        case JSONParseNode::Bool:
            *this = node.value.boolean != 0;
            break;
    }
}

}  // namespace util
