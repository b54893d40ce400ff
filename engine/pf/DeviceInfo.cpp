/*
 * Answers questions about the device by forwarding them to the current DevicePlatform, the model
 * by way of impl. Only the density is computed here, from the platform's screen scale.
 */
#include "engine/pf/DeviceInfo.h"

#include <cmath>

#include "engine/pf/DevicePlatform.h"

namespace pf {

std::string DeviceInfo::DeviceInfoImpl::getModel() {
    return DevicePlatform::get()->getModel();
}

DeviceInfo::DeviceInfo() : impl(new DeviceInfoImpl) {}

DeviceInfo::~DeviceInfo() = default;

std::string DeviceInfo::getOSName() {
    return DevicePlatform::get()->getOSName();
}

std::string DeviceInfo::getOSVersion() {
    return DevicePlatform::get()->getOSVersion();
}

std::string DeviceInfo::getModel() {
    return impl->getModel();
}

std::string DeviceInfo::getManufacturer() {
    return DevicePlatform::get()->getManufacturer();
}

// A scale of 1.33 gives 212, NaN fails the first comparison, and 64 is the largest scale accepted.
int DeviceInfo::getDPI() {
    float scale = DevicePlatform::get()->getScreenScale();
    // A scale that is not a positive finite number is no report at all.
    if (!(scale > 0.0f) || !std::isfinite(scale) || scale > 64.0f) return 160;
    return static_cast<int>(160.0f * scale);
}

}  // namespace pf
