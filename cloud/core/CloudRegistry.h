#pragma once

#include <string>

namespace qcs {

// The cloud's small persistent strings: string members of the settings
// registry's section "cloud". Every call goes through the registry under its
// lock (so it is atomic towards every other registry user) and caches
// nothing; any instance serves.
class CloudRegistry {
public:
    // Stores value under name, replacing whatever was there. A "cloud" member
    // that is not an object makes it throw util::JSON::BadType, storing nothing.
    void write(const std::string& name, const std::string& value);
    // The string under name; "" when there is none or it is not a string.
    std::string read(const std::string& name);
};

}  // namespace qcs
