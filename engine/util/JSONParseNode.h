#pragma once

#include <cstddef>
#include <cstdint>

namespace util {

// One value of a text being parsed (util::tokenizeJSON); nodes and their
// zero-terminated strings live in a JSONBlockAllocator. The sizes count
// every byte: a string may hold zero bytes (an escaped \u0000).
struct JSONParseNode {
    enum Kind : int32_t { Null = 0, Object = 1, Array = 2, String = 3, Integer = 4, Real = 5, Bool = 6 };

    JSONParseNode* parent;
    JSONParseNode* next;
    JSONParseNode* firstChild;
    JSONParseNode* lastChild;
    const char* key;  // null when the value has no key
    size_t keySize;
    size_t stringSize;  // a String's bytes
    union {
        const char* string;
        int64_t integer;
        double real;
        int64_t boolean;
    } value;
    int32_t kind;
    // An Integer's double: the value itself from 2^63 up, where the integer
    // wraps, and -0.0 for "-0".
    double number;
};

}  // namespace util
