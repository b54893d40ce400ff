/*
 * Decides which touches a recogniser takes and which of them count as its tap.
 */
#include "cloud/loginui/TapRecognizer.h"

#include <cmath>

namespace qcs::ui {

bool TapRecognizer::receives(const Touch& touch) const {
    if (!enabled || !m_view) return false;
    return !shouldReceiveTouch || shouldReceiveTouch(touch);
}

bool TapRecognizer::recognizes(Point start, Point end) const {
    if (!m_view || !m_view->isVisible()) return false;
    // Measured per axis: 10 across and 10 down still passes, 11 along either does not.
    if (std::fabs(end.x - start.x) > SLOP || std::fabs(end.y - start.y) > SLOP) return false;
    return m_view->bounds().contains(m_view->fromWindow(end));
}

}  // namespace qcs::ui
