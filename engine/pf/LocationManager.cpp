/*
 * Keeps the state of location updates and passes platform callbacks on to the parent's listeners.
 * Each fix, failure or region callback first updates or converts its data, then goes through tell,
 * so a listener that asks the manager sees the new state. Monitored regions are only a stored
 * list; the region callbacks do not check against it.
 */
#include "engine/pf/LocationManager.h"

#include <cstdlib>

#include "engine/lang/Log.h"

namespace pf {

LocationManager::LocationManager() = default;

LocationManager::LocationManager(float distanceFilter, int accuracyLevel, LocationImpl* parent) : m_parent(parent) {
    setAccuracy(accuracyLevel);
    setDistanceFilter(distanceFilter);
}

template <class F>
void LocationManager::tell(F f) {
    if (!m_parent) return;
    // Loops over a copy, so a listener may change the parent's list during the call; such changes
    // count from the next round.
    std::vector<LocationListener*> listeners = m_parent->listeners;
    for (LocationListener* l : listeners) f(l);
}

// The last coordinate and the monitored regions stay.
void LocationManager::stopUpdating() {
    m_status = 0;
    m_updating = false;
}

void LocationManager::setDistanceFilter(float metres) {
    // 0.5 gives no filter, 1 gives 1 m; a value that is not a number fails the comparison and
    // gives none.
    m_distanceFilter = metres >= 1.0f ? metres : DISTANCE_FILTER_NONE;
}

void LocationManager::setAccuracy(int level) {
    m_accuracy = level == 0 ? ACCURACY_KILOMETER : level == 2 ? ACCURACY_BEST : ACCURACY_HUNDRED_METERS;
}

void LocationManager::startMonitoringForRegions(const std::vector<Region>& regions) {
    // Adds to what is already monitored; a region given twice counts twice.
    for (const Region& r : regions) m_monitored.push_back(toCLRegion(r));
    lang::log::write("LocationManager", __FILE__, __func__, __LINE__, lang::log::LEVEL_INFO,
                     "startMonitoringForRegions: number of regions to monitor: %zu", regions.size());
}

void LocationManager::stopMonitoringAllRegions() {
    m_monitored.clear();
    lang::log::write("LocationManager", __FILE__, __func__, __LINE__, lang::log::LEVEL_INFO,
                     "stopMonitoringAllRegions");
}

LocationManager::CircularRegion LocationManager::toCLRegion(const Region& region) {
    return CircularRegion{region.centre, static_cast<double>(region.radius), std::to_string(region.identifier)};
}

Region LocationManager::toRegion(const std::optional<CircularRegion>& region) {
    Region r;
    if (!region) return r;
    // Reverses toCLRegion: "42" gives 42. Text that does not start with a number gives 0.
    r.identifier = std::strtol(region->identifier.c_str(), nullptr, 10);
    r.centre = region->centre;
    // Cuts off the fraction: 99.9 becomes 99.
    r.radius = static_cast<int>(region->radius);
    return r;
}

void LocationManager::didUpdateToLocation(const std::optional<GeoCoordinate>& location) {
    // A missing location becomes 0, 0 and still counts as a fix.
    m_coordinate = location ? *location : GeoCoordinate{0, 0};
    m_status = 1;
    GeoCoordinate c = m_coordinate;
    tell([&](LocationListener* l) { l->onLocationUpdated(c); });
}

void LocationManager::didFailWithError(int code, const std::string& description) {
    m_status = 0;
    lang::log::write("LocationManager", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR, "Error: %s",
                     description.c_str());
    // Only code 1 counts as a refused permission; after other errors updating stays on and
    // listeners hear nothing.
    if (code != 1) return;
    stopUpdating();
    tell([](LocationListener* l) { l->onLocationDenied(); });
}

void LocationManager::didEnterRegion(const std::optional<CircularRegion>& region) {
    // A missing region reaches the listeners as a default one, with identifier and radius 0.
    Region r = toRegion(region);
    tell([&](LocationListener* l) { l->onRegionEntered(r); });
}

void LocationManager::didExitRegion(const std::optional<CircularRegion>& region) {
    Region r = toRegion(region);
    tell([&](LocationListener* l) { l->onRegionExited(r); });
}

void LocationManager::monitoringDidFailForRegion(const CircularRegion& region) {
    lang::log::write("LocationManager", __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                     "monitoringDidFailForRegion: %s", region.identifier.c_str());
}

}  // namespace pf
