#pragma once

#include <string>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace pf {

// What the device facades ask the platform. Every call asks again; a value
// the platform does not have is the text "unavailable" (identifiers) or an
// empty text (descriptions).
class DevicePlatform : public lang::Object {
public:
    static constexpr const char* UNAVAILABLE = "unavailable";

    // The hardware address of the network interface as
    // "%02X:%02X:%02X:%02X:%02X:%02X".
    virtual std::string getMacAddress() = 0;
    // An identifier of this device that is the same for every app of one
    // maker (36-character UUID text).
    virtual std::string getIdentifierForVendor() = 0;
    // The advertising identifier (36-character UUID text).
    virtual std::string getAdvertisingIdentifier() = 0;
    // A secret of this machine that no program file holds, under which the
    // hardware address is hashed, so that an identifier made from it cannot
    // be traced back by trying addresses; stable on one machine. Empty when
    // the machine has none (then no identifier comes from the address).
    virtual std::string getHardwareAddressKey() = 0;
    virtual std::string getOSName() = 0;
    virtual std::string getOSVersion() = 0;
    // The raw hardware model code.
    virtual std::string getModel() = 0;
    virtual std::string getManufacturer() = 0;
    // The main screen's scale factor; 0 when it reports none.
    virtual float getScreenScale() = 0;

    // The platform in use; null restores the desktop one.
    static lang::Ptr<DevicePlatform> get();
    static void set(lang::Ptr<DevicePlatform> platform);
};

}  // namespace pf
