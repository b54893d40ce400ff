#pragma once

#include "engine/lang/Object.h"

namespace pf {

class AlertBox;

// Told which button of an alert was pressed, as the code of AlertBox's table.
class AlertBoxListener : public lang::Object {
public:
    // On the main thread. box is null when the box was destroyed meanwhile.
    virtual void onButtonPressed(AlertBox* box, int code) = 0;
};

}  // namespace pf
