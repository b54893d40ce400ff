/*
 * Reads the string settings an ad adapter needs and reports a configuration it cannot use. Reading
 * does not throw for a broken text; the adapter finds the gaps through value() and then calls
 * incomplete().
 */
#include "cloud/ads/AdNetworkConfig.h"

#include "cloud/ads/AdsSdkInterfaceDelegate.h"
#include "engine/lang/Log.h"
#include "engine/util/JSON.h"

namespace qcs::ads {

// Keys are read in the order given: with "appId" before "zoneId", a "zoneId" that is not a string
// still leaves "appId" in the result.
AdNetworkConfig AdNetworkConfig::read(const char* tag, const std::string& text, std::initializer_list<const char*> keys) {
    AdNetworkConfig config;
    try {
        util::JSON json;
        json.parse(text);
        for (const char* key : keys)
            if (json.hasKey(key)) config.values[key] = json.getString(key);
    } catch (const std::exception& e) {
        lang::log::write(tag, __FILE__, "load", __LINE__, lang::log::LEVEL_ERROR, "Failed to read config: %s",
                         e.what());
    }
    return config;
}

// A missing key and an empty string look the same to the caller, so one empty() test covers both.
std::string AdNetworkConfig::value(const std::string& key) const {
    auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
}

void AdNetworkConfig::incomplete(const char* tag, const std::string& text, AdsSdkInterfaceDelegate* delegate) {
    lang::log::write(tag, __FILE__, "load", __LINE__, lang::log::LEVEL_ERROR, "Incomplete config %s", text.c_str());
    if (delegate) delegate->onAdReady(false);
}

}  // namespace qcs::ads
