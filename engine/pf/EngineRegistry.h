#pragma once

#include "engine/util/JSON.h"

namespace pf {

// The engine's section of the settings registry, the root member "tessel"
// (the installation identifier, the app rater's record). Call it while a
// util::RegistryAccessor is held. An absent or null member becomes an empty
// object. A member of another kind holds nothing the engine wrote, and left
// alone it would make every start fail: it is logged (its kind, not its
// value) and replaced by an empty object.
util::JSON& engineSection(util::JSON& root);

}  // namespace pf
