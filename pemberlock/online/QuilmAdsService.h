#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "cloud/ads/Manager.h"
#include "cloud/ads/Renderer.h"
#include "cloud/ads/RewardListener.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/event/Link.h"
#include "engine/lua/LuaObject.h"
#include "pemberlock/online/CloudConfiguration.h"
#include "pemberlock/online/IQuilmCloudService.h"
#include "pemberlock/online/OnlineGame.h"

class QuilmCloudManager;

// The scripts' "QuilmAds" over the cloud ads manager ("ads"): placements
// declared, shown, hidden and clicked from the scripts; the manager's
// notices, ads the game draws itself (an image becomes the sprite
// "AD_" + placement, pivoted at its centre) and rewarded-ad results reported
// to the scripts' optional callbacks on the same object. The manager is made
// by initialize; before that every function but "trackConversion" and
// "startSession" does nothing. After "startSession", coming back from more
// than ten minutes away starts a new ad session. Main thread only.
class QuilmAdsService : public lua::LuaObject,
                        public IQuilmCloudService,
                        public qcs::ads::Manager::Listener,
                        public qcs::ads::Renderer,
                        public qcs::ads::RewardListener {
public:
    // The client version the ads service is told.
    static constexpr const char* VERSION = CloudConfiguration::CLIENT_VERSION;
    // Away longer than this (ms) starts a new session.
    static constexpr int32_t SESSION_PAUSE_MS = 599999;

    QuilmAdsService(QuilmCloudManager* manager, OnlineGame* game);
    ~QuilmAdsService() override;

    // Makes the manager (a failure leaves the service as it was and the
    // exception goes on), then "serviceAvailable".
    void initialize() override;
    bool requiresIdentity() override { return true; }
    void setActive(bool active) override;
    bool isBusy() override { return false; }
    std::string getName() override { return "ads"; }
    bool isAvailable() override { return m_manager != nullptr; }

    void onAdStateChanged(const std::string& placement, int32_t state) override;
    void onAdSizeChanged(const std::string& placement, int32_t width, int32_t height) override;
    bool onAdAction(const std::string& placement, const std::string& action) override;
    // An image ("image/png", "image/jpeg", "image/jpg") becomes the sprite;
    // another type, or bytes that do not decode, give false.
    bool onRenderableReady(const std::string& placement, const qcs::ads::Renderable& renderable) override;
    void onShow(const std::string& placement) override;
    void onHide(const std::string& placement) override;
    void onRewardResult(const std::string& placement, int32_t result, const std::string& voucherId) override;

    // Replaces the stored parameters (unless given them), adds "customer"
    // and "version", and hands them to the manager when there is one.
    void updateCustomerParameters(const std::map<std::string, std::string>& parameters);

    // The Lua functions.
    void refresh(std::string placement);
    void addPlacement(std::string placement);
    void addPlacementWithGeometry(std::string placement, int x, int y, int width, int height);
    void addPlacementNative(std::string placement);
    bool show(std::string placement);
    void hide(std::string placement);
    void click(std::string placement);
    void trackConversion();
    void startSession();
    bool isAdManagerReady() { return m_manager != nullptr; }

    qcs::ads::Manager* getManager() const { return m_manager.get(); }
    const std::map<std::string, std::string>& getCustomerParameters() const { return m_customerParameters; }
    // Sessions this service asked the manager for.
    int getSessionStarts() const { return m_sessionStarts; }
    // The monotonic clock of the session rule (ms); null: lang::currentTimeMillis.
    static void setClock(std::function<int64_t()> clock);

private:
    // Calls the scripts' function name when the table holds one (raw).
    template <class... A>
    void callback(const char* name, const A&... arguments);
    void startManagerSession();

    OnlineGame* m_game;
    std::unique_ptr<qcs::ads::Manager> m_manager;
    std::shared_ptr<CloudConfiguration> m_configuration;
    gr::Context* m_context;
    game::Resources* m_resources;
    int m_screenWidth = 0;
    int m_screenHeight = 0;
    bool m_sessionStarted = false;
    int64_t m_lastDeactivationMs = 0;
    int m_sessionStarts = 0;
    std::map<std::string, std::string> m_customerParameters;
    lang::Ptr<lang::event::Link> m_ageGenderLink;
};
