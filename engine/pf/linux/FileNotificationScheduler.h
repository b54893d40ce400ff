#pragma once

#include <vector>

#include "engine/pf/NotificationScheduler.h"
#include "engine/pf/PrivateJSONFile.h"

namespace pf {

// Scheduled notifications in the private file "LocalNotifications.json" of
// the app-data folder, read on first use and saved after every change, so
// that a later run finds (and may cancel) what an earlier one scheduled.
// Those that came due while the game was not running are handed over at
// its next start.
//
// A corrupt file is set aside (LocalNotifications.json.corrupt) and logged,
// and the scheduler starts empty; an entry that is not a notification is
// logged and left out. A file that cannot be read is never written over:
// scheduling then fails.
class FileNotificationScheduler : public NotificationScheduler {
public:
    FileNotificationScheduler();

    bool schedule(const lang::Ptr<LocalNotification>& notification) override;
    std::vector<lang::Ptr<LocalNotification>> scheduledNotifications() override;
    void cancel(const lang::Ptr<LocalNotification>& notification) override;
    void cancelAll() override;
    std::vector<lang::Ptr<LocalNotification>> takeDue(double now) override;

    static constexpr const char* FILE_NAME = "LocalNotifications.json";

private:
    void load();
    bool save();

    PrivateJSONFile m_file;
    bool m_loaded = false;
    bool m_readable = true;
    std::vector<lang::Ptr<LocalNotification>> m_notifications;
};

}  // namespace pf
