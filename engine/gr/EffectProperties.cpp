/*
 * Turns the text of a file-level effect property into a stored number, matching names without
 * regard to case and throwing on an unknown one.
 */
#include "engine/gr/EffectProperties.h"

#include <cstdlib>

#include "engine/gr/GraphicsException.h"
#include "engine/lang/String.h"

namespace gr {

void EffectProperties::set(const std::string& key, const std::string& value) {
    const std::string k = lang::toLowerCase(key);
    // A value of 200 is stored as -56, and text that does not start with a number gives 0.
    if (k == "priority") {
        // strtol saturates out-of-range text; the 8-bit store keeps the low byte.
        priority = int8_t(uint8_t(std::strtol(value.c_str(), nullptr, 10)));
        return;
    }
    if (k == "sort") {
        static const char* const kModes[] = {"none", "backtofront", "fronttoback", "insideout", "outsidein"};
        const std::string v = lang::toLowerCase(value);
        // The word's position in kModes is the stored mode, so "fronttoback" gives 2.
        for (int i = 0; i < 5; ++i) {
            if (v == kModes[i]) {
                sortMode = i;
                return;
            }
        }
        throw GraphicsException(lang::Format("Unknown sort mode {0}", value));
    }
    throw GraphicsException(lang::Format("Unknown property for shader: {0}", key));
}

}  // namespace gr
