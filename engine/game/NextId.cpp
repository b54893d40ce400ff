#include "engine/game/NextId.h"

namespace game {

namespace {
uint32_t counter = 1;
}

int32_t nextId() {
    // Unsigned, so a very long run wraps instead of overflowing.
    return static_cast<int32_t>(counter++);
}

}  // namespace game
