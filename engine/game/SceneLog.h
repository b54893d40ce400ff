#pragma once

#include "engine/lang/Log.h"

// Log lines of the scene, stamped with the caller's place.
#define GAME_LOG(tag, level, ...) ::lang::log::write(tag, __FILE__, __func__, __LINE__, level, __VA_ARGS__)
