#pragma once

#include <vector>

#include "engine/pf/NotificationScheduler.h"

namespace pf {

// A scheduler in memory, for tests: they may put "earlier runs'"
// notifications straight into its list, or make scheduling fail.
class MemoryNotificationScheduler : public NotificationScheduler {
public:
    bool schedule(const lang::Ptr<LocalNotification>& notification) override;
    std::vector<lang::Ptr<LocalNotification>> scheduledNotifications() override;
    void cancel(const lang::Ptr<LocalNotification>& notification) override;
    void cancelAll() override;
    std::vector<lang::Ptr<LocalNotification>> takeDue(double now) override;

    bool failSchedule = false;
    std::vector<lang::Ptr<LocalNotification>> notifications;
};

}  // namespace pf
