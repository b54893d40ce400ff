/*
 * Reads the machine's details from uname and makes two ids: one derived from the machine id file,
 * the same on each call while that file is unchanged, and one random, stored in the registry and
 * reused.
 */
#include "pemberlock/core/standin/DeviceInfo.h"

#include <sys/utsname.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <random>

#include "engine/lang/Log.h"
#include "engine/util/RegistryAccessor.h"
#include "engine/util/SHA1.h"

namespace standin {

namespace {

utsname machine() {
    utsname u{};
    // A failed call leaves empty fields, so version and model read as empty strings.
    if (::uname(&u) != 0) u = utsname{};
    return u;
}

}  // namespace

std::string DeviceInfo::getOSName() {
    return "Linux";
}

std::string DeviceInfo::getOSVersion() {
    return machine().release;
}

std::string DeviceInfo::getModel() {
    return machine().machine;
}

std::string DeviceInfo::getManufacturer() {
    return "Linux";
}

std::string DeviceInfo::getDeviceID() {
    std::string id;
    std::ifstream in("/etc/machine-id");
    std::getline(in, id);
    // Machines with a missing or empty id file all share one digest.
    if (id.empty()) id = "unavailable";
    return util::sha1Hex("pemberlock:" + id);
}

std::string DeviceInfo::getInstallationID() {
    static const char* const KEY = "installationId";
    try {
        util::RegistryAccessor registry;
        util::JSON& root = registry.getRoot();
        if (root.hasKey(KEY) && root.get(KEY).isString()) return root.get(KEY).getString();
        std::random_device random;
        char text[33];
        // Each round writes 8 digits and a terminator, starting at 0, 8, 16 and 24; the next round
        // overwrites the terminator and the last one fills text[32].
        for (int i = 0; i < 4; ++i) std::snprintf(text + 8 * i, 9, "%08x", static_cast<unsigned>(random()));
        root[KEY] = std::string(text);
        registry.commit();
        return text;
    } catch (const std::exception& e) {
        lang::log::write("", __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                         "No installation id could be kept: %s", e.what());
        return std::string();
    }
}

}  // namespace standin
