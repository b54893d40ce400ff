/*
 * Links the scanner's tokens into a tree: scan() calls the builder as it reads, and the builder
 * appends each new node to the innermost open container, moving down on a begin and up on an end.
 * Nodes and string copies come from the caller's allocator, and nothing here frees them, not even
 * on failure.
 */
#include "engine/util/JSONTokenizer.h"

#include <cstring>

#include "engine/util/JSONScanner.h"

namespace util {

namespace {

// Turns the scanner's tokens into parse nodes.
struct TreeBuilder {
    using Key = JSONScanner::Key;

    JSONBlockAllocator& allocator;
    JSONParseNode* current = nullptr;
    JSONParseNode* root = nullptr;

    const char* copy(const char* data, size_t size) {
        // One byte more for the terminator, which the source bytes need not have.
        char* s = static_cast<char*>(allocator.allocate(size + 1));
        std::memcpy(s, data, size);
        s[size] = 0;
        return s;
    }

    JSONParseNode* make(int32_t kind, Key key) {
        auto* node = static_cast<JSONParseNode*>(allocator.allocate(sizeof(JSONParseNode)));
        node->parent = current;
        node->next = nullptr;
        node->firstChild = nullptr;
        node->lastChild = nullptr;
        // An empty key is still a key and gets a one-byte copy; only null data means no key.
        node->key = key.data ? copy(key.data, key.size) : nullptr;
        node->keySize = key.data ? key.size : 0;
        node->stringSize = 0;
        node->value.integer = 0;
        node->kind = kind;
        node->number = 0.0;
        if (current) {
            // Appending through lastChild keeps text order without walking the siblings; repeated
            // keys each keep their own node.
            if (current->lastChild)
                current->lastChild->next = node;
            else
                current->firstChild = node;
            current->lastChild = node;
        }
        return node;
    }

    void beginContainer(bool object, Key key) {
        JSONParseNode* node = make(object ? JSONParseNode::Object : JSONParseNode::Array, key);
        if (!current) root = node;
        // make() reads current as the new node's parent, so current may move only after it.
        current = node;
    }
    // For `{"a":[1]}` current goes object, array, object, null.
    void endContainer(bool) { current = current->parent; }
    void null(Key key) { make(JSONParseNode::Null, key); }
    void boolean(Key key, bool value) { make(JSONParseNode::Bool, key)->value.boolean = value ? 1 : 0; }
    void integer(Key key, int64_t integer, double number) {
        JSONParseNode* node = make(JSONParseNode::Integer, key);
        node->value.integer = integer;
        node->number = number;
    }
    void real(Key key, double number) { make(JSONParseNode::Real, key)->value.real = number; }
    void string(Key key, const char* data, size_t size) {
        JSONParseNode* node = make(JSONParseNode::String, key);
        node->value.string = copy(data, size);
        node->stringSize = size;
    }
};

}  // namespace

JSONParseNode* tokenizeJSON(char* text, char*& errorPosition, const char*& reason, int32_t& line,
                            JSONBlockAllocator& allocator) {
    JSONScanner scanner(text);
    TreeBuilder builder{allocator};
    JSONScanner::Error error;
    if (!scanner.scan(builder, error)) {
        errorPosition = text + error.offset;
        reason = error.reason;
        line = error.line;
        return nullptr;
    }
    return builder.root;
}

}  // namespace util
