#pragma once

namespace qcs {

namespace ui {
class Label;
}

// Fitting text to its control, as the platform's labels do when they adjust
// their font size to fit their width.
class SFit {
public:
    static constexpr int MINIMUM_SIZE = 8;
    // Smaller font sizes, down to MINIMUM_SIZE, until the text fits the
    // label's frame: one line within the width, or for more lines every
    // wrapped line within the width and all of them within the height.
    static void shrinkToFit(ui::Label& label);
    static bool fits(const ui::Label& label);
};

}  // namespace qcs
