#pragma once

#include <cstdint>
#include <string>

namespace gr {

// The effect-level properties of an effect file: "priority" (a decimal
// integer kept as a signed 8-bit value) and "sort" (none, backtofront,
// fronttoback, insideout, outsidein). Keys and sort words are compared in
// lower case.
class EffectProperties {
public:
    // Throws gr::GraphicsException "Unknown property for shader: {0}" and
    // "Unknown sort mode {0}" (with the text as written).
    void set(const std::string& key, const std::string& value);

    int8_t priority = 0;
    int sortMode = 0;
};

}  // namespace gr
