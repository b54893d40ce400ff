#pragma once

#include <list>
#include <memory>
#include <string>

#include "engine/lang/Ptr.h"
#include "engine/lang/event/Event.h"
#include "engine/lua/LuaObject.h"
#include "pemberlock/online/CloudAsset.h"
#include "pemberlock/online/CloudConfiguration.h"
#include "pemberlock/online/IQuilmCloudService.h"
#include "pemberlock/online/OnlineGame.h"

class QuilmCloudManager;

// The cloud asset service ("assets") and the scripts' "QuilmAssetService":
// named files downloaded once each (see CloudAsset), their status and path,
// and their removal from the list. Names are confined to the asset folder
// (no "..", no leading "/", no backslash, no NUL): any other is refused with
// the error ERROR_INVALID_ARGUMENT and starts nothing. A failed asset is
// downloaded again when it is asked for again. Main thread only.
class QuilmAssetService : public IQuilmCloudService, public lua::LuaObject {
public:
    enum ECloudAssetError {
        ERROR_INVALID_ARGUMENT = 0,
        ERROR_COULD_NOT_RESOLVE_HOST = 1,  // also every failure of no other kind
        ERROR_SSL_CONNECT_ERROR = 2,
        ERROR_404_FILE_NOT_FOUND = 3,
        // No connection to the host could be made or kept (refused, reset, cut).
        ERROR_COULD_NOT_CONNECT = 4,
        // The host did not answer in time.
        ERROR_TIMED_OUT = 5,
    };
    // The error's name for the scripts; nullptr for a value out of the table.
    static const char* errorName(int error);

    // Posted by initialize.
    static inline const lang::event::Event<void()> ASSET_SERVICE_AVAILABLE;
    // (asset id, error): posted by the workers; id 0 for a refused name.
    static inline const lang::event::Event<void(unsigned long, QuilmAssetService::ECloudAssetError)>
        CLOUD_ASSET_ERROR;

    // The one asset fetched only over https (or http to this machine).
    static constexpr const char* REMOTE_CONFIGURATION = "remote_configuration_server.zip";

    QuilmAssetService(QuilmCloudManager* manager, OnlineGame* game, std::shared_ptr<CloudConfiguration> configuration);
    ~QuilmAssetService() override;

    void initialize() override;
    bool requiresIdentity() override { return true; }
    void setActive(bool) override {}
    bool isBusy() override { return false; }
    std::string getName() override { return "assets"; }
    bool isAvailable() override { return m_configuration && m_configuration->getIdentity() != nullptr; }

    // Nothing before initialize, offline, or for a name listed and not failed.
    void loadAsset(const std::string& name);
    // False for an unknown or downloading asset.
    bool removeAsset(const std::string& name);
    lang::Ptr<CloudAsset> findAsset(unsigned long id) const;

    // The Lua functions.
    void luaLoadAsset(std::string name) { loadAsset(name); }
    std::string getAssetPath(std::string name);
    std::string getAssetStatus(std::string name);
    bool luaRemoveAsset(std::string name) { return removeAsset(name); }

    // The kind of a failed cloud call, by its message, or by its code when
    // that is the HTTP status 404.
    static ECloudAssetError classify(const std::string& message, int code);

private:
    lang::Ptr<CloudAsset> findByName(const std::string& name) const;

    std::shared_ptr<CloudConfiguration> m_configuration;
    std::list<lang::Ptr<CloudAsset>> m_assets;
    bool m_initialized = false;
};
