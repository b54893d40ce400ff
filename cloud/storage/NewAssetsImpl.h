#pragma once

#include <map>
#include <string>
#include <vector>

#include "cloud/storage/AssetsImpl.h"

namespace qcs {

// The new asset service ("apdrive", version "1", below the application):
// an answer 404 is read like 200, names the answer lists in "failedAssets"
// stop a load before any download, the walk follows the answer's records in
// name order, and downloads go through the cloud HTTP client. The callback
// forms report failed names with -1 "Assets not found" and every cloud
// failure with -100.
class NewAssetsImpl : public AssetsImpl {
public:
    struct AssetInfoResult {
        std::map<std::string, AssetInfo> assets;
        std::vector<std::string> failedAssets;
    };

    using AssetsImpl::AssetsImpl;

    std::map<std::string, std::string> load(const std::vector<std::string>& names) override;
    void load(const std::vector<std::string>& names, const Assets::LoadSuccess& onSuccess,
              const Assets::Error& onError, const Assets::Progress& onProgress) override;
    void loadMetadata(const std::vector<std::string>& names, const Assets::MetadataSuccess& onSuccess,
                      const Assets::Error& onError) override;
    void loadMetadata(const Assets::MetadataSuccess& onSuccess, const Assets::Error& onError) override;

    // The strings of the answer's array "failedAssets", in order; throws
    // qcs::CloudServiceException "Could not parse failed Asset info response
    // from server" (-1) when there is no such array of strings.
    static std::vector<std::string> parseFailedAssets(const std::string& text);

protected:
    std::string loadFromServer(const std::string& url, const net::HttpRequest::WriteFunction& write) override;

private:
    AssetInfoResult fetchAssetInfo(const std::vector<std::string>& names);
    std::map<std::string, std::string> loadFromAssetInfo(const std::map<std::string, AssetInfo>& assets);
};

}  // namespace qcs
