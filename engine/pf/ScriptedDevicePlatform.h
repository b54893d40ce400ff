/*
 * Stands in for the device queries with plain public fields: each getter returns what its field
 * holds at the moment of the call, so a change between two calls shows in the second. Nothing is
 * read from the real machine. The starting values describe a Linux device without identifiers, so
 * a test sets just the fields it cares about.
 */
#pragma once

#include <string>

#include "engine/pf/DevicePlatform.h"

namespace pf {

// Answers whatever a test put in its fields.
class ScriptedDevicePlatform : public DevicePlatform {
public:
    std::string getMacAddress() override { return macAddress; }
    std::string getIdentifierForVendor() override { return identifierForVendor; }
    std::string getAdvertisingIdentifier() override { return advertisingIdentifier; }
    std::string getHardwareAddressKey() override { return hardwareAddressKey; }
    std::string getOSName() override { return osName; }
    std::string getOSVersion() override { return osVersion; }
    std::string getModel() override { return model; }
    std::string getManufacturer() override { return manufacturer; }
    float getScreenScale() override { return screenScale; }

    std::string macAddress = UNAVAILABLE;
    std::string identifierForVendor = UNAVAILABLE;
    std::string advertisingIdentifier = UNAVAILABLE;
    std::string hardwareAddressKey = "this machine's secret";
    std::string osName = "Linux";
    std::string osVersion = "12";
    std::string model = "x86_64";
    std::string manufacturer = "Tessel";
    float screenScale = 1.0f;
};

}  // namespace pf
