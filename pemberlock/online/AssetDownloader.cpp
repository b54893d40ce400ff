/*
 * Loads a JSON configuration, turns it into Lua tables for the scripts, and keeps it up to date
 * from the cloud. refresh publishes a local copy first and only then links the event handlers.
 * After that, the asset service becoming available or the game becoming active asks for a
 * download, and the status handler reads the downloaded file through the same parseConfiguration
 * as the local copies. Errors in reading or parsing are caught by the callers, so the previously
 * published tables stay in use.
 */
#include "pemberlock/online/AssetDownloader.h"

#include <cstdio>

#include "engine/framework/Events.h"
#include "engine/lang/Exception.h"
#include "engine/lang/Format.h"
#include "engine/lang/Log.h"
#include "engine/lang/event/Events.h"
#include "engine/lua/JSONImporter.h"
#include "engine/lua/LuaStackGuard.h"
#include "engine/util/JSONTextVisit.h"
#include "pemberlock/online/CloudConfiguration.h"
#include "pemberlock/online/QuilmAssetService.h"

namespace {

// A member's low 32 bits, exact in the scripts (a float would not be).
double integer(const util::JSON& object, const char* key) {
    return object.getInt(key);
}

// A JSON value as a script table, built by the same importer the scripts' own
// JSON import uses.
lua::LuaTable importTable(lua::LuaState* state, const util::JSON& value) {
    // The value is written out as text and walked again, with the importer filling the table as
    // the visitor.
    lua::LuaTable table(state);
    lua::JSONImporter importer(&table);
    const std::string text = value.toString();
    util::visitJSONText(text.c_str(), importer);
    return table;
}

// Compares the parts as numbers, the first difference deciding: 1.9.0 against 1.10.0 gives -1,
// because 9 is less than 10.
int compareVersion(int a[3], int b[3]) {
    for (int i = 0; i < 3; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

}  // namespace

AssetDownloader::AssetDownloader(lua::LuaState* state, OnlineGame* game, const std::string& dataFolder,
                                 const lang::Ptr<QuilmCloudManager>& cloudManager, FileReader readBundle,
                                 FileReader readAppData)
    : m_luaObject(state),
      m_game(game),
      m_dataFolder(dataFolder),
      m_defaultConfigPath(dataFolder + "/config/remote_configuration_default.zip"),
      m_cloudManager(cloudManager),
      m_readBundle(std::move(readBundle)),
      m_readAppData(std::move(readAppData)) {}

AssetDownloader::~AssetDownloader() {
    // The handlers capture this and some use m_cloudManager, so the links are let go before the
    // manager.
    m_availableLink = nullptr;
    m_activateLink = nullptr;
    m_statusLink = nullptr;
    m_errorLink = nullptr;
    m_cloudManager = nullptr;
}

void AssetDownloader::refresh() {
    if (m_refreshed) return;
    // Set before the work, so a refresh that found no usable configuration is not repeated either.
    m_refreshed = true;
    try {
        // A lang::Exception from the read, the parse or the version check leads to the bundle's
        // copy below.
        const std::vector<uint8_t> bytes = m_readAppData(SERVER_CONFIG_PATH);
        parseConfiguration(std::string(bytes.begin(), bytes.end()), true);
    } catch (const lang::Exception&) {
        try {
            const std::vector<uint8_t> bytes = m_readBundle(m_defaultConfigPath);
            // Passing false skips the version check, so the default copy is not refused for its
            // age.
            parseConfiguration(std::string(bytes.begin(), bytes.end()), false);
        } catch (const lang::Exception& e) {
            lang::log::write("", __FILE__, "refresh", __LINE__, lang::log::LEVEL_WARNING,
                             "No remote configuration: %s", e.what());
        }
    }
    // The listeners are set up even when both copies failed, so a later download can still supply
    // the configuration.
    m_errorLink = lang::event::listen(QuilmAssetService::CLOUD_ASSET_ERROR,
                                      [this](unsigned long id, QuilmAssetService::ECloudAssetError error) {
                                          onAssetError(id, error);
                                      });
    m_statusLink = lang::event::listen(CloudAsset::CLOUD_ASSET_STATUS_CHANGED,
                                       [this](unsigned long id, CloudAsset::ECloudAssetStatus status) {
                                           onAssetStatusChanged(id, status);
                                       });
    m_availableLink = lang::event::listen(QuilmAssetService::ASSET_SERVICE_AVAILABLE, [this] { loadServerConfiguration(); });
    m_activateLink = lang::event::listen(framework::ACTIVATE, [this](bool active) { onActivate(active); });
}

void AssetDownloader::parseConfiguration(const std::string& text, bool fromServer) {
    util::JSON document;
    document.parse(text);
    // Checked before any table is built; the exception sends refresh to the default copy, while a
    // refused download is only logged.
    if (fromServer && !isConfigurationValid(document))
        throw lang::Exception(lang::Format("Invalid configuration version!"));

    lua::LuaState* state = m_luaObject.getState();
    lua::LuaTable config(state);
    // The members from here to "UI" are read with no test for their presence, unlike "campaigns"
    // and "ageGenderQuery" further down, which may be absent.
    const util::JSON& promo = document.get("quilm_id_promo_popup");
    config.set("quilm_id_promo_popup_starlimit1", integer(promo, "starlimit1"));
    config.set("quilm_id_promo_popup_starlimit2", integer(promo, "starlimit2"));
    config.set("quilm_id_promo_popup_starlimit3", integer(promo, "starlimit3"));
    const util::JSON& school = document.get("powerupschool_popup");
    config.set("powerupschool_popup_enabled", school.getBool("enabled"));
    config.set("powerupschool_popup_starlimit", integer(school, "starlimit"));
    const util::JSON& tip = document.get("powerup_tip_popup");
    config.set("powerup_tip_popup_enabled", tip.getBool("enabled"));
    config.set("powerup_tip_popup_frequency", integer(tip, "frequency"));
    // Each level becomes one flat key: name "L5" with type "bomb" is stored as "L5_type" = "bomb".
    // A repeated name overwrites the earlier entry.
    for (const util::JSON& level : tip.getArray("levels"))
        config.set(level.getString("name") + "_type", level.getString("type"));
    config.set("UI_unlockcodekeyboard_enabled", document.get("UI").getBool("unlockcodekeyboard_enabled"));

    // Keyed by campaign name, so the last of two equal names stays. Without the array the scripts
    // still get an empty table rather than nil.
    lua::LuaTable campaigns(state);
    if (document.hasArray("campaigns")) {
        for (const util::JSON& campaign : document.getArray("campaigns"))
            campaigns.set(campaign.getString("name"), importTable(state, campaign));
    }
    config.set("campaigns", campaigns);
    config.set("ageGenderQuery",
               document.hasObject("ageGenderQuery") ? importTable(state, document.get("ageGenderQuery"))
                                                    : lua::LuaTable(state));

    lua::LuaTable newest(state);
    const util::JSON& version = document.get("newestGameVersion");
    newest.set("major", integer(version, "major"));
    newest.set("minor", integer(version, "minor"));
    newest.set("change", integer(version, "change"));

    lua::LuaTable rewards(state);
    rewards.set("notAvailableIfMorePowerupsThan",
                integer(document.get("video_rewards"), "notAvailableIfMorePowerupsThan"));

    // Every table is built: only now do the scripts see them.
    lua::LuaObject& scripts = m_game->getScriptObject();
    scripts.set("remoteConfigTable", config);
    scripts.set("newestGameVersion", newest);
    scripts.set("videoRewardConfiguration", rewards);
    // Sent after the three sets, so a script that handles the event already finds the new tables.
    m_game->notifyEventManager("EID_CLOUD_ASSET_CONFIGURATION_LOADED", lua::LuaTable());
}

bool AssetDownloader::isConfigurationValid(const util::JSON& document) {
    // A server copy that states no limit is refused.
    if (!document.isObject() || !document.hasKey("configValidUpToVersion")) return false;
    const util::JSON& limit = document.get("configValidUpToVersion");
    int upTo[3] = {limit.getInt("major"), limit.getInt("minor"), limit.getInt("change")};
    int game[3] = {0, 0, 0};
    // A client version that does not read as three numbers cannot be compared, and the copy is
    // accepted.
    if (std::sscanf(CloudConfiguration::CLIENT_VERSION, "%d.%d.%d", &game[0], &game[1], &game[2]) != 3) return true;
    // The limit itself is included: with a limit of 2.3.0, game 2.3.0 compares as 0 and passes,
    // while game 2.3.1 compares as 1 and is refused.
    return compareVersion(game, upTo) <= 0;
}

void AssetDownloader::loadServerConfiguration() {
    try {
        if (!m_cloudManager) return;
        // The locked pointer keeps the service alive for the length of the call, and is null when
        // there is no such service.
        if (std::shared_ptr<QuilmAssetService> assets = m_cloudManager->getService<QuilmAssetService>().lock())
            assets->loadAsset(QuilmAssetService::REMOTE_CONFIGURATION);
    } catch (const lang::Exception& e) {
        lang::log::write("", __FILE__, "loadServerConfiguration", __LINE__, lang::log::LEVEL_WARNING,
                         "The remote configuration was not asked for: %s", e.what());
    }
}

void AssetDownloader::onActivate(bool active) {
    if (active) loadServerConfiguration();
}

void AssetDownloader::onAssetStatusChanged(unsigned long id, int status) {
    if (!m_cloudManager) return;
    std::shared_ptr<QuilmAssetService> assets = m_cloudManager->getService<QuilmAssetService>().lock();
    if (!assets) return;
    lang::Ptr<CloudAsset> asset = assets->findAsset(id);
    if (!asset) return;
    lua::LuaTable details(m_luaObject.getState());
    details.set("asset", asset->getName());
    details.set("filePath", asset->getPath());
    // Any status but SUCCESS for the published id forgets it, so a new download under the same id
    // is read again. For id 7, SUCCESS reads the file, a second SUCCESS is skipped, another status
    // resets the field to 0, and the next SUCCESS reads once more.
    if (status != CloudAsset::SUCCESS && id == m_publishedAsset) m_publishedAsset = 0;
    if (status == CloudAsset::SUCCESS && asset->getName() == QuilmAssetService::REMOTE_CONFIGURATION &&
        id != m_publishedAsset) {
        // Recorded before the read, so a file that fails to parse is not tried again at each
        // repeated SUCCESS.
        m_publishedAsset = id;
        try {
            // The asset's path is relative to the "assets_service/" folder of the app data.
            const std::vector<uint8_t> bytes = m_readAppData("assets_service/" + asset->getPath());
            parseConfiguration(std::string(bytes.begin(), bytes.end()), true);
        } catch (const lang::Exception& e) {
            lang::log::write("", __FILE__, "onAssetStatusChanged", __LINE__, lang::log::LEVEL_WARNING,
                             "The downloaded remote configuration was not used: %s", e.what());
        }
    }
    details.set("status", CloudAsset::statusText(status));
    // The status goes out for every asset found, even when its configuration was rejected, and
    // after any configuration event sent above.
    m_game->notifyEventManager("EID_CLOUD_ASSET_STATUS_CHANGED", details);
}

void AssetDownloader::onAssetError(unsigned long id, int error) {
    if (!m_cloudManager) return;
    std::shared_ptr<QuilmAssetService> assets = m_cloudManager->getService<QuilmAssetService>().lock();
    const char* name = QuilmAssetService::errorName(error);
    // An error code without a name is not forwarded.
    if (!assets || !name) return;
    lua::LuaTable details(m_luaObject.getState());
    details.set("error", name);
    // The asset may be unknown to the service; the event then carries only the error name.
    if (lang::Ptr<CloudAsset> asset = assets->findAsset(id)) details.set("asset", asset->getName());
    m_game->notifyEventManager("EID_CLOUD_ASSET_ERROR", details);
}
