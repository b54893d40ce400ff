#pragma once

#include <string>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace pf {

// The operating system, model, maker and screen density of the device.
// Every call asks the platform again (DevicePlatform).
class DeviceInfo : public lang::Object {
public:
    class DeviceInfoImpl : public lang::Object {
    public:
        // The raw hardware model code; "" when it cannot be read.
        std::string getModel();
    };

    DeviceInfo();
    ~DeviceInfo() override;

    std::string getOSName();
    std::string getOSVersion();
    std::string getModel();
    std::string getManufacturer();
    // 160 times the screen's scale, truncated; 160 when it reports none.
    static int getDPI();

private:
    lang::Ptr<DeviceInfoImpl> impl;
};

}  // namespace pf
