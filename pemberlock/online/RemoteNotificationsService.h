#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/lang/Ptr.h"
#include "engine/lang/event/Link.h"
#include "engine/pf/RemoteNotifications.h"
#include "engine/pf/RemoteNotificationsListener.h"
#include "pemberlock/online/IQuilmCloudService.h"
#include "pemberlock/online/OnlineGame.h"

class QuilmCloudManager;

// The service "push": registers this device's push token with the cloud (or
// unregisters it) in the order the game asks, one registration at a time,
// and passes received pushes on as REMOTE_NOTIFICATION_RECEIVED. A
// registration that fails is tried again after a pause that doubles each
// time (RETRY_FIRST_SECONDS up to RETRY_LONGEST_SECONDS). A request that
// would repeat the last one the cloud took, under the same account, is
// dropped: a login re-registers only when the account changed.
class RemoteNotificationsService : public IQuilmCloudService, public pf::RemoteNotificationsListener {
public:
    static constexpr float RETRY_FIRST_SECONDS = 5.0f;
    static constexpr float RETRY_LONGEST_SECONDS = 600.0f;

    RemoteNotificationsService(QuilmCloudManager* manager, OnlineGame* game);
    ~RemoteNotificationsService() override;

    void initialize() override;
    bool requiresIdentity() override { return true; }
    void setActive(bool) override {}
    bool isBusy() override { return false; }
    std::string getName() override { return "push"; }
    bool isAvailable() override;

    void onDeviceTokenReceived(const std::string& token) override;
    void onRemoteNotificationReceived(const std::string& payload) override;

    // Queues a registration (true) or an unregistration (false). One equal
    // to the last one still waiting adds nothing: it would send the same
    // token under the same identity again.
    void setNotificationsEnabled(bool enabled);
    // The scripts' settings.remoteNotificationsEnabled; true unless it is false.
    bool isRemoteNotificationsEnabled();
    // The per-frame step: starts the next registration when none runs.
    void update(float dt);

    // Registrations running now, in the whole process.
    static int registrationsInFlight() { return s_inFlight.load(); }
    size_t pendingRequests() const { return m_requests.size(); }

private:
    void registrationEnded(bool value, bool ok, const std::string& account);
    // The account now logged in ("" before the first login).
    std::string accountId();

    lang::Ptr<pf::RemoteNotifications> m_remoteNotifications;
    QuilmCloudManager* m_manager;
    OnlineGame* m_game;
    std::string m_deviceToken;
    std::deque<bool> m_requests;
    std::vector<lang::Ptr<lang::event::Link>> m_links;
    float m_clock = 0;
    float m_notBefore = 0;
    float m_retryDelay = 0;
    bool m_listening = false;
    // The last registration the cloud took, and the account it was under.
    bool m_sent = false;
    bool m_sentValue = false;
    std::string m_sentAccount;
    std::shared_ptr<RemoteNotificationsService*> m_self;
    static inline std::atomic<int> s_inFlight{0};
};
