#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/game/Resources.h"
#include "engine/lang/Exception.h"
#include "engine/lang/Format.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/event/Event.h"
#include "engine/lang/event/Link.h"
#include "engine/lua/LuaState.h"
#include "pemberlock/online/CloudConfiguration.h"
#include "pemberlock/online/IQuilmCloudService.h"
#include "pemberlock/online/OnlineGame.h"

// The one owner of the game's cloud services: creates the configuration and
// the seven services, registers them under their names, passes activation
// to them and gives the scripts "getServerUrl" and
// "native_initializeCloudServices". Every pass over the services runs in
// name order. Main thread only.
//
// The manager keeps a plain pointer to the game, which owns it: neither
// keeps the other alive.
class QuilmCloudManager : public lang::Object {
public:
    // Posted by the push service: service id, payload JSON text, whether the
    // application was active.
    static inline const lang::event::Event<void(std::string, std::string, bool)> REMOTE_NOTIFICATION_RECEIVED;
    // Posted by the account service after a non-guest login: age, gender.
    static inline const lang::event::Event<void(std::string, std::string)> ACCOUNT_AGE_GENDER_RECEIVED;
    static inline const lang::event::Event<void()> ACCOUNT_BLACKLISTED;

    QuilmCloudManager(OnlineGame* game, game::Resources* resources, const std::string& audioFolder,
                      const std::vector<uint8_t>& saveDataKey, lua::LuaState* state, const std::string& customer);
    ~QuilmCloudManager() override;

    // Throws lang::Exception "CloudConfiguration not available." without one.
    std::shared_ptr<CloudConfiguration> getCloudConfiguration() const;

    // The first registered service of type T, in name order; empty when none.
    template <class T>
    std::weak_ptr<T> getService() const {
        for (const auto& entry : m_services) {
            if (auto typed = std::dynamic_pointer_cast<T>(entry.second)) return typed;
        }
        return std::weak_ptr<T>();
    }

    // Throws lang::Exception "Service with type {0} already registered." when
    // a live service of type T is registered; the map is left unchanged.
    template <class T>
    void registerService(const std::shared_ptr<T>& service) {
        if (!getService<T>().expired())
            throw lang::Exception(lang::Format("Service with type {0} already registered.", service->getName()));
        m_services[service->getName()] = service;
    }

    // "native_initializeCloudServices": the first call initialises every
    // service (each under its own guard: one failing stays unavailable and
    // the others go on); every call then sends the availability events.
    void initializeServices();
    std::string getServerUrl() const;
    // The scripts' "setCloudViewsLanguage"(code): the cloud's own views (the
    // login views, the age gate, the ads' and sharing views) speak the game's
    // language from their next view on.
    void setCloudViewsLanguage(std::string language);
    // "EID_SERVICE_AVAILABILITY_CHANGED" once per service, in name order,
    // with its real availability.
    void postServiceAvailability();
    // Whether the service of that name ("ads", "assets", ...) was initialised
    // and is available now.
    bool isServiceAvailable(const std::string& name) const;
    void onAppActive(bool active);
    bool isAnyServiceBusy() const;
    // Opened URLs go to the video channel (its deep links).
    void handleOpenUrl(const std::string& url, int width, int height);

    bool isInitialized() const { return m_initialized; }
    const std::string& getCustomerString() const { return m_customer; }
    // Called once the services were initialised (the server time waits for it).
    lang::event::Event<void()> INITIALIZED;

private:
    std::shared_ptr<CloudConfiguration> m_configuration;
    std::map<std::string, std::shared_ptr<IQuilmCloudService>> m_services;
    std::set<lang::Ptr<lang::event::Link>> m_links;
    OnlineGame* m_game;
    bool m_initialized = false;
    std::set<std::string> m_failed;
    std::string m_customer;
};
