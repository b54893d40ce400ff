#pragma once

#include "engine/lang/event/Event.h"

namespace qcs {

// The cloud core's application-activated and application-deactivated
// events, made at start-up with fresh ids. The social manager and the
// friends list subscribe to them; nothing calls or posts them yet. Inline,
// so that they exist before the static objects of any file that includes
// this header.
inline const lang::event::Event<void()> APPLICATION_ACTIVATED;
inline const lang::event::Event<void()> APPLICATION_DEACTIVATED;

}  // namespace qcs
