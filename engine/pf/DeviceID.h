#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace pf {

// The device's identifier and the platform's own identifiers, as the cloud
// services send them. Every call asks the platform again (DevicePlatform).
//
// The hardware address never leaves this class: where it stands for the
// device it is hashed under the machine's own secret
// (DevicePlatform::getHardwareAddressKey), which no program file holds, so
// whoever sees the identifier cannot recover the address by trying
// addresses. A device without a usable address or without that secret is
// identified by its vendor identifier, else by the installation identifier,
// never by a constant every such device would share.
class DeviceID : public lang::Object {
public:
    class Impl : public lang::Object {
    public:
        // The text the identifier is the hash of: the keyed hash of the
        // hardware address; for no address (or the placeholder address
        // "02:00:00:00:00:00") or no machine secret the vendor identifier;
        // without that the installation identifier.
        std::vector<char> getDeviceID();
        // At most "WLAN_MAC" (keyed hash of the address, when there is a
        // usable one and a machine secret), "IOS_IDFV" and "IOS_IDFA" (when available).
        std::map<std::string, std::string> getPlatformIDs() const;
        std::vector<char> getMacAddress() const;
        std::vector<char> getIdentifierForVendor() const;
        std::vector<char> getAdvertisingIdentifier() const;
    };

    DeviceID();
    ~DeviceID() override;

    // SHA-1 of Impl::getDeviceID as 40 upper-case hex digits.
    std::string getDeviceID();
    std::map<std::string, std::string> getPlatformIDs();

    // The hardware address of a device that hides its own.
    static constexpr const char* PLACEHOLDER_MAC = "02:00:00:00:00:00";

private:
    lang::Ptr<Impl> impl;
};

}  // namespace pf
