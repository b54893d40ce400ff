#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "cloud/loginui/TapRecognizer.h"
#include "cloud/loginui/View.h"

namespace qcs {

// Tap recognisers of the login views. The toolkit's recogniser tells no
// location, so the one added here notes where its touch began (a tap ends
// within TapRecognizer::SLOP of it) and hands that, in window coordinates,
// to its action. The action holds the view only weakly and keeps it alive
// while it runs. It leaves the touch to the control under it too and takes
// none that began on a text field (the field's tap gives it the focus) or on
// a button (the button's own action answers it), except on the icons named:
// the error and hint icons whose bubbles the view's tap shows.
class STap {
public:
    using Action = std::function<void(ui::View& view, ui::Point window)>;
    static std::shared_ptr<ui::TapRecognizer> add(ui::View& view, Action action,
                                                  std::vector<const ui::View*> icons = {});
    // The point lies in the control (window coordinates, edges included);
    // false for no control.
    static bool inside(const ui::View* control, ui::Point window);
    // As inside, and the control is visible.
    static bool insideVisible(const ui::View* control, ui::Point window);
};

}  // namespace qcs
