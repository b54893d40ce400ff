#pragma once

#include "engine/lang/analytics/Event.h"

namespace lang::analytics {

// A back end that wants to see analytics events. The fan-out never owns one;
// onEvent runs on the reporting thread, so a listener guards its own state.
class Listener {
public:
    virtual void onEvent(const Event& event) = 0;
    // Parameters that apply to later events (kept or merged by the listener);
    // the fan-out itself never calls it.
    virtual void setCommonParameters(const Event& event) { (void)event; }
    virtual ~Listener() = default;
};

}  // namespace lang::analytics
