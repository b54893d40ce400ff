#pragma once

#include "engine/pf/Location.h"

namespace pf {

// Hears location fixes, a refused permission and region entries and exits.
class LocationListener {
public:
    virtual ~LocationListener() = default;
    virtual void onLocationDenied() {}
    virtual void onLocationUpdated(const GeoCoordinate&) {}
    virtual void onRegionEntered(const Region&) {}
    virtual void onRegionExited(const Region&) {}
};

}  // namespace pf
