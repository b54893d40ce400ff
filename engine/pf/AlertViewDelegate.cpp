/*
 * Translates a pressed position using the button type its alert was shown with, and tells the
 * listener if that still exists; a destroyed box is passed on as null.
 */
#include "engine/pf/AlertViewDelegate.h"

#include "engine/pf/AlertBox.h"

namespace pf {

AlertViewDelegate::AlertViewDelegate(int buttonType, AlertBoxListener* listener, AlertBox* dialog)
    : m_buttonType(buttonType), m_listener(listener), m_dialog(dialog) {}

void AlertViewDelegate::clickedButtonAtIndex(int position) {
    AlertBoxListener* listener = m_listener.get();
    if (!listener) return;
    lang::Ptr<AlertBoxListener> keep = m_listener.lock();  // counted while it runs, when it is shared
    listener->onButtonPressed(m_dialog.get(), AlertBox::buttonCode(m_buttonType, position));
}

}  // namespace pf
