#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "testing/cloud/CloudService.h"

namespace localcloud {

// The asset files of the asset services ("assets" and "apdrive"), served by
// the cloud itself from its state:
//   GET  /cdn/NAME  the file (application/octet-stream), in chunks of the
//                   asset's chunk size when it has one; 404 {"error"} for a
//                   name not stored. No token: a file host needs none.
//   POST /cdn/NAME  stores the request's body as the asset NAME, for
//                   putting assets on a cloud run by hand (the real file host
//                   takes no uploads); "?chunk=N" serves it in N-byte chunks.
//                   200 with its record. A development route
//                   (DevelopmentRoute.h): 403 without the secret.
// NAME is the rest of the path, percent-decoded ("a/b.png" for
// "/cdn/a/b.png"). Scripts on "/cdn/NAME" give short or cut files.
//
// The record of an asset, as both asset services answer it: "name", "hash"
// (the SHA-1 of the bytes, 40 upper-case hex digits), "size", "cdnURL" (or
// "url" for an asset so set): the cloud's address, "/cdn/" and the name
// percent-encoded segment by segment; and "os", "distributionChannel" and
// "clientVersion" when set. The state: every asset.
class CdnService : public CloudService {
public:
    struct Asset {
        std::string bytes;
        std::string os, distributionChannel, clientVersion;
        bool cdnUrl = true;     // false: the address goes in "url"
        size_t chunkBytes = 0;  // 0: one piece
        int64_t chunkDelayMs = 0;
    };

    std::string name() const override;
    void addRoutes(Router& router) override;
    nlohmann::json saveState() const override;
    void loadState(const nlohmann::json& state) override;
    void reset() override;

    // Stores (or replaces) an asset.
    void put(const std::string& name, Asset asset);
    void put(const std::string& name, const std::string& bytes);
    // The record of the asset for a cloud at address; nullopt when unknown.
    std::optional<nlohmann::json> record(const std::string& name, const std::string& address) const;
    // Every asset's record, by name.
    std::vector<nlohmann::json> records(const std::string& address) const;
    // Where the asset's file is served.
    static std::string url(const std::string& name, const std::string& address);

private:
    mutable std::mutex m_lock;
    std::map<std::string, Asset> m_assets;
};

}  // namespace localcloud
