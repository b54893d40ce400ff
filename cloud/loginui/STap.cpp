/*
 * Ties a tap's location to its action through one shared point. The touch filter writes the point
 * when it accepts a touch, and the recogniser's action reads it when the tap fires. The hit tests
 * then let that action find what lay under the point.
 */
#include "cloud/loginui/STap.h"

#include <algorithm>

#include "cloud/loginui/Button.h"
#include "cloud/loginui/TextField.h"

namespace qcs {

std::shared_ptr<ui::TapRecognizer> STap::add(ui::View& view, Action action, std::vector<const ui::View*> icons) {
    auto where = std::make_shared<ui::Point>();
    // Needs a view already owned by a shared_ptr; otherwise this stays empty and the action does
    // not run.
    std::weak_ptr<ui::View> weak = view.weak_from_this();
    auto recognizer = std::make_shared<ui::TapRecognizer>([weak, where, action](ui::TapRecognizer&) {
        if (std::shared_ptr<ui::View> held = weak.lock()) action(*held, *where);
    });
    // The touched control still gets its touch.
    recognizer->cancelsTouchesInView = false;
    recognizer->shouldReceiveTouch = [where, icons = std::move(icons)](const ui::Touch& touch) {
        if (dynamic_cast<const ui::TextField*>(touch.view)) return false;
        if (dynamic_cast<const ui::Button*>(touch.view) &&
            std::find(icons.begin(), icons.end(), touch.view) == icons.end())
            return false;
        *where = touch.location;
        return true;
    };
    view.addGestureRecognizer(recognizer);
    return recognizer;
}

bool STap::inside(const ui::View* control, ui::Point window) {
    // The point is converted first, because bounds are in the control's own coordinates.
    return control && control->bounds().contains(control->fromWindow(window));
}

bool STap::insideVisible(const ui::View* control, ui::Point window) {
    return control && control->isVisible() && inside(control, window);
}

}  // namespace qcs
