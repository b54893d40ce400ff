#include "cloud/storage/ParseAssetInfo.h"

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
            info.url = element.hasString("cdnURL") ? element.getString("cdnURL") : element.getString("url");
            if (info.url.empty()) throw CloudServiceException("Received empty asset URL from server");
            info.hash = element.getString("hash");
            info.size = static_cast<uint32_t>(element.getInt64("size"));
            info.os = optionalString(element, "os");
            info.distributionChannel = optionalString(element, "distributionChannel");
            info.clientVersion = optionalString(element, "clientVersion");
            assets.emplace(info.name, std::move(info));
        }
    } catch (const util::JSON::JSONException&) {
        throw CloudServiceException("Could not parse Asset info response from server");
    }
    return assets;
}

}  // namespace qcs
