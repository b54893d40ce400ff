/*
 * Finds the earliest fire date among the scheduled notifications and defines the service slot,
 * with FileNotificationScheduler as the desktop one.
 */
#include "engine/pf/NotificationScheduler.h"

#include "engine/pf/ServiceSlot.h"
#include "engine/pf/linux/FileNotificationScheduler.h"

namespace pf {

std::optional<double> NotificationScheduler::nextFireDate() {
    std::optional<double> next;
    for (const lang::Ptr<LocalNotification>& n : scheduledNotifications())
        if (!next || n->fireDate < *next) next = n->fireDate;
    return next;
}

PF_DEFINE_SERVICE_SLOT(NotificationScheduler, FileNotificationScheduler)

}  // namespace pf
