/*
 * Defines the slot behind StorePage, with NoStorePage as the desktop default.
 */
#include "engine/pf/StorePage.h"

#include "engine/pf/ServiceSlot.h"
#include "engine/pf/linux/NoStorePage.h"

namespace pf {

PF_DEFINE_SERVICE_SLOT(StorePage, NoStorePage)

}  // namespace pf
