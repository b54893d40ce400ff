#pragma once

#include <cstdint>

#include "engine/util/JSONBlockAllocator.h"
#include "engine/util/JSONParseNode.h"

namespace util {

// One pass over a zero-terminated working copy of JSON text, decoding
// strings in place. Returns the root node (null when the text holds none),
// or null after storing the error's position, reason and line (from 1).
// Nesting deeper than JSON::MAX_DEPTH containers is an error.
JSONParseNode* tokenizeJSON(char* text, char*& errorPosition, const char*& reason, int32_t& line,
                            JSONBlockAllocator& allocator);

}  // namespace util
