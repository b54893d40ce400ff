#pragma once

#include <map>
#include <string>
#include <vector>

#include "cloud/storage/Assets.h"
#include "engine/lang/FastDelegate4.h"
#include "cloud/core/Identity.h"
#include "engine/lang/Ptr.h"
#include "engine/net/HttpRequest.h"

namespace qcs {

// What both asset services share: the operations of the facade, the state
// of a load's progress, the cache look-ups, the progress reports and the
// download of one copy. An implementation object belongs to one facade and
// is used by one thread at a time.
class AssetsImpl {
public:
    using AssetInfo = Assets::AssetInfo;

    // identity must not be null; a reference to it is held.
    explicit AssetsImpl(Identity* identity);
    virtual ~AssetsImpl();
    AssetsImpl(const AssetsImpl&) = delete;
    AssetsImpl& operator=(const AssetsImpl&) = delete;

    // "assets_service/" + name when the name is valid and that file opens
    // for reading; otherwise "".
    virtual std::string getCachedPath(const std::string& name);
    // The registry hash "assets#" + name when getCachedPath finds the copy.
    virtual std::string getCachedHash(const std::string& name);
    virtual std::map<std::string, std::string> load(const std::vector<std::string>& names) = 0;
    virtual void load(const std::vector<std::string>& names, const Assets::LoadSuccess& onSuccess,
                      const Assets::Error& onError, const Assets::Progress& onProgress) = 0;
    virtual void loadMetadata(const std::vector<std::string>& names, const Assets::MetadataSuccess& onSuccess,
                              const Assets::Error& onError) = 0;
    virtual void loadMetadata(const Assets::MetadataSuccess& onSuccess, const Assets::Error& onError) = 0;

    // The app-data path of an asset's copy.
    static std::string cachePath(const std::string& name);

    // See Assets::setPlainHttpAllowed.
    bool plainHttpAllowed = true;

protected:
    // The progress function of downloads; received (the second value) is the
    // count of bytes of the current download. Posts a report of
    // finishedBytes + received when that value changed. Never cancels.
    bool httpProgressFunction(double, double received, double, double);

    // Whether the copy at cachePath(name) is current for info: its registry
    // hash `stored` is not empty and equals info.hash, and the file has
    // info.size bytes. A current copy's size joins the progress and
    // finishedBytes. A file that cannot be opened is logged (under
    // `function`) and is not current.
    bool useCachedCopy(const std::string& name, const AssetInfo& info, const std::string& stored,
                       const char* function);
    // The progress bookkeeping when the walk moves past `name`: it joins
    // loadedAssets with its path and leaves pendingAssets (first occurrence).
    void markLoaded(const std::string& name, const std::string& path);

    // Downloads info into its copy: the bytes stream to a temporary file that
    // replaces the copy, and the registry hash is written, only when the
    // answer was 200, the byte count equals info.size and, for a hash that is
    // a SHA-1 digest, the bytes match it; otherwise the previous copy and its
    // hash stay. Throws qcs::CloudServiceException: "Unable to save file to
    // device" for an invalid name (before anything is opened) and for engine
    // failures (logged), "Incorrect file size", "Incorrect file hash", and the
    // failures of loadFromServer that are cloud failures, unchanged.
    void loadFromServerAndSave(const AssetInfo& info);
    // One download of url to write; throws for a status other than 200
    // ("Unable to load resource " + url + " : " + body, the status as code).
    virtual std::string loadFromServer(const std::string& url, const net::HttpRequest::WriteFunction& write) = 0;
    // progressDelegate bound to httpProgressFunction when progressCallback
    // holds a target, else empty.
    const net::HttpRequest::ProgressFunction& bindProgress();

    lang::Ptr<Identity> identity;
    net::HttpRequest::ProgressFunction progressDelegate;
    double expectedBytes = 0;
    double finishedBytes = 0;
    double lastProgressBytes = 0;
    Assets::Progress progressCallback;
    std::map<std::string, std::string> loadedAssets;
    std::vector<std::string> pendingAssets;
};

}  // namespace qcs
