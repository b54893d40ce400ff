#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/event/Link.h"
#include "engine/lua/LuaObject.h"
#include "engine/lua/LuaState.h"
#include "engine/util/JSON.h"
#include "pemberlock/online/OnlineGame.h"
#include "pemberlock/online/QuilmCloudManager.h"

// The game's remote configuration: the bundle's default copy and the copy
// the cloud asset service downloads ("remote_configuration_server.zip"),
// both in the game's encrypted data-file format, handed to the scripts as
// "remoteConfigTable", "newestGameVersion" and "videoRewardConfiguration"
// followed by "EID_CLOUD_ASSET_CONFIGURATION_LOADED". The server copy counts
// only while its "configValidUpToVersion" is not below the game's version.
// A document is published only when all three tables were built from it, so
// a bad one changes nothing. Also forwards every asset's status and error
// events to the scripts. Main thread only.
class AssetDownloader : public lang::Object {
public:
    // Reads a data file (decrypted, entry 0 unpacked) by path; throws
    // lang::Exception when it cannot.
    using FileReader = std::function<std::vector<uint8_t>(const std::string& path)>;

    // readBundle: paths of the application bundle; readAppData: of the
    // app-data folder.
    AssetDownloader(lua::LuaState* state, OnlineGame* game, const std::string& dataFolder,
                    const lang::Ptr<QuilmCloudManager>& cloudManager, FileReader readBundle, FileReader readAppData);
    ~AssetDownloader() override;

    // The first call publishes the cached server copy, or else the default
    // one, and starts listening; later calls do nothing.
    void refresh();
    // Reads and publishes a document; throws lang::Exception when it does
    // not read (nothing is published then).
    void parseConfiguration(const std::string& text, bool fromServer);
    // Whether a server copy is meant for this version of the game.
    static bool isConfigurationValid(const util::JSON& document);

    void loadServerConfiguration();
    void onActivate(bool active);
    void onAssetStatusChanged(unsigned long id, int status);
    void onAssetError(unsigned long id, int error);

    static constexpr const char* SERVER_CONFIG_PATH = "assets_service/remote_configuration_server.zip";

    bool isRefreshed() const { return m_refreshed; }

private:
    lua::LuaObject m_luaObject;
    OnlineGame* m_game;
    std::string m_dataFolder;
    std::string m_defaultConfigPath;
    lang::Ptr<QuilmCloudManager> m_cloudManager;
    FileReader m_readBundle;
    FileReader m_readAppData;
    lang::Ptr<lang::event::Link> m_errorLink, m_statusLink, m_activateLink, m_availableLink;
    bool m_refreshed = false;
    // The asset id of the configuration whose SUCCESS was last read: every
    // asset's change re-announces the others' statuses, and the same
    // download is read once.
    unsigned long m_publishedAsset = 0;
};
