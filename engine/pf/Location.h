#pragma once

#include <string>

namespace pf {

struct GeoCoordinate {
    double latitude = 0;
    double longitude = 0;
};

// A monitored circular region.
struct Region {
    long identifier = 0;
    GeoCoordinate centre;
    int radius = 0;  // metres
};

class Location {
public:
    // A position that cannot exist: no fix yet.
    static constexpr GeoCoordinate emptyGeoCoordinate{1000.0, 1000.0};
};

}  // namespace pf
