#pragma once

#include <functional>
#include <vector>

#include "engine/pf/NotificationScheduler.h"
#include "engine/pf/PrivateJSONFile.h"

namespace pf {

// Scheduled notifications in the private file "LocalNotifications.json" of
// the app-data folder, read on first use; every change reads, edits and
// saves the file as one step (PrivateJSONFile::update), so that a later run
// finds (and may cancel) what an earlier one scheduled and two processes
// lose nothing of each other's. Those that came due while the game was not
// running are handed over at its next start.
//
// A corrupt file, or one whose "notifications" are not a list, is set aside
// (LocalNotifications.json.corrupt) and logged, and the scheduler starts
// empty; an entry that is not a notification is logged and left out, but
// stays in the file as it is. A file that cannot be read is never written
// over: scheduling then fails.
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
    // Runs edit on the notifications the file holds now and saves them when
    // it answers true; false only when the file could not be read or saved
    // (logged).
    bool change(const std::function<bool(std::vector<lang::Ptr<LocalNotification>>&)>& edit);

    PrivateJSONFile m_file;
    bool m_loaded = false;
    std::vector<lang::Ptr<LocalNotification>> m_notifications;  // as last read
};

}  // namespace pf
