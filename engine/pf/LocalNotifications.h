#pragma once

#include <string>
#include <vector>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/pf/LocalNotification.h"
#include "engine/pf/LocalNotificationsListener.h"

namespace pf {

// Schedules notifications for later (a text, an event name, badge 1, the
// default sound when the user setting "notificationsSound" is on), removes
// them by event name, and hands the event name of each notification that
// comes due while the game runs to every listener. The scheduler
// (NotificationScheduler) keeps them across runs; due ones are delivered
// from the host's main loop (and from update). Main thread only.
class LocalNotifications : public lang::Object {
public:
    class LocalNotificationsImpl : public lang::Object {
    public:
        bool addNotification(const std::string& eventName, float delaySeconds, const std::string& alertText);
        bool scheduleNotification(const lang::Ptr<LocalNotification>& notification);
        static bool removeNotification(const std::string& eventName);
    };

    LocalNotifications();
    ~LocalNotifications() override;

    // False, scheduling nothing, when the user setting "notifications" is
    // present and off, or when it could not be scheduled. A name is
    // scheduled at most once: an earlier one of the same name is removed.
    // A delay that is negative fires at the next look; one that is not a
    // finite number is refused.
    bool addNotification(const std::string& eventName, float delaySeconds, const std::string& alertText);
    // Cancels the first notification of that name, of this run or an
    // earlier one; false when there is none.
    static bool removeNotification(const std::string& eventName);
    // Cancels every scheduled notification, this process's or not.
    static void removeAllNotifications();

    // Listeners are not owned; one is in the list once, in registration order.
    static void addListener(LocalNotificationsListener* listener);
    static void removeListener(LocalNotificationsListener* listener);

    // Per-frame hook: delivers what has come due.
    static void update();
    static bool isSupported() { return true; }

    static std::string getEventName(const LocalNotification& notification);
    // Calls every listener with the name, in list order.
    static void dispatchNotification(const std::string& eventName);

    // The notifications this process scheduled and still holds.
    static std::vector<lang::Ptr<LocalNotification>> getKeptNotifications();
    // Forgets what this process scheduled and stops watching for due
    // notifications, as a new process would start; the scheduler keeps its
    // own. For tests that play two runs in one process.
    static void resetProcessState();
};

}  // namespace pf
