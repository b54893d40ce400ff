#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/lang/Object.h"
#include "engine/pf/Location.h"
#include "engine/pf/LocationImpl.h"

namespace pf {

// Location fixes and region monitoring. This desktop build has no location
// service: nothing ever arrives on its own (isSupported is false), but the
// platform's callbacks below can be played, and keep the state and tell the
// listeners as on a device. Nothing in the game creates one.
class LocationManager : public lang::Object {
public:
    // The platform's accuracy and distance-filter values.
    static constexpr double ACCURACY_BEST = -1;
    static constexpr double ACCURACY_HUNDRED_METERS = 100;
    static constexpr double ACCURACY_KILOMETER = 1000;
    static constexpr double DISTANCE_FILTER_NONE = -1;

    // The platform's circular region.
    struct CircularRegion {
        GeoCoordinate centre;
        double radius = 0;
        std::string identifier;
    };

    // Accuracy a hundred metres, distance filter 100 m, no fix, no parent.
    LocationManager();
    LocationManager(float distanceFilter, int accuracyLevel, LocationImpl* parent);

    static bool isSupported() { return false; }
    static bool isGpsAvailable() { return true; }
    static int maxNumOfMonitoredRegions() { return 20; }

    void startUpdating() { m_updating = true; }
    void stopUpdating();
    // 1 m or more: that filter; less: none.
    void setDistanceFilter(float metres);
    // 0 a kilometre, 2 best, anything else a hundred metres.
    void setAccuracy(int level);
    void setParent(LocationImpl* parent) { m_parent = parent; }
    int getStatus() const { return m_status; }
    const GeoCoordinate* currentLocation() const { return &m_coordinate; }
    double desiredAccuracy() const { return m_accuracy; }
    double distanceFilter() const { return m_distanceFilter; }
    bool isUpdating() const { return m_updating; }

    void startMonitoringForRegions(const std::vector<Region>& regions);
    void stopMonitoringAllRegions();
    int numOfMonitoredRegions() const { return static_cast<int>(m_monitored.size()); }

    static CircularRegion toCLRegion(const Region& region);
    static Region toRegion(const std::optional<CircularRegion>& region);

    // The platform's callbacks.
    void didUpdateToLocation(const std::optional<GeoCoordinate>& location);
    void didFailWithError(int code, const std::string& description);
    void didEnterRegion(const std::optional<CircularRegion>& region);
    void didExitRegion(const std::optional<CircularRegion>& region);
    void monitoringDidFailForRegion(const CircularRegion& region);

private:
    template <class F>
    void tell(F f);

    int m_status = 0;
    GeoCoordinate m_coordinate = Location::emptyGeoCoordinate;
    LocationImpl* m_parent = nullptr;
    double m_accuracy = ACCURACY_HUNDRED_METERS;
    double m_distanceFilter = 100;
    bool m_updating = false;
    std::vector<CircularRegion> m_monitored;
};

}  // namespace pf
