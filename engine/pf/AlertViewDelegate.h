#pragma once

#include "engine/lang/Object.h"
#include "engine/lang/WeakPtr.h"
#include "engine/pf/AlertBoxListener.h"

namespace pf {

class AlertBox;

// Turns the press of one shown alert into the listener's code. Each alert
// keeps its own delegate, with the button type it was shown with. It keeps
// the box and the listener by weak reference: one that is gone by the time
// of the press is not called.
class AlertViewDelegate : public lang::Object {
public:
    AlertViewDelegate(int buttonType, AlertBoxListener* listener, AlertBox* dialog);

    // Main thread.
    void clickedButtonAtIndex(int position);

    int m_buttonType;
    lang::WeakPtr<AlertBoxListener> m_listener;
    lang::WeakPtr<AlertBox> m_dialog;
};

}  // namespace pf
