#pragma once

#include <cstdint>

#include "engine/util/JSONBlockAllocator.h"
#include "engine/util/JSONParseNode.h"

namespace util {

// One pass over zero-terminated JSON text (util::JSONScanner) that builds a
// tree of parse nodes in the allocator; the text is not written. Returns the
// root node (null when the text holds none), or null after storing the
// error's position, reason and line (from 1). Nesting deeper than
// JSON::MAX_DEPTH containers is an error. JSON::parse builds its value
// straight from the tokens instead; JSON::fromParseTree converts a tree.
JSONParseNode* tokenizeJSON(char* text, char*& errorPosition, const char*& reason, int32_t& line,
                            JSONBlockAllocator& allocator);

}  // namespace util
