#pragma once

#include <string>

#include "engine/pf/DevicePlatform.h"

namespace pf {

// The device facts of a Linux machine:
// - the hardware address: of the first interface, by name, that is up or
//   not, is no loopback and has a non-zero address (getifaddrs, AF_PACKET);
// - the identifier for vendor: derived from the machine id
//   (/etc/machine-id, else /var/lib/dbus/machine-id) and a fixed id of
//   ours, so apps of other makers cannot correlate it with the machine id;
// - no advertising identifier;
// - OS name "Linux", its version from os-release's VERSION_ID (else the
//   kernel release), the model from uname's machine field, the maker from
//   the firmware's system vendor ("" when unreadable);
// - screen scale 1 (the desktop draws in pixels).
class LinuxDevicePlatform : public DevicePlatform {
public:
    std::string getMacAddress() override;
    std::string getIdentifierForVendor() override;
    std::string getAdvertisingIdentifier() override;
    std::string getOSName() override;
    std::string getOSVersion() override;
    std::string getModel() override;
    std::string getManufacturer() override;
    float getScreenScale() override;

    // The vendor identifier made from a machine id's 32 hex digits
    // ("unavailable" when the text is not such an id).
    static std::string vendorIdentifierFromMachineId(const std::string& machineId);
    // The VERSION_ID of an os-release text ("" when absent).
    static std::string versionFromOsRelease(const std::string& text);
};

}  // namespace pf
