#pragma once

#include <optional>
#include <vector>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/pf/LocalNotification.h"

namespace pf {

// The application's scheduler of local notifications: what it holds
// outlives the process (notifications of earlier runs are still there) and
// due ones are handed over while the game runs. Main thread.
class NotificationScheduler : public lang::Object {
public:
    // False when it could not be kept.
    virtual bool schedule(const lang::Ptr<LocalNotification>& notification) = 0;
    // Every scheduled notification, of this run and earlier ones, by fire date.
    virtual std::vector<lang::Ptr<LocalNotification>> scheduledNotifications() = 0;
    // Cancels the one with the notification's id (if still scheduled).
    virtual void cancel(const lang::Ptr<LocalNotification>& notification) = 0;
    virtual void cancelAll() = 0;
    // Removes and returns those due at now (fire date <= now), by fire date.
    virtual std::vector<lang::Ptr<LocalNotification>> takeDue(double now) = 0;

    std::optional<double> nextFireDate();

    // The scheduler in use; null restores the desktop one.
    static lang::Ptr<NotificationScheduler> get();
    static void set(lang::Ptr<NotificationScheduler> scheduler);
};

}  // namespace pf
