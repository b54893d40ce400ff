/*
 * Keeps the cloud's record of this device's push token in step with the game's setting. Logins,
 * the arriving token and setting changes put wishes into a queue, and the per-frame update takes
 * one out when a token and an identity exist and no registration is running. The network call runs
 * on its own thread, which works on copies and hands its result back through the event queue to
 * registrationEnded. That method either records what the cloud holds or puts the request back for
 * a later try.
 */
#include "pemberlock/online/RemoteNotificationsService.h"

#include <algorithm>
#include <thread>

#include "cloud/core/CloudServiceException.h"
#include "cloud/core/Identity.h"
#include "cloud/identity/HalvernIdentity.h"
#include "cloud/notifications/NotificationService.h"
#include "engine/framework/Events.h"
#include "engine/lang/Log.h"
#include "engine/lang/event/Events.h"
#include "engine/lang/event/Queue.h"
#include "pemberlock/online/QuilmAccountService.h"
#include "pemberlock/online/QuilmCloudManager.h"

RemoteNotificationsService::RemoteNotificationsService(QuilmCloudManager* manager, OnlineGame* game)
    : m_manager(manager), m_game(game), m_self(std::make_shared<RemoteNotificationsService*>(this)) {
    m_links.push_back(lang::event::listen(QuilmAccountService::ACCOUNT_LOGIN_SUCCEEDED,
                                          [this] { setNotificationsEnabled(isRemoteNotificationsEnabled()); }));
    m_links.push_back(lang::event::listen(framework::UPDATE, [this](float dt, gr::Context*) { update(dt); }));
}

RemoteNotificationsService::~RemoteNotificationsService() {
    // The listener was added only if initialize ran.
    if (m_listening) pf::RemoteNotifications::removeListener(this);
    m_links.clear();
}

bool RemoteNotificationsService::isAvailable() {
    return m_manager->getCloudConfiguration()->getIdentity() != nullptr;
}

void RemoteNotificationsService::initialize() {
    m_remoteNotifications = new pf::RemoteNotifications();
    m_remoteNotifications->addListener(this);
    m_listening = true;
    pf::RemoteNotifications::setEnabled(true);
}

void RemoteNotificationsService::onDeviceTokenReceived(const std::string& token) {
    // The first non-empty token is kept; later ones change nothing.
    if (!m_deviceToken.empty() || token.empty()) return;
    m_deviceToken = token;
    setNotificationsEnabled(isRemoteNotificationsEnabled());
}

void RemoteNotificationsService::onRemoteNotificationReceived(const std::string& payload) {
    // Whether the game is active is read now, as the push arrives, not when the posted event is
    // handled.
    lang::event::post(QuilmCloudManager::REMOTE_NOTIFICATION_RECEIVED,
                      qcs::NotificationService::serviceIdFromRemoteNotification(payload), payload,
                      m_game->isActive());
}

void RemoteNotificationsService::setNotificationsEnabled(bool enabled) {
    // Only the last waiting request is compared, so changes keep their order: asking true, true,
    // false, true leaves true, false, true.
    if (!m_requests.empty() && m_requests.back() == enabled) return;
    m_requests.push_back(enabled);
}

bool RemoteNotificationsService::isRemoteNotificationsEnabled() {
    lua::LuaObject& scripts = m_game->getScriptObject();
    lua_State* L = scripts.getState()->getInterpreter();
    // Restores the Lua stack on each of the returns below.
    lua::LuaStackGuard guard(L);
    scripts.push();
    lua_pushstring(L, "settings");
    lua_rawget(L, -2);
    if (!lua_istable(L, -1)) return true;
    lua_pushstring(L, "remoteNotificationsEnabled");
    lua_rawget(L, -2);
    if (!lua_isboolean(L, -1)) return true;
    return lua_toboolean(L, -1) != 0;
}

void RemoteNotificationsService::update(float dt) {
    m_clock += dt;
    // The counter belongs to the process, so a registration begun by an earlier service object
    // also holds this one back.
    if (!m_remoteNotifications || m_deviceToken.empty() || m_requests.empty() || s_inFlight.load() > 0) return;
    if (m_clock < m_notBefore) return;
    qcs::Identity* raw = m_manager->getCloudConfiguration()->getIdentity();
    // The request has not been taken out yet, so it keeps waiting until there is an identity.
    if (!raw) return;
    const lang::Ptr<qcs::Identity> identity(raw);
    const bool value = m_requests.front();
    m_requests.pop_front();
    // Read at the start and carried along, so that a login during the network call can't credit
    // the result to the wrong account.
    const std::string account = accountId();
    if (m_sent && m_sentValue == value && m_sentAccount == account) {
        // The cloud holds this token under this account already.
        return;
    }
    pf::RemoteNotifications::setEnabled(value);
    // Counted before the thread exists, so that its end can't lower the count first; the catch
    // below takes it back if no thread starts.
    ++s_inFlight;
    std::weak_ptr<RemoteNotificationsService*> self = m_self;
    const std::string token = m_deviceToken;
    try {
        std::thread([value, identity, token, self, account] {
            bool ok = false;
            try {
                qcs::NotificationService service(identity.get(), token);
                if (value)
                    service.registerDevice();
                else
                    service.unregisterDevice();
                ok = true;
            } catch (const qcs::CloudServiceException& e) {
                lang::log::write("", __FILE__, "registerForNotificationService",
                                 __LINE__, lang::log::LEVEL_WARNING,
                                 "Can't registerDevice to Remote Notification Service: %s", e.what());
            } catch (...) {
                // An exception leaving the thread's function would end the whole program, so
                // unknown ones stop here too and count as a failure.
                lang::log::write("", __FILE__, "registerForNotificationService",
                                 __LINE__, lang::log::LEVEL_WARNING,
                                 "Can't registerDevice to Remote Notification Service. Unknown exception");
            }
            // The identity's last reference may go on the main thread only.
            lang::event::enqueue(0.0f, [value, ok, self, identity, account] {
                // Lowered even when the service is gone, or the count would block later
                // registrations for good. The weak handle expires with the service, whose result
                // is then ignored.
                --s_inFlight;
                if (auto alive = self.lock()) (*alive)->registrationEnded(value, ok, account);
            });
        }).detach();
    } catch (const std::exception&) {
        // No thread could start: the request waits like a failed one.
        --s_inFlight;
        registrationEnded(value, false, account);
    }
}

std::string RemoteNotificationsService::accountId() {
    qcs::HalvernIdentity* identity = m_manager->getCloudConfiguration()->getHalvernIdentity();
    return identity ? identity->getUserProfile().getAccountId() : std::string();
}

void RemoteNotificationsService::registrationEnded(bool value, bool ok, const std::string& account) {
    if (ok) {
        m_retryDelay = 0;
        m_sent = true;
        m_sentValue = value;
        m_sentAccount = account;
        return;
    }
    // Tried again before anything asked later, after a growing pause.
    m_retryDelay = m_retryDelay <= 0 ? RETRY_FIRST_SECONDS : std::min(m_retryDelay * 2, RETRY_LONGEST_SECONDS);
    // Repeated failures wait 5, 10, 20, 40, 80, 160 and 320 seconds, then 600, since 640 is over
    // the limit. With the clock at 100, a second failure in a row sets this to 110.
    m_notBefore = m_clock + m_retryDelay;
    // If the same value was queued meanwhile, the queue now holds it twice; once the first
    // succeeds, update drops the second if the account is unchanged.
    m_requests.push_front(value);
}
