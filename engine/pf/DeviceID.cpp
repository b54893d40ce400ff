/*
 * Derives one identifier for the device and collects the platform's own ones. The device
 * identifier takes the first source that works: keyed hardware address, vendor identifier, then
 * installation identifier. Nothing is cached, so a source that appears or vanishes between calls
 * can change the result.
 */
#include "engine/pf/DeviceID.h"

#include <cstring>

#include "engine/pf/DevicePlatform.h"
#include "engine/pf/HMAC.h"
#include "engine/pf/InstallationID.h"
#include "engine/util/SHA1.h"

namespace pf {

namespace {

std::vector<char> bytes(const std::string& text) {
    return std::vector<char>(text.begin(), text.end());
}

std::string text(const std::vector<char>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Both excluded texts are constants shared by many devices, so hashing them would not tell devices
// apart.
bool usableMac(const std::string& mac) {
    return mac != DevicePlatform::UNAVAILABLE && mac != DeviceID::PLACEHOLDER_MAC;
}

// The address hashed under the machine's own secret; "" without a usable
// address or a secret (nothing then comes from the address).
std::string keyedMac(const std::string& mac) {
    if (!usableMac(mac)) return "";
    std::string key = DevicePlatform::get()->getHardwareAddressKey();
    if (key.empty()) return "";
    std::string digest = hmacSha1Hex(key, mac);
    // Clears this copy of the secret before its memory is released; a plain memset there could be
    // optimised away. The empty check above makes key[0] a real character.
    explicit_bzero(&key[0], key.size());
    return digest;
}

}  // namespace

std::vector<char> DeviceID::Impl::getMacAddress() const {
    return bytes(DevicePlatform::get()->getMacAddress());
}

std::vector<char> DeviceID::Impl::getIdentifierForVendor() const {
    return bytes(DevicePlatform::get()->getIdentifierForVendor());
}

std::vector<char> DeviceID::Impl::getAdvertisingIdentifier() const {
    return bytes(DevicePlatform::get()->getAdvertisingIdentifier());
}

// Reordering these sources would give existing devices a different identifier.
std::vector<char> DeviceID::Impl::getDeviceID() {
    std::string keyed = keyedMac(text(getMacAddress()));
    if (!keyed.empty()) return bytes(keyed);
    std::string vendor = text(getIdentifierForVendor());
    if (vendor != DevicePlatform::UNAVAILABLE) return bytes(vendor);
    // The prefix keeps this text distinct from a vendor identifier with the same characters.
    return bytes("installation:" + getInstallationID());
}

std::map<std::string, std::string> DeviceID::Impl::getPlatformIDs() const {
    std::map<std::string, std::string> ids;
    std::string keyed = keyedMac(text(getMacAddress()));
    // A source that is unavailable leaves its entry out altogether, so the map may be empty; there
    // is no fallback as in getDeviceID.
    if (!keyed.empty()) ids["WLAN_MAC"] = keyed;
    std::string vendor = text(getIdentifierForVendor());
    if (vendor != DevicePlatform::UNAVAILABLE) ids["IOS_IDFV"] = vendor;
    std::string advertising = text(getAdvertisingIdentifier());
    if (advertising != DevicePlatform::UNAVAILABLE) ids["IOS_IDFA"] = advertising;
    return ids;
}

DeviceID::DeviceID() : impl(new Impl) {}

DeviceID::~DeviceID() = default;

std::string DeviceID::getDeviceID() {
    // Hashing gives the result the same form whichever source supplied the text. An address has by
    // then been hashed twice, first under the machine's secret.
    return util::sha1Hex(text(impl->getDeviceID()));
}

std::map<std::string, std::string> DeviceID::getPlatformIDs() {
    return impl->getPlatformIDs();
}

}  // namespace pf
