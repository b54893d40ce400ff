#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qcs {

class AssetsImpl;
class Identity;

// Local copies of named remote assets. Each copy is the app-data file
// "assets_service/" + name; the registry value "assets#" + name holds the
// hash of the copy last downloaded whole. A copy is current for a record
// when that hash equals the record's and the file has the record's size;
// only copies that are missing or not current are downloaded.
//
// Every operation blocks its caller for the whole network work: call them
// on a worker thread. The callback forms post their outcome (and progress
// before it) to the main thread; the posted calls hold copies, so the facade
// may go as soon as an operation returns. One facade serves one thread at a
// time.
class Assets {
public:
    // A record of the asset services' metadata answers.
    struct AssetInfo {
        std::string name;  // never empty
        // Compared byte for byte as the copy's version. When it is a SHA-1
        // digest (40 hex digits) a download must also match it.
        std::string hash;
        std::string url;   // "cdnURL" when the answer gives one, else "url"; never empty
        std::string os;
        std::string distributionChannel;
        std::string clientVersion;
        uint32_t size = 0;  // the file's length in bytes
    };

    using ErrorCode = int32_t;

    using LoadSuccess = std::function<void(const std::map<std::string, std::string>& paths)>;
    using MetadataSuccess = std::function<void(const std::map<std::string, AssetInfo>& assets)>;
    using Error = std::function<void(const std::vector<std::string>& requested, const std::vector<std::string>& failed,
                                     ErrorCode code, const std::string& message)>;
    using Progress = std::function<void(const std::map<std::string, std::string>& loaded,
                                        const std::vector<std::string>& pending, double expectedBytes,
                                        double doneBytes)>;

    // implementation 1: the new service ("apdrive"); any other value the old
    // one ("assets"). The facade holds a reference to the identity. Throws
    // qcs::CloudServiceException "Assets::Assets: Invalid 'identity'
    // parameter." (-1) when identity is null.
    Assets(Identity* identity, int implementation);
    ~Assets();
    Assets(const Assets&) = delete;
    Assets& operator=(const Assets&) = delete;

    // Makes every copy current and returns asset name to local path; throws
    // qcs::CloudServiceException on failure.
    std::map<std::string, std::string> load(const std::vector<std::string>& names);
    // The callback forms and the cache look-ups of the implementation.
    void load(const std::vector<std::string>& names, const LoadSuccess& onSuccess, const Error& onError,
              const Progress& onProgress);
    void loadMetadata(const std::vector<std::string>& names, const MetadataSuccess& onSuccess, const Error& onError);
    void loadMetadata(const MetadataSuccess& onSuccess, const Error& onError);
    // "assets_service/" + name when that file opens, else "".
    std::string getCachedPath(const std::string& name);
    // false: a file whose address is plain http to a host other than this
    // machine is refused (qcs::CloudServiceException "Insecure asset address"),
    // for assets that must come whole from the service. Default true.
    void setPlainHttpAllowed(bool allowed);
    // The registry hash of a cached copy; "" without a copy.
    std::string getCachedHash(const std::string& name);

private:
    std::unique_ptr<AssetsImpl> m_impl;
};

}  // namespace qcs
