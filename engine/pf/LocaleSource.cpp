#include "engine/pf/LocaleSource.h"

#include "engine/pf/ServiceSlot.h"
#include "engine/pf/linux/SDLLocaleSource.h"

namespace pf {

PF_DEFINE_SERVICE_SLOT(LocaleSource, SDLLocaleSource)

}  // namespace pf
