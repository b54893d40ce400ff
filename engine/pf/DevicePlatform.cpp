/*
 * Defines DevicePlatform's service slot, with LinuxDevicePlatform as the desktop default.
 */
#include "engine/pf/DevicePlatform.h"

#include "engine/pf/ServiceSlot.h"
#include "engine/pf/linux/LinuxDevicePlatform.h"

namespace pf {

PF_DEFINE_SERVICE_SLOT(DevicePlatform, LinuxDevicePlatform)

}  // namespace pf
