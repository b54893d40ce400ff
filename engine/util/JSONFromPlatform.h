#pragma once

#include <string>

#include "engine/util/PlatformValue.h"

namespace util {

// JSON text of platform collections, written with util::JSONWriter so that
// strings and keys are escaped: outside input (a notification payload) cannot
// break or inject into the text. Dictionaries keep their enumeration order; a
// value of an unknown class is written as null. There is no native serializer
// on this platform, so the text is compact.
std::string toJSONString(const PlatformValue& dictionary);
void appendJSONValue(const PlatformValue& value, std::string& out);
void appendJSONDictionary(const PlatformValue& dictionary, std::string& out);

}  // namespace util
