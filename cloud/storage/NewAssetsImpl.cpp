/*
 * Loads assets in two steps: one authenticated request fetches the records for the names, then the
 * records are walked and the copies that are not current are downloaded. Names the service does
 * not know end a load before the first download. The blocking load throws its failures, while the
 * callback forms turn cloud failures into a posted error. The walk keeps its progress in the base
 * class's fields, which the download's progress function reads.
 */
#include "cloud/storage/NewAssetsImpl.h"

#include "cloud/core/AuthenticatedHttpClient.h"
#include "cloud/core/CloudRegistry.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/core/HttpClient.h"
#include "cloud/core/Request.h"
#include "cloud/storage/AssetName.h"
#include "cloud/storage/NewAssetRequest.h"
#include "cloud/storage/ParseAssetInfo.h"
#include "cloud/storage/PostToMainThread.h"
#include "engine/lang/Log.h"
#include "engine/util/JSON.h"

namespace qcs {

namespace {

// Comes with the list of names that were not found; the other code comes with an empty list and
// the exception's message.
constexpr Assets::ErrorCode NOT_FOUND = -1;
constexpr Assets::ErrorCode CLOUD_FAILURE = -100;

void postError(const Assets::Error& onError, const std::vector<std::string>& requested,
               const std::vector<std::string>& failed, Assets::ErrorCode code, const std::string& message) {
    // Captures copies, as the caller's arguments may be gone when the main thread runs this.
    postToMainThread([=] { onError(requested, failed, code, message); });
}

}  // namespace

std::vector<std::string> NewAssetsImpl::parseFailedAssets(const std::string& text) {
    std::vector<std::string> failed;
    try {
        util::JSON document;
        document.parse(text);
        // A missing or malformed list is not taken as "nothing failed" when the parser throws; it
        // becomes a cloud failure.
        for (const util::JSON& name : document.getArray("failedAssets")) failed.push_back(name.getString());
    } catch (const util::JSON::JSONException&) {
        throw CloudServiceException("Could not parse failed Asset info response from server");
    }
    return failed;
}

NewAssetsImpl::AssetInfoResult NewAssetsImpl::fetchAssetInfo(const std::vector<std::string>& names) {
    NewAssetRequest request("assets");
    for (const std::string& name : names) request.addParameter({"name", name});
    std::string text;
    try {
        text = AuthenticatedHttpClient().get(identity.get(), request, 0).body;
    } catch (const CloudServiceException& e) {
        // Other codes are real failures and go on to the caller after being logged.
        if (e.getErrorCode() != 404) {
            lang::log::write("", __FILE__, "fetchAssetInfo", __LINE__, lang::log::LEVEL_WARNING,
                             "Caught exception while retrieving hash from assets: %d %s", e.getErrorCode(), e.what());
            throw;
        }
        // The service answers 404 when some names are unknown; its body says which.
        text = e.what();
    }
    AssetInfoResult result;
    // The same text is read twice, once for the records found and once for the unknown names, so a
    // partial answer can fill both.
    result.assets = parseAssetInfo(text);
    result.failedAssets = parseFailedAssets(text);
    return result;
}

// Walks the records in name order and returns the path of each. A failure throws out of the walk,
// but copies already saved by then stay in place.
std::map<std::string, std::string> NewAssetsImpl::loadFromAssetInfo(const std::map<std::string, AssetInfo>& assets) {
    std::map<std::string, std::string> result;
    pendingAssets.clear();
    for (const auto& record : assets) pendingAssets.push_back(record.first);
    expectedBytes = 0;
    finishedBytes = 0;
    lastProgressBytes = 0;
    // The total covers current copies too, because their sizes also count as finished: records of
    // 100 and 50 bytes give 150 whether or not one is cached.
    for (const auto& record : assets) expectedBytes += static_cast<double>(record.second.size);
    // Points at a key of the map, which stays valid because the map is not changed during the
    // walk.
    const std::string* previous = nullptr;
    for (const auto& [name, info] : assets) {
        if (!isValidAssetName(name)) throw CloudServiceException("Unable to save file to device");
        const std::string stored = CloudRegistry().read("assets#" + name);
        result[name] = cachePath(name);
        // An asset is marked when the walk reaches the next one. With "a" and "b", reports during
        // "b" show "a" loaded and "b" pending; the last asset is still pending when the walk ends.
        if (progressCallback && previous) markLoaded(*previous, result[*previous]);
        previous = &name;
        // A current copy has already been added to finishedBytes, so skipping the rest also avoids
        // counting it twice.
        if (useCachedCopy(name, info, stored, "loadFromAssetInfo")) continue;
        loadFromServerAndSave(info);
        // Added after the download, during which the progress function counted these bytes as
        // received.
        finishedBytes += static_cast<double>(info.size);
    }
    return result;
}

std::string NewAssetsImpl::loadFromServer(const std::string& url, const net::HttpRequest::WriteFunction& write) {
    const net::HttpResponse answer = HttpClient::instance()->get(Request(url), bindProgress(), write);
    // The throw leaves loadFromServerAndSave before close(), so an error answer cannot replace the
    // copy.
    if (answer.status != 200) throw CloudServiceException("Unable to load resource " + url + " : " + answer.body, answer.status);
    return answer.body;
}

std::map<std::string, std::string> NewAssetsImpl::load(const std::vector<std::string>& names) {
    AssetInfoResult result = fetchAssetInfo(names);
    // One unknown name fails the whole load, even if records for the others arrived.
    if (!result.failedAssets.empty()) throw CloudServiceException("One or more of requested assets not found");
    return loadFromAssetInfo(result.assets);
}

void NewAssetsImpl::load(const std::vector<std::string>& names, const Assets::LoadSuccess& onSuccess,
                         const Assets::Error& onError, const Assets::Progress& onProgress) {
    if (onProgress) progressCallback = onProgress;
    try {
        AssetInfoResult result = fetchAssetInfo(names);
        if (!result.failedAssets.empty()) {
            postError(onError, names, result.failedAssets, NOT_FOUND, "Assets not found");
            return;
        }
        std::map<std::string, std::string> paths = loadFromAssetInfo(result.assets);
        // Posted after the walk, so it follows the progress reports queued during it.
        postToMainThread([onSuccess, paths] { onSuccess(paths); });
    } catch (const CloudServiceException& e) {
        // The message is passed on but the exception's own code is replaced by the general one.
        postError(onError, names, {}, CLOUD_FAILURE, e.what());
    }
}

void NewAssetsImpl::loadMetadata(const std::vector<std::string>& names, const Assets::MetadataSuccess& onSuccess,
                                 const Assets::Error& onError) {
    try {
        AssetInfoResult result = fetchAssetInfo(names);
        if (!result.failedAssets.empty()) {
            postError(onError, names, result.failedAssets, NOT_FOUND, "Assets not found");
            return;
        }
        postToMainThread([onSuccess, assets = std::move(result.assets)] { onSuccess(assets); });
    } catch (const CloudServiceException& e) {
        postError(onError, names, {}, CLOUD_FAILURE, e.what());
    }
}

void NewAssetsImpl::loadMetadata(const Assets::MetadataSuccess& onSuccess, const Assets::Error& onError) {
    // An empty list sends the request without a name parameter.
    loadMetadata(std::vector<std::string>(), onSuccess, onError);
}

}  // namespace qcs
