#pragma once

#include "engine/lang/Log.h"

// A log line of the social layer, with the caller's place.
#define SOCIAL_LOG(tag, level, ...) ::lang::log::write(tag, __FILE__, __func__, __LINE__, level, __VA_ARGS__)
