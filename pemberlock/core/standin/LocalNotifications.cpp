/*
 * Keeps a list of listeners and calls them in the order they were added when a notification is
 * delivered; adding or removing notifications leaves that list alone.
 */
#include "pemberlock/core/standin/LocalNotifications.h"

#include <algorithm>
#include <atomic>

namespace standin {

namespace {
std::atomic<int> g_removeAll{0};
}

bool LocalNotifications::addNotification(const std::string&, float, const std::string&) {
    return false;
}

void LocalNotifications::removeNotification(const std::string&) {}

void LocalNotifications::removeAllNotifications() {
    ++g_removeAll;
}

void LocalNotifications::addListener(LocalNotificationsListener* listener) {
    // Each listener is kept once, so a second add does not deliver twice.
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void LocalNotifications::removeListener(LocalNotificationsListener* listener) {
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

void LocalNotifications::deliver(const std::string& eventName) {
    // Works on a copy, since a listener may add or remove listeners in its callback; such a change
    // counts from the next delivery.
    const std::vector<LocalNotificationsListener*> listeners = m_listeners;
    for (LocalNotificationsListener* l : listeners) l->onLocalNotificationReceived(eventName);
}

int LocalNotifications::removeAllCount() {
    return g_removeAll;
}

void LocalNotifications::resetCounts() {
    g_removeAll = 0;
}

}  // namespace standin
