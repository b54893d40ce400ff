/*
 * Defines the service slot for LocaleSource, with EnvironmentLocaleSource as its default.
 */
#include "engine/pf/LocaleSource.h"

#include "engine/pf/ServiceSlot.h"
#include "engine/pf/linux/EnvironmentLocaleSource.h"

namespace pf {

PF_DEFINE_SERVICE_SLOT(LocaleSource, EnvironmentLocaleSource)

}  // namespace pf
