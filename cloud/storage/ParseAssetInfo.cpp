/*
 * Turns the metadata answer into records keyed by name, all or nothing: one bad element throws and
 * discards the records already read. Callers need to handle only CloudServiceException, as JSON
 * errors are translated into it.
 */
#include "cloud/storage/ParseAssetInfo.h"

#include <cstdint>

#include "cloud/core/CloudServiceException.h"
#include "engine/util/JSON.h"

namespace qcs {

namespace {

std::string optionalString(const util::JSON& element, const char* name) {
    return element.hasString(name) ? element.getString(name) : std::string();
}

}  // namespace

std::map<std::string, Assets::AssetInfo> parseAssetInfo(const std::string& text) {
    std::map<std::string, Assets::AssetInfo> assets;
    try {
        util::JSON document;
        document.parse(text);
        for (const util::JSON& element : document.getArray("assets")) {
            Assets::AssetInfo info;
            info.name = element.getString("name");
            if (info.name.empty()) throw CloudServiceException("Received empty asset id from server");
            // The choice depends on the type, not the content: an empty "cdnURL" string still wins
            // over "url" and is then refused below.
            info.url = element.hasString("cdnURL") ? element.getString("cdnURL") : element.getString("url");
            if (info.url.empty()) throw CloudServiceException("Received empty asset URL from server");
            info.hash = element.getString("hash");
            // A size that does not fit the record is refused, never cut
            // (4294967306 would check the file against 10 bytes).
            const int64_t size = element.getInt64("size");
            // Both ends are tested before the cast: 4294967295 passes, while 4294967296 and -1
            // throw.
            if (size < 0 || size > int64_t(UINT32_MAX))
                throw CloudServiceException("Received invalid asset size from server");
            info.size = static_cast<uint32_t>(size);
            info.os = optionalString(element, "os");
            info.distributionChannel = optionalString(element, "distributionChannel");
            info.clientVersion = optionalString(element, "clientVersion");
            // The pair builds its key before its value, so info.name is copied before the record
            // is moved from. A repeated name leaves the first record untouched.
            assets.emplace(info.name, std::move(info));
        }
    } catch (const util::JSON::JSONException&) {
        throw CloudServiceException("Could not parse Asset info response from server");
    }
    return assets;
}

}  // namespace qcs
