#pragma once

#include <cstdint>

namespace util {

// One value of a text being parsed; nodes live in a JSONBlockAllocator and
// their strings point into the parser's working copy of the text.
struct JSONParseNode {
    enum Kind : int32_t { Null = 0, Object = 1, Array = 2, String = 3, Integer = 4, Real = 5, Bool = 6 };

    JSONParseNode* parent;
    JSONParseNode* next;
    JSONParseNode* firstChild;
    JSONParseNode* lastChild;
    const char* key;  // null when the value has no key
    union {
        const char* string;
        int64_t integer;
        double real;
        int64_t boolean;
    } value;
    int32_t kind;
};

}  // namespace util
