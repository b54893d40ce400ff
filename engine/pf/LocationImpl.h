#pragma once

#include <vector>

#include "engine/lang/Object.h"
#include "engine/pf/LocationListener.h"

namespace pf {

// The listeners a location manager tells, in order (not owned).
class LocationImpl : public lang::Object {
public:
    std::vector<LocationListener*> listeners;
};

}  // namespace pf
