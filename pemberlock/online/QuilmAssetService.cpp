/*
 * Keeps a list of cloud assets by name and lets the scripts load, query and remove them. A load
 * must get past three checks (initialize has run, there is an identity, the name is valid); it
 * then reuses the listed asset or adds one with a fresh id, and the CloudAsset does the
 * downloading. Errors are reported as events carrying that id, which findAsset turns back into an
 * asset while it is still listed. For the scripts, classify reduces an error's text to a code and
 * errorName gives that code its name.
 */
#include "pemberlock/online/QuilmAssetService.h"

#include <algorithm>
#include <iterator>

#include "cloud/storage/AssetName.h"
#include "engine/lang/Log.h"
#include "engine/lang/event/Events.h"
#include "pemberlock/online/QuilmCloudManager.h"

namespace {

// Ids name assets in events that may arrive after an asset was removed: an
// id is never given twice in a process, so a late report reaches no other asset.
unsigned long nextAssetId() {
    static unsigned long next = 0;
    // Incremented before it is returned, so the first id is 1 and 0 stays free for the refused
    // names loadAsset reports.
    return ++next;
}

}  // namespace

QuilmAssetService::QuilmAssetService(QuilmCloudManager*, OnlineGame* game,
                                     std::shared_ptr<CloudConfiguration> configuration)
    : lua::LuaObject(game->getScriptObject().getState()),
      m_configuration(std::move(configuration)) {
    registerMethod("loadAsset", this, &QuilmAssetService::luaLoadAsset);
    registerMethod("getAssetPath", this, &QuilmAssetService::getAssetPath);
    registerMethod("getAssetStatus", this, &QuilmAssetService::getAssetStatus);
    registerMethod("removeAsset", this, &QuilmAssetService::luaRemoveAsset);
    getState()->getGlobals()->set("QuilmAssetService", static_cast<const lua::LuaTable&>(*this));
}

QuilmAssetService::~QuilmAssetService() {
    // The assets were built with the configuration's identity, so they are released first.
    m_assets.clear();
    m_configuration.reset();
}

void QuilmAssetService::initialize() {
    // Set before the event, so a listener that answers it with loadAsset is not turned away.
    m_initialized = true;
    lang::event::post(ASSET_SERVICE_AVAILABLE);
}

void QuilmAssetService::loadAsset(const std::string& name) {
    if (!m_initialized || !isAvailable()) return;
    if (!qcs::isValidAssetName(name)) {
        lang::log::write("", __FILE__, "loadAsset", __LINE__, lang::log::LEVEL_WARNING,
                         "Refusing a cloud asset name outside the asset folder");
        lang::event::post(CLOUD_ASSET_ERROR, 0ul, ERROR_INVALID_ARGUMENT);
        return;
    }
    lang::Ptr<CloudAsset> asset = findByName(name);
    // Only a listed asset that has failed and is not downloading gets past here; it is started
    // again under its old id.
    if (asset && (asset->isDownloading() || asset->getStatus() != CloudAsset::FAILURE)) return;
    if (!asset) {
        asset = new CloudAsset(name, m_configuration->getIdentity(), nextAssetId());
        m_assets.push_back(asset);
    }
    asset->startDownload(name != REMOTE_CONFIGURATION);
}

bool QuilmAssetService::removeAsset(const std::string& name) {
    lang::Ptr<CloudAsset> asset = findByName(name);
    if (!asset || asset->getStatus() == CloudAsset::DOWNLOADING) return false;
    // Only the list entry is dropped; loading the name again makes a new asset with a new id.
    m_assets.remove(asset);
    return true;
}

lang::Ptr<CloudAsset> QuilmAssetService::findAsset(unsigned long id) const {
    for (const lang::Ptr<CloudAsset>& asset : m_assets)
        if (asset->getId() == id) return asset;
    return nullptr;
}

lang::Ptr<CloudAsset> QuilmAssetService::findByName(const std::string& name) const {
    for (const lang::Ptr<CloudAsset>& asset : m_assets)
        if (asset->getName() == name) return asset;
    return nullptr;
}

std::string QuilmAssetService::getAssetPath(std::string name) {
    lang::Ptr<CloudAsset> asset = findByName(name);
    return asset ? asset->getPath() : std::string();
}

std::string QuilmAssetService::getAssetStatus(std::string name) {
    lang::Ptr<CloudAsset> asset = findByName(name);
    // A name that is not listed reads as IDLE.
    return CloudAsset::statusText(asset ? asset->getStatus() : CloudAsset::IDLE);
}

// The first match wins, so the order matters: "Failed to connect to host: Connection timed out"
// gives ERROR_COULD_NOT_CONNECT, not ERROR_TIMED_OUT.
QuilmAssetService::ECloudAssetError QuilmAssetService::classify(const std::string& message, int code) {
    const auto says = [&message](const char* text) { return message.find(text) != std::string::npos; };
    if (says("Couldn't resolve host name")) return ERROR_COULD_NOT_RESOLVE_HOST;
    if (says("404 Not Found") || code == 404) return ERROR_404_FILE_NOT_FOUND;
    if (says("SSL connect error")) return ERROR_SSL_CONNECT_ERROR;
    // The HTTP client's texts (libcurl's) for a connection refused, reset or cut short.
    if (says("Couldn't connect to server") || says("Failed to connect to") || says("Connection refused") ||
        says("Connection reset") || says("Recv failure") || says("Empty reply from server") ||
        says("transfer closed with"))
        return ERROR_COULD_NOT_CONNECT;
    if (says("did timeout") || says("timed out")) return ERROR_TIMED_OUT;
    return ERROR_COULD_NOT_RESOLVE_HOST;
}

const char* QuilmAssetService::errorName(int error) {
    // Indexed by the enum's values, so the order must follow ECloudAssetError.
    static const char* const names[] = {"ERROR_INVALID_ARGUMENT",   "ERROR_COULD_NOT_RESOLVE_HOST",
                                        "ERROR_SSL_CONNECT_ERROR",  "ERROR_404_FILE_NOT_FOUND",
                                        "ERROR_COULD_NOT_CONNECT",  "ERROR_TIMED_OUT"};
    if (error < 0 || error >= static_cast<int>(std::size(names))) return nullptr;
    return names[error];
}
