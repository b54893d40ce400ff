#pragma once

#include <string>

#include "engine/pf/DevicePlatform.h"

namespace pf {

// The device facts of a Linux machine:
// - the hardware address: of the first interface, by name, that is up or
//   not, is no loopback and has a non-zero address (getifaddrs, AF_PACKET);
// - the identifier for vendor: derived from the machine id
//   (/etc/machine-id, else /var/lib/dbus/machine-id) and a fixed id of
//   ours (the machine id's app-specific form), so apps of other makers
//   cannot correlate it with the machine id;
// - the hardware address key: the machine id's app-specific form under
//   another fixed id of ours; the machine id is no part of any program
//   file, so the address's hash cannot be undone elsewhere;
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
    std::string getHardwareAddressKey() override;
    std::string getOSName() override;
    std::string getOSVersion() override;
    std::string getModel() override;
    std::string getManufacturer() override;
    float getScreenScale() override;

    // The HMAC-SHA1 of appId keyed by a machine id's 32 hex digits (in
    // lower case), as 40 hex digits; "" when the text is not such an id (or
    // the null id).
    static std::string appSpecificMachineId(const std::string& machineId, const std::string& appId);
    // The vendor identifier made from a machine id ("unavailable" when the
    // text is not one).
    static std::string vendorIdentifierFromMachineId(const std::string& machineId);
    // The hardware address key made from a machine id, 20 bytes ("" when the
    // text is not one).
    static std::string hardwareAddressKeyFromMachineId(const std::string& machineId);
    // The VERSION_ID of an os-release text ("" when absent).
    static std::string versionFromOsRelease(const std::string& text);
};

}  // namespace pf
