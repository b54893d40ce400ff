/*
 * Defines the slot behind UrlOpener, with SDLUrlOpener as the desktop default.
 */
#include "engine/pf/UrlOpener.h"

#include "engine/pf/ServiceSlot.h"
#include "engine/pf/linux/SDLUrlOpener.h"

namespace pf {

PF_DEFINE_SERVICE_SLOT(UrlOpener, SDLUrlOpener)

}  // namespace pf
