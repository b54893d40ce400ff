/*
 * Holds notifications in one list ordered by fire date, from which takeDue removes the due ones at
 * the front.
 */
#include "engine/pf/MemoryNotificationScheduler.h"

#include <algorithm>

namespace pf {

namespace {

// The sort is stable, so notifications with equal dates stay in the order they were added.
void byFireDate(std::vector<lang::Ptr<LocalNotification>>& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const lang::Ptr<LocalNotification>& a, const lang::Ptr<LocalNotification>& b) {
                         return a->fireDate < b->fireDate;
                     });
}

}  // namespace

bool MemoryNotificationScheduler::schedule(const lang::Ptr<LocalNotification>& notification) {
    if (failSchedule) return false;
    notifications.push_back(notification);
    byFireDate(notifications);
    return true;
}

std::vector<lang::Ptr<LocalNotification>> MemoryNotificationScheduler::scheduledNotifications() {
    // Sorted again because the list is public and may have been filled directly, in any order.
    byFireDate(notifications);
    return notifications;
}

// Matches by id, so another object with the same id works; an unknown id changes nothing.
void MemoryNotificationScheduler::cancel(const lang::Ptr<LocalNotification>& notification) {
    notifications.erase(std::remove_if(notifications.begin(), notifications.end(),
                                       [&](const lang::Ptr<LocalNotification>& n) { return n->id == notification->id; }),
                        notifications.end());
}

void MemoryNotificationScheduler::cancelAll() {
    notifications.clear();
}

std::vector<lang::Ptr<LocalNotification>> MemoryNotificationScheduler::takeDue(double now) {
    byFireDate(notifications);
    std::vector<lang::Ptr<LocalNotification>> due;
    // A date equal to now is due: with dates 10, 20 and 30, now 20 takes the first two.
    while (!notifications.empty() && notifications.front()->fireDate <= now) {
        due.push_back(notifications.front());
        notifications.erase(notifications.begin());
    }
    return due;
}

}  // namespace pf
