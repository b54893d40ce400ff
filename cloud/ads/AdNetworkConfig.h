#pragma once

#include <initializer_list>
#include <map>
#include <string>

namespace qcs::ads {

class AdsSdkInterfaceDelegate;

// The keys an ad-network adapter reads from its configuration (a JSON
// object; each key, when present, must be a string). A text that cannot be
// read, or a key of another type, is logged under the adapter's tag
// ("Failed to read config: %s") and ends the reading with what was read.
struct AdNetworkConfig {
    std::map<std::string, std::string> values;

    static AdNetworkConfig read(const char* tag, const std::string& text, std::initializer_list<const char*> keys);
    std::string value(const std::string& key) const;

    // "Incomplete config %s", and the adapter reports not ready, so that the
    // placement fails instead of loading for ever.
    static void incomplete(const char* tag, const std::string& text, AdsSdkInterfaceDelegate* delegate);
};

}  // namespace qcs::ads
