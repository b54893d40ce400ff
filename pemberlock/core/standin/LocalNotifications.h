#pragma once

#include <string>
#include <vector>

#include "pemberlock/core/standin/LocalNotificationsListener.h"

namespace standin {

// Local notifications until the platform's scheduler is built: nothing is
// ever scheduled (adding answers false); removals are counted so that tests
// can see them; a test delivers a notification with deliver().
class LocalNotifications {
public:
    bool addNotification(const std::string& eventName, float delaySeconds, const std::string& alertText);
    void removeNotification(const std::string& eventName);
    void removeAllNotifications();
    void addListener(LocalNotificationsListener* listener);
    void removeListener(LocalNotificationsListener* listener);
    void deliver(const std::string& eventName);

    // Process-wide count of removeAllNotifications calls.
    static int removeAllCount();
    static void resetCounts();

private:
    std::vector<LocalNotificationsListener*> m_listeners;
};

}  // namespace standin
