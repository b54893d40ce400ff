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

lang::Ptr<NotificationScheduler> NotificationScheduler::get() {
    return serviceSlot<NotificationScheduler, FileNotificationScheduler>().get();
}

void NotificationScheduler::set(lang::Ptr<NotificationScheduler> scheduler) {
    serviceSlot<NotificationScheduler, FileNotificationScheduler>().set(std::move(scheduler));
}

}  // namespace pf
