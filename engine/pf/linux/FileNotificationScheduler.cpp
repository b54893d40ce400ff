#include "engine/pf/linux/FileNotificationScheduler.h"

#include <algorithm>
#include <cmath>

#include "engine/lang/Log.h"

namespace pf {

namespace {

util::JSON toJSON(const LocalNotification& n) {
    util::JSON j;
    j["id"] = n.id;
    j["fireDate"] = n.fireDate;
    j["timeZone"] = n.timeZone;
    j["alertBody"] = n.alertBody;
    j["alertAction"] = n.alertAction;
    j["badge"] = n.applicationIconBadgeNumber;
    j["sound"] = n.soundName;
    j["userInfo"] = util::JSON::ObjectType();
    for (const auto& [k, v] : n.userInfo) j["userInfo"][k] = v;
    return j;
}

// Null when the entry is not a notification.
lang::Ptr<LocalNotification> fromJSON(const util::JSON& j) {
    if (!j.isObject() || !j.hasString("id") || !j.hasNumber("fireDate") || !std::isfinite(j.getDouble("fireDate")))
        return nullptr;
    lang::Ptr<LocalNotification> n(new LocalNotification);
    n->id = j.getString("id");
    n->fireDate = j.getDouble("fireDate");
    if (j.hasString("timeZone")) n->timeZone = j.getString("timeZone");
    if (j.hasString("alertBody")) n->alertBody = j.getString("alertBody");
    if (j.hasString("alertAction")) n->alertAction = j.getString("alertAction");
    if (j.hasNumber("badge")) n->applicationIconBadgeNumber = j.getInt("badge");
    if (j.hasString("sound")) n->soundName = j.getString("sound");
    if (j.hasObject("userInfo"))
        for (const auto& [k, v] : j.getObject("userInfo"))
            if (v.isString()) n->userInfo[k] = v.getString();
    return n;
}

void byFireDate(std::vector<lang::Ptr<LocalNotification>>& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const lang::Ptr<LocalNotification>& a, const lang::Ptr<LocalNotification>& b) {
                         return a->fireDate < b->fireDate;
                     });
}

}  // namespace

FileNotificationScheduler::FileNotificationScheduler() : m_file(FILE_NAME, "LocalNotifications") {}

void FileNotificationScheduler::load() {
    if (m_loaded) return;
    m_loaded = true;
    m_notifications.clear();
    util::JSON document;
    try {
        document = m_file.load();
        m_readable = true;
    } catch (const std::exception&) {
        m_readable = false;  // logged by the file
        return;
    }
    if (!document.hasKey("notifications")) return;
    if (!document.hasArray("notifications")) {
        lang::log::write("LocalNotifications", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                         "The scheduled notifications are not a list; none are read");
        return;
    }
    int skipped = 0;
    for (const util::JSON& entry : document.getArray("notifications")) {
        if (lang::Ptr<LocalNotification> n = fromJSON(entry))
            m_notifications.push_back(n);
        else
            ++skipped;
    }
    if (skipped)
        lang::log::write("LocalNotifications", __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                         "%d scheduled notification entries were not notifications and are left out", skipped);
    byFireDate(m_notifications);
}

bool FileNotificationScheduler::save() {
    if (!m_readable) return false;
    util::JSON document;
    document["notifications"] = util::JSON::ArrayType();
    for (const lang::Ptr<LocalNotification>& n : m_notifications) document["notifications"].getArray().push_back(toJSON(*n));
    try {
        m_file.save(document);
        return true;
    } catch (const std::exception& e) {
        lang::log::write("LocalNotifications", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                         "The scheduled notifications could not be saved: %s", e.what());
        return false;
    }
}

bool FileNotificationScheduler::schedule(const lang::Ptr<LocalNotification>& notification) {
    load();
    if (!m_readable) return false;
    m_notifications.push_back(notification);
    byFireDate(m_notifications);
    if (save()) return true;
    m_notifications.erase(std::find(m_notifications.begin(), m_notifications.end(), notification));
    return false;
}

std::vector<lang::Ptr<LocalNotification>> FileNotificationScheduler::scheduledNotifications() {
    load();
    return m_notifications;
}

void FileNotificationScheduler::cancel(const lang::Ptr<LocalNotification>& notification) {
    load();
    auto it = std::remove_if(m_notifications.begin(), m_notifications.end(),
                             [&](const lang::Ptr<LocalNotification>& n) { return n->id == notification->id; });
    if (it == m_notifications.end()) return;
    m_notifications.erase(it, m_notifications.end());
    save();
}

void FileNotificationScheduler::cancelAll() {
    load();
    if (m_notifications.empty()) return;
    m_notifications.clear();
    save();
}

std::vector<lang::Ptr<LocalNotification>> FileNotificationScheduler::takeDue(double now) {
    load();
    std::vector<lang::Ptr<LocalNotification>> due;
    while (!m_notifications.empty() && m_notifications.front()->fireDate <= now) {
        due.push_back(m_notifications.front());
        m_notifications.erase(m_notifications.begin());
    }
    if (!due.empty()) save();
    return due;
}

}  // namespace pf
