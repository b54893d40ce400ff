/*
 * Defines the service slot for MotionSource, with DesktopMotionSource as its default.
 */
#include "engine/pf/MotionSource.h"

#include "engine/pf/ServiceSlot.h"
#include "engine/pf/linux/DesktopMotionSource.h"

namespace pf {

PF_DEFINE_SERVICE_SLOT(MotionSource, DesktopMotionSource)

}  // namespace pf
