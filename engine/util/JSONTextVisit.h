#pragma once

#include <cjson/cJSON.h>

#include "engine/util/JSONVisitor.h"

namespace util {

// Parses text with cJSON and reports the contents of the root container to
// the visitor (the root itself is not reported). A null text does nothing.
// Throws lang::Exception "JSON parsing failed here: {0}" with the rest of the
// text from where parsing stopped; an exception from the visitor passes
// through, and the tree is freed on every path.
void visitJSONText(const char* text, JSONVisitor& visitor);

// Reports item and its following siblings, with their children.
void visitCJSONItems(const cJSON* item, JSONVisitor& visitor);

}  // namespace util
