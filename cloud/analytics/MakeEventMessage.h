#pragma once

#include <cstdint>

#include "cloud/analytics/analyticsevents.pb.h"
#include "engine/lang/analytics/Event.h"

namespace qcs::analytics {

// The wire message of an engine event: its name; its time moved by
// clockOffsetSeconds and written as local time with milliseconds and the
// numeric zone offset (2014-05-06T13:45:12.042+0300; "" when it cannot be
// formatted); its parameters in ascending key order. No state; any thread.
Event makeEventMessage(const lang::analytics::Event& event, int32_t clockOffsetSeconds);

}  // namespace qcs::analytics
