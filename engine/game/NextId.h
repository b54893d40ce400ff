#pragma once

#include <cstdint>

namespace game {

// The process-wide id counter of entities and components: the first call
// returns 1, each call one more (wrapping past INT32_MAX). Main thread only.
int32_t nextId();

}  // namespace game
