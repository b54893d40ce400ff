#pragma once

#include <string>

namespace standin {

// What the game reports of the machine until the platform's device services
// are built. Nothing here identifies the user: the device id is a digest of
// the machine id mixed with the game's own name, never the id itself.
class DeviceInfo {
public:
    static std::string getOSName();
    static std::string getOSVersion();
    static std::string getModel();
    static std::string getManufacturer();
    // 40 hex digits.
    static std::string getDeviceID();
    // Kept in the settings registry of the app-data folder, made on first use.
    static std::string getInstallationID();
};

}  // namespace standin
