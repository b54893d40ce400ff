#pragma once

#include "engine/game/Anchor.h"
#include "engine/lang/PropertyTypeName.h"
#include "engine/math/float4x4.h"

// Type names of the property types the scene adds.
namespace lang {
TESSEL_PROPERTY_TYPE_NAME(game::Anchor, "game::Anchor");
TESSEL_PROPERTY_TYPE_NAME(math::float4x4, "math::float4x4");
}  // namespace lang
