/*
 * Resolves requested names to metadata records, then walks the names in order and downloads those
 * the cached copy cannot serve. The blocking load does the work and throws at the first failure;
 * the callback forms run on the calling thread too and only post the outcome to the main thread.
 * The byte counters and the pending list belong to the object and are reset by each load, so one
 * object takes one load at a time.
 */
#include "cloud/storage/OldAssetsImpl.h"

#include "cloud/core/AuthenticatedHttpClient.h"
#include "cloud/core/CloudRegistry.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/storage/AssetName.h"
#include "cloud/storage/OldAssetRequest.h"
#include "cloud/storage/ParseAssetInfo.h"
#include "cloud/storage/PostToMainThread.h"
#include "engine/lang/Log.h"

namespace qcs {

// Sends one "assetNames" parameter per name, so the key repeats in the request and an empty list
// sends none.
std::map<std::string, Assets::AssetInfo> OldAssetsImpl::fetchAssetInfo(const std::vector<std::string>& names) {
    OldAssetRequest request("asset");
    for (const std::string& name : names) request.addParameter({"assetNames", name});
    try {
        return parseAssetInfo(AuthenticatedHttpClient().get(identity.get(), request, 0).body);
    } catch (const CloudServiceException& e) {
        lang::log::write("", __FILE__, "fetchAssetInfo", __LINE__, lang::log::LEVEL_WARNING,
                         "Caught exception while retrieving hash from assets: %d %s", e.getErrorCode(), e.what());
        throw;
    }
}

// Returns a path for each name only if the whole walk succeeds. Files fetched before a failure are
// not undone, but their paths are lost with the exception.
std::map<std::string, std::string> OldAssetsImpl::load(const std::vector<std::string>& names) {
    std::map<std::string, std::string> result;
    std::map<std::string, AssetInfo> records = fetchAssetInfo(names);
    pendingAssets = names;
    expectedBytes = 0;
    finishedBytes = 0;
    // Summed as double because sizes are 32-bit: two records of 3000000000 bytes make 6000000000,
    // which would wrap in a uint32_t.
    for (const auto& record : records) expectedBytes += static_cast<double>(record.second.size);
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        // Checked before the name becomes part of a registry key and a file path, since the parser
        // passes on names unchecked.
        if (!isValidAssetName(name)) throw CloudServiceException("Unable to save file to device");
        const std::string stored = CloudRegistry().read("assets#" + name);
        // A name the answer left out walks on with an empty record, whose
        // download is refused.
        const AssetInfo& info = records[name];
        result[name] = cachePath(name);
        // A name is marked only when the walk reaches the next one: for names a and b, a is marked
        // at i = 1, when its path is already in result.
        if (progressCallback && i > 0) markLoaded(names[i - 1], result[names[i - 1]]);
        if (useCachedCopy(name, info, stored, "load")) continue;
        loadFromServerAndSave(info);
        finishedBytes += static_cast<double>(info.size);
    }
    return result;
}

std::string OldAssetsImpl::loadFromServer(const std::string& url, const net::HttpRequest::WriteFunction& write) {
    lang::Ptr<net::HttpRequest> request(new net::HttpRequest());
    if (progressCallback) request->setProgressFunction(bindProgress());
    request->setWriteFunction(write);
    const net::HttpResponse answer = request->executeGet(url);
    // The HTTP status becomes the exception's code, so a 404 is thrown as 404 rather than as a
    // general failure.
    if (answer.status != 200) throw CloudServiceException("Unable to load resource " + url + " : " + answer.body, answer.status);
    return answer.body;
}

void OldAssetsImpl::load(const std::vector<std::string>& names, const Assets::LoadSuccess& onSuccess,
                         const Assets::Error& onError, const Assets::Progress& onProgress) {
    // Set before the walk, because both load and loadFromServer test it. An empty onProgress
    // leaves an earlier callback in place.
    if (onProgress) progressCallback = onProgress;
    try {
        std::map<std::string, std::string> paths = load(names);
        postToMainThread([onSuccess, paths] { onSuccess(paths); });
    } catch (const CloudServiceException& e) {
        // Code and message are copied out now, since the exception is gone by the time the main
        // thread runs this.
        postToMainThread([onError, names, code = e.getErrorCode(), message = std::string(e.what())] {
            onError(names, {}, code, message);
        });
    }
}

void OldAssetsImpl::loadMetadata(const std::vector<std::string>& names, const Assets::MetadataSuccess& onSuccess,
                                 const Assets::Error& onError) {
    try {
        std::map<std::string, AssetInfo> records = fetchAssetInfo(names);
        postToMainThread([onSuccess, records] { onSuccess(records); });
    } catch (const CloudServiceException& e) {
        postToMainThread([onError, names, code = e.getErrorCode(), message = std::string(e.what())] {
            onError(names, {}, code, message);
        });
    }
}

void OldAssetsImpl::loadMetadata(const Assets::MetadataSuccess& onSuccess, const Assets::Error& onError) {
    try {
        // Bypasses fetchAssetInfo, as there are no names to send; onError therefore gets two empty
        // lists.
        std::map<std::string, AssetInfo> records =
            parseAssetInfo(AuthenticatedHttpClient().get(identity.get(), OldAssetRequest("allassets"), 0).body);
        postToMainThread([onSuccess, records] { onSuccess(records); });
    } catch (const CloudServiceException& e) {
        postToMainThread(
            [onError, code = e.getErrorCode(), message = std::string(e.what())] { onError({}, {}, code, message); });
    }
}

}  // namespace qcs
