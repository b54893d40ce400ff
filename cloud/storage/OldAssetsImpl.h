#pragma once

#include <map>
#include <string>
#include <vector>

#include "cloud/storage/AssetsImpl.h"

namespace qcs {

// The old asset service ("assets", version "2.0"): records of the requested
// names, a walk over the requested names in their order, downloads through
// the HTTP layer with its own time-out. The callback forms pass the failure's
// own code, with an empty list of failed names.
class OldAssetsImpl : public AssetsImpl {
public:
    using AssetsImpl::AssetsImpl;

    std::map<std::string, std::string> load(const std::vector<std::string>& names) override;
    void load(const std::vector<std::string>& names, const Assets::LoadSuccess& onSuccess,
              const Assets::Error& onError, const Assets::Progress& onProgress) override;
    void loadMetadata(const std::vector<std::string>& names, const Assets::MetadataSuccess& onSuccess,
                      const Assets::Error& onError) override;
    void loadMetadata(const Assets::MetadataSuccess& onSuccess, const Assets::Error& onError) override;

protected:
    std::string loadFromServer(const std::string& url, const net::HttpRequest::WriteFunction& write) override;

private:
    // The records the service gives for names (a failure is logged, then thrown on).
    std::map<std::string, AssetInfo> fetchAssetInfo(const std::vector<std::string>& names);
};

}  // namespace qcs
