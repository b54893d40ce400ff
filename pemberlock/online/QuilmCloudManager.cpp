/*
 * Builds the game's cloud layer and passes calls between the game, the scripts and the services.
 * The constructor makes the configuration, installs the page loader and registers the services,
 * but starts none of them. The scripts start them later through native_initializeCloudServices,
 * and the result goes back to the scripts as availability events. Activation and opened URLs then
 * reach the services through the manager.
 */
#include "pemberlock/online/QuilmCloudManager.h"

#include "engine/framework/Events.h"
#include "engine/lang/Log.h"
#include "engine/lang/event/Events.h"
#include "cloud/loginui/LoginUILanguage.h"
#include "engine/pf/webview/NetworkPageLoader.h"
#include "pemberlock/online/AnalyticsService.h"
#include "pemberlock/online/QuilmAccountService.h"
#include "pemberlock/online/QuilmAdsService.h"
#include "pemberlock/online/QuilmAssetService.h"
#include "pemberlock/online/QuilmChannelService.h"
#include "pemberlock/online/RemoteNotificationsService.h"
#include "pemberlock/online/WalletService.h"

QuilmCloudManager::QuilmCloudManager(OnlineGame* game, game::Resources* resources, const std::string&,
                                     const std::vector<uint8_t>&, lua::LuaState*, const std::string& customer)
    : m_game(game), m_customer(customer) {
    const std::string locale = resources ? resources->getLocale() : std::string("en_EN");
    // QuilmAssetService is given this pointer in its constructor, so the configuration has to
    // exist before the registrations below.
    m_configuration = std::make_shared<CloudConfiguration>(CloudConfiguration::CLIENT_VERSION, customer, "", locale);

    // The cloud's pages (the channel's front page, ad pages) load in the
    // headless page off the main thread; plain http only from loopback and
    // the cloud's own host.
    pf::NetworkPageLoader::Options pages;
    const std::string cloudHost = pf::NetworkPageLoader::hostOf(m_configuration->getServerUrl());
    if (!cloudHost.empty()) pages.plainHttpHosts.push_back(cloudHost);
    pf::NetworkPageLoader::install(pages);

    // The map sorts by name, so this order does not decide who starts first: this service is
    // registered first, yet as "push" it comes after "ads".
    registerService(std::make_shared<RemoteNotificationsService>(this, game));
    registerService(std::make_shared<QuilmAccountService>(this, game));
    registerService(std::make_shared<QuilmAdsService>(this, game));
    registerService(std::make_shared<AnalyticsService>(this, game));
    registerService(std::make_shared<QuilmChannelService>(this, game));
    registerService(std::make_shared<WalletService>(this, game));
    registerService(std::make_shared<QuilmAssetService>(this, game, m_configuration));

    // The per-frame work belongs to the services that subscribe themselves.
    m_links.insert(lang::event::listen(framework::ACTIVATE, [this](bool active) { onAppActive(active); }));

    lua::LuaObject& scripts = game->getScriptObject();
    scripts.registerMethod("getServerUrl", this, &QuilmCloudManager::getServerUrl);
    scripts.registerMethod("native_initializeCloudServices", this, &QuilmCloudManager::initializeServices);
    scripts.registerMethod("setCloudViewsLanguage", this, &QuilmCloudManager::setCloudViewsLanguage);
}

void QuilmCloudManager::setCloudViewsLanguage(std::string language) {
    qcs::setLoginUILanguage(language);
}

QuilmCloudManager::~QuilmCloudManager() {
    // The link goes first, so that no activation event reaches services being torn down. The
    // services go before the configuration, which they can still ask the manager for until then.
    m_links.clear();
    m_services.clear();
    m_configuration.reset();
    pf::NetworkPageLoader::uninstall();
}

std::shared_ptr<CloudConfiguration> QuilmCloudManager::getCloudConfiguration() const {
    if (!m_configuration) throw lang::Exception(lang::Format("CloudConfiguration not available."));
    return m_configuration;
}

void QuilmCloudManager::initializeServices() {
    if (!m_initialized) {
        // Set before the loop, so that a call coming back from within a service's initialize does
        // not run the loop a second time.
        m_initialized = true;
        for (const auto& [name, service] : m_services) {
            try {
                service->initialize();
            } catch (const std::exception& e) {
                // The name stays in the set and the loop runs once, so a service that threw is not
                // started again, and isServiceAvailable answers false for it whatever the service
                // itself says.
                m_failed.insert(name);
                lang::log::write("", __FILE__, "initializeServices", __LINE__, lang::log::LEVEL_ERROR,
                                 "Cloud service %s failed to start: %s", name.c_str(), e.what());
            }
        }
        lang::event::call(INITIALIZED);
    }
    postServiceAvailability();
}

std::string QuilmCloudManager::getServerUrl() const {
    return m_configuration ? m_configuration->getServerUrl() : std::string();
}

void QuilmCloudManager::postServiceAvailability() {
    lua::LuaState* state = m_game->getScriptObject().getState();
    for (const auto& [name, service] : m_services) {
        lua::LuaTable details(state);
        details.set("serviceName", name);
        details.set("available", isServiceAvailable(name));
        m_game->notifyEventManager("EID_SERVICE_AVAILABILITY_CHANGED", details);
    }
}

bool QuilmCloudManager::isServiceAvailable(const std::string& name) const {
    auto service = m_services.find(name);
    // The service itself is asked last, once it is known to be registered and not to have failed.
    return service != m_services.end() && m_initialized && !m_failed.count(name) && service->second->isAvailable();
}

void QuilmCloudManager::onAppActive(bool active) {
    for (const auto& entry : m_services) entry.second->setActive(active);
}

bool QuilmCloudManager::isAnyServiceBusy() const {
    bool busy = false;
    // isBusy stands left of the ||, so each service is asked even after one said yes; the other
    // way round, the first busy one would end the asking.
    for (const auto& entry : m_services) busy = entry.second->isBusy() || busy;
    return busy;
}

void QuilmCloudManager::handleOpenUrl(const std::string& url, int width, int height) {
    // The lock keeps the service alive during the call; with no channel service registered, the
    // URL is dropped.
    if (std::shared_ptr<QuilmChannelService> channel = getService<QuilmChannelService>().lock())
        channel->openChannelViewWithUrl(url, width, height);
}
