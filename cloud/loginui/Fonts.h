#pragma once

#include <string>

#include "cloud/loginui/UIRect.h"

namespace qcs::ui {

// Text measuring for the views, with the engine's text engine: fonts by
// name and size in points. A font the platform lacks measures as nothing
// (0 by 0) and draws nothing. Main thread only.
class Fonts {
public:
    struct Metrics {
        float ascender = 0;
        float descender = 0;  // below the baseline, positive
        float lineHeight = 0;
    };
    // One line of text.
    static Size measure(const std::string& font, int size, const std::string& utf8);
    static Metrics metrics(const std::string& font, int size);
    static bool available(const std::string& font, int size);
    // Forgets the opened fonts (after the text engine was replaced).
    static void clear();
};

}  // namespace qcs::ui
