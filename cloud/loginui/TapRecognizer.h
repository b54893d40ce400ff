#pragma once

#include <functional>

#include "cloud/loginui/View.h"

namespace qcs::ui {

// A tap on a view or anything inside it: a touch that ends within the view
// not far from where it began. shouldReceiveTouch (when set) decides per
// touch whether the recogniser sees it at all, which is how a recogniser on
// a background leaves its buttons' touches to the buttons. A recognised tap
// cancels the touch for the view it began on (cancelsTouchesInView).
class TapRecognizer {
public:
    // How far a tap may travel and still be one.
    static constexpr float SLOP = 10;

    explicit TapRecognizer(std::function<void(TapRecognizer&)> action) : m_action(std::move(action)) {}

    std::function<bool(const Touch&)> shouldReceiveTouch;
    bool cancelsTouchesInView = true;
    bool enabled = true;

    View* view() const { return m_view; }
    void attach(View* view) { m_view = view; }

    // Whether it takes the touch (enabled, and the delegate agrees).
    bool receives(const Touch& touch) const;
    // Whether a touch that began at start and ended at end is its tap.
    bool recognizes(Point start, Point end) const;
    void fire() {
        if (m_action) m_action(*this);
    }

private:
    std::function<void(TapRecognizer&)> m_action;
    View* m_view = nullptr;
};

}  // namespace qcs::ui
