/*
 * Answers questions about the machine from system files, the network interface list and uname. The
 * vendor identifier and the hardware address key share a path: machineId reads the id,
 * appSpecificMachineId checks it and derives a digest, and the caller shapes that digest. The
 * derivations and the os-release parser take their input as arguments, so they can run on any text
 * without the system files. Results are not cached.
 */
#include "engine/pf/linux/LinuxDevicePlatform.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/utsname.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/lang/String.h"
#include "engine/pf/HMAC.h"
#include "engine/util/BaseN.h"

namespace pf {

namespace {

// A small text file's first line, trimmed; "" when it cannot be read.
std::string readFirstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return "";
    return lang::trim(line);
}

// Reads at most limit bytes. A shorter file puts the stream in a failed state, yet gcount still
// tells how many bytes arrived, and the text is cut to that.
std::string readText(const char* path, size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    std::string text(limit, '\0');
    in.read(&text[0], static_cast<std::streamsize>(limit));
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

// Fixed ids of ours under which the vendor identifier and the hardware
// address key are derived from the machine id: two ids, so that neither
// value tells anything of the other.
const char kVendorAppId[] = "tessel-vendor-identifier-v1";
// Both texts must stay as they are: changing one changes the value derived from it on every
// machine.
const char kAddressKeyAppId[] = "tessel-hardware-address-key-v1";

// The machine id's text read from its file ("" when there is none).
std::string machineId() {
    std::string id = readFirstLine("/etc/machine-id");
    if (id.empty()) id = readFirstLine("/var/lib/dbus/machine-id");
    return id;
}

}  // namespace

std::string LinuxDevicePlatform::getMacAddress() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return UNAVAILABLE;
    // Sorted by interface name, so the answer does not depend on the order the system lists them:
    // of "wlan0" and "enp3s0" the second is returned.
    std::map<std::string, std::string> byName;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // ifa_addr can be null, and the cast below holds only for AF_PACKET entries.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET || !a->ifa_name) continue;
        if (a->ifa_flags & IFF_LOOPBACK) continue;
        const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
        if (ll->sll_halen != 6) continue;
        bool zero = true;
        for (int i = 0; i < 6; ++i) zero = zero && ll->sll_addr[i] == 0;
        if (zero) continue;
        // Six pairs of digits, five colons and the closing null make 18.
        char text[18];
        std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", ll->sll_addr[0], ll->sll_addr[1],
                      ll->sll_addr[2], ll->sll_addr[3], ll->sll_addr[4], ll->sll_addr[5]);
        byName.emplace(a->ifa_name, text);
    }
    freeifaddrs(list);
    return byName.empty() ? std::string(UNAVAILABLE) : byName.begin()->second;
}

std::string LinuxDevicePlatform::appSpecificMachineId(const std::string& machineId, const std::string& appId) {
    // A malformed or all-zero id gives "", which the vendor identifier turns into UNAVAILABLE and
    // the address key passes on as "".
    if (machineId.size() != 32) return "";
    bool allZero = true;
    for (char c : machineId) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return "";
        allZero = allZero && c == '0';
    }
    if (allZero) return "";
    // Keyed by the machine id: the derived value tells nothing about it.
    return hmacSha1Hex(lang::toLowerCase(machineId), appId);
}

std::string LinuxDevicePlatform::hardwareAddressKeyFromMachineId(const std::string& machineId) {
    std::string digest = appSpecificMachineId(machineId, kAddressKeyAppId);
    // The key is raw bytes, 20 from the 40 digits of a SHA-1 digest, and may contain null bytes.
    return digest.empty() ? "" : util::Hex::decode(digest);
}

std::string LinuxDevicePlatform::vendorIdentifierFromMachineId(const std::string& machineId) {
    std::string digest = appSpecificMachineId(machineId, kVendorAppId);
    if (digest.empty()) return UNAVAILABLE;
    // The first 16 bytes as a version-4 UUID text.
    std::string hex = digest.substr(0, 32);
    // Digit 13 holds the version and digit 17 the variant, which must be 8, 9, A or B. The low two
    // bits of the old digit choose: 'E' is 14, 14 & 3 is 2, so it becomes 'A'.
    hex[12] = '4';
    static const char kVariant[] = "89AB";
    int v = std::isdigit(static_cast<unsigned char>(hex[16])) ? hex[16] - '0' : hex[16] - 'A' + 10;
    hex[16] = kVariant[v & 3];
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20, 12);
}

std::string LinuxDevicePlatform::getIdentifierForVendor() {
    return vendorIdentifierFromMachineId(machineId());
}

std::string LinuxDevicePlatform::getHardwareAddressKey() {
    return hardwareAddressKeyFromMachineId(machineId());
}

std::string LinuxDevicePlatform::getAdvertisingIdentifier() {
    return UNAVAILABLE;
}

std::string LinuxDevicePlatform::getOSName() {
    return "Linux";
}

std::string LinuxDevicePlatform::versionFromOsRelease(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // The prefix is 11 characters long. VERSION_ID="22.04" gives 22.04; quotes go only as a
        // matching pair, and the first such line decides even if its value is empty.
        if (line.rfind("VERSION_ID=", 0) != 0) continue;
        std::string value = lang::trim(line.substr(11));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return "";
}

std::string LinuxDevicePlatform::getOSVersion() {
    std::string text = readText("/etc/os-release", 64 * 1024);
    // Read only when the first file gives no text. If the text names no version, the kernel
    // release is returned instead.
    if (text.empty()) text = readText("/usr/lib/os-release", 64 * 1024);
    std::string version = versionFromOsRelease(text);
    if (!version.empty()) return version;
    utsname u{};
    if (uname(&u) != 0) return "";
    return u.release;
}

std::string LinuxDevicePlatform::getModel() {
    utsname u{};
    if (uname(&u) != 0) return "";
    return u.machine;
}

std::string LinuxDevicePlatform::getManufacturer() {
    return readFirstLine("/sys/class/dmi/id/sys_vendor");
}

float LinuxDevicePlatform::getScreenScale() {
    return 1.0f;
}

}  // namespace pf
