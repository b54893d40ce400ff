// JSON::parse, which builds the value straight from the tokens, and the
// conversion of a parse tree into a value.
#include <cstring>
#include <string>

#include "engine/util/JSON.h"
#include "engine/util/JSONParseNode.h"
#include "engine/util/JSONScanner.h"
#include "engine/util/JSONValueBuilder.h"

namespace util {

namespace {

JSON::ParseError keylessError(const std::string& objectKey) {
    return JSON::ParseError(
        lang::Format("Parsing JSON failed!\nReason: Object \"{0}\" contains value without key", objectKey), 0,
        std::string(), std::string());
}

// Hands a tree to the builder as the scanner would have handed its tokens
// (recursively: the tokenizer bounds the depth).
void feed(JSONValueBuilder& builder, const JSONParseNode& node) {
    JSONScanner::Key key{node.key, node.key ? node.keySize : 0};
    switch (node.kind) {
        case JSONParseNode::Null:
            builder.null(key);
            break;
        case JSONParseNode::Object:
        case JSONParseNode::Array:
            builder.beginContainer(node.kind == JSONParseNode::Object, key);
            for (const JSONParseNode* child = node.firstChild; child; child = child->next)
                feed(builder, *child);
            builder.endContainer(node.kind == JSONParseNode::Object);
            break;
        case JSONParseNode::String:
            builder.string(key, node.value.string, node.stringSize);
            break;
        case JSONParseNode::Integer:
            builder.integer(key, node.value.integer, node.number);
            break;
        case JSONParseNode::Real:
            builder.real(key, node.value.real);
            break;
        case JSONParseNode::Bool:
            builder.boolean(key, node.value.boolean != 0);
            break;
    }
}

}  // namespace

JSON& JSON::parse(const std::string& text) {
    if (text.empty()) {
        *this = JSON();
        return *this;
    }
    JSONScanner scanner(text.c_str(), text.size());
    JSONValueBuilder builder;
    JSONScanner::Error error;
    if (scanner.scan(builder, error) && !scanner.hadRoot()) {
        // Only a text whose first byte is a zero byte gets here.
        error = JSONScanner::Error{0, "Unexpected character", 1};
    } else if (!error.reason) {
        if (builder.keyless()) throw keylessError(builder.keylessObject());
        *this = builder.takeRoot();
        return *this;
    }
    std::string excerpt;
    for (size_t i = error.offset; i < text.size() && excerpt.size() < 80; ++i) {
        if (text[i] == '\n' || text[i] == 0) break;
        excerpt += text[i];
    }
    throw ParseError(lang::Format("Parsing JSON failed!\nReason: {0}\nLine: {1}\nInput: \"{2}\"",
                                  error.reason, error.line, excerpt),
                     error.line, error.reason, excerpt);
}

void JSON::fromParseTree(const JSONParseNode& node) {
    JSONValueBuilder builder;
    feed(builder, node);
    if (builder.keyless()) throw keylessError(builder.keylessObject());
    *this = builder.takeRoot();
}

}  // namespace util
