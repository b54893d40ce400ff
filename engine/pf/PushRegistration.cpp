/*
 * Defines the service slot for push registration, with TokenFilePushRegistration as the desktop
 * one.
 */
#include "engine/pf/PushRegistration.h"

#include "engine/pf/ServiceSlot.h"
#include "engine/pf/linux/TokenFilePushRegistration.h"

namespace pf {

PF_DEFINE_SERVICE_SLOT(PushRegistration, TokenFilePushRegistration)

}  // namespace pf
