#include "engine/pf/DevicePlatform.h"

#include "engine/pf/ServiceSlot.h"
#include "engine/pf/linux/LinuxDevicePlatform.h"

namespace pf {

lang::Ptr<DevicePlatform> DevicePlatform::get() {
    return serviceSlot<DevicePlatform, LinuxDevicePlatform>().get();
}

void DevicePlatform::set(lang::Ptr<DevicePlatform> platform) {
    serviceSlot<DevicePlatform, LinuxDevicePlatform>().set(std::move(platform));
}

}  // namespace pf
