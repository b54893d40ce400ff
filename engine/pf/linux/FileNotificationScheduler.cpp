/*
 * Keeps scheduled notifications as entries of a JSON file, with a copy in memory sorted by fire
 * date. Scheduling, cancelling and taking due ones each pass an edit to change, which applies it
 * to a list freshly read from the file and then rebuilds the copy from the resulting document.
 * Plain reads use the copy and call load first. No lock guards the copy, so calls on one object
 * must not overlap.
 */
#include "engine/pf/linux/FileNotificationScheduler.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/lang/Log.h"

namespace pf {

namespace {

// The keys must match those fromJSON reads. Renaming one loses that value for entries already in
// the file; for id and fireDate the whole entry would no longer count as a notification.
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
    // An id and a finite fireDate are the least an entry needs; other fields keep their defaults
    // when missing or of another type. A NaN date compares false with every other and would break
    // the ordering the sort needs.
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

// Stable, so notifications with equal fire dates keep their order in the list.
void byFireDate(std::vector<lang::Ptr<LocalNotification>>& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const lang::Ptr<LocalNotification>& a, const lang::Ptr<LocalNotification>& b) {
                         return a->fireDate < b->fireDate;
                     });
}

// The document's notifications by fire date, and how many entries are none.
std::vector<lang::Ptr<LocalNotification>> notificationsOf(const util::JSON& document, int* skipped = nullptr) {
    std::vector<lang::Ptr<LocalNotification>> list;
    if (!document.hasArray("notifications")) return list;
    for (const util::JSON& entry : document.getArray("notifications")) {
        if (lang::Ptr<LocalNotification> n = fromJSON(entry))
            list.push_back(n);
        else if (skipped)
            ++*skipped;
    }
    byFireDate(list);
    return list;
}

}  // namespace

FileNotificationScheduler::FileNotificationScheduler()
    : m_file(FILE_NAME, "LocalNotifications", PrivateJSONFile::listsAt({"notifications"})) {}

void FileNotificationScheduler::load() {
    if (m_loaded) return;
    // Set before reading, so a failed read is not tried again at each call; the list then stays
    // empty until a change succeeds.
    m_loaded = true;
    m_notifications.clear();
    util::JSON document;
    try {
        document = m_file.load();
    } catch (const std::exception&) {
        return;  // logged by the file, which is kept and not written
    }
    int skipped = 0;
    m_notifications = notificationsOf(document, &skipped);
    if (skipped)
        lang::log::write("LocalNotifications", __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                         "%d scheduled notification entries were not notifications and are left out (kept in the "
                         "file as they are)",
                         skipped);
}

bool FileNotificationScheduler::change(const std::function<bool(std::vector<lang::Ptr<LocalNotification>>&)>& edit) {
    m_loaded = true;
    try {
        util::JSON document = m_file.update([&](util::JSON& file) {
            std::vector<lang::Ptr<LocalNotification>> list = notificationsOf(file);
            // False ends the update without saving. change still returns true, since having
            // nothing to do is no failure.
            if (!edit(list)) return false;
            byFireDate(list);
            // What is no notification is not ours to drop: it stays as it was.
            util::JSON::ArrayType entries;
            if (file.hasArray("notifications"))
                for (const util::JSON& entry : file.getArray("notifications"))
                    if (!fromJSON(entry)) entries.push_back(entry);
            // With file entries dated 20, a non-notification and 10, adding one dated 15 saves the
            // non-notification first, then 10, 15, 20.
            for (const lang::Ptr<LocalNotification>& n : list) entries.push_back(toJSON(*n));
            file["notifications"] = std::move(entries);
            return true;
        });
        m_notifications = notificationsOf(document);
        return true;
    } catch (const std::exception& e) {
        lang::log::write("LocalNotifications", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                         "The scheduled notifications could not be changed: %s", e.what());
        return false;
    }
}

// The notification must not be null, as it is dereferenced when written out. Ids are not compared:
// scheduling one id twice leaves two entries, and cancel removes both.
bool FileNotificationScheduler::schedule(const lang::Ptr<LocalNotification>& notification) {
    return change([&](std::vector<lang::Ptr<LocalNotification>>& list) {
        list.push_back(notification);
        return true;
    });
}

std::vector<lang::Ptr<LocalNotification>> FileNotificationScheduler::scheduledNotifications() {
    load();
    return m_notifications;
}

void FileNotificationScheduler::cancel(const lang::Ptr<LocalNotification>& notification) {
    change([&](std::vector<lang::Ptr<LocalNotification>>& list) {
        // remove_if moves the kept ones forward and returns their new end. If that is still the
        // list's end, no id matched and the file is not written.
        auto it = std::remove_if(list.begin(), list.end(),
                                 [&](const lang::Ptr<LocalNotification>& n) { return n->id == notification->id; });
        if (it == list.end()) return false;
        list.erase(it, list.end());
        return true;
    });
}

void FileNotificationScheduler::cancelAll() {
    change([](std::vector<lang::Ptr<LocalNotification>>& list) {
        if (list.empty()) return false;
        list.clear();
        return true;
    });
}

std::vector<lang::Ptr<LocalNotification>> FileNotificationScheduler::takeDue(double now) {
    load();
    auto isDue = [now](const lang::Ptr<LocalNotification>& n) { return n->fireDate <= now; };
    // The copy decides whether the file is touched, so after the first load a call with nothing
    // due costs no file access.
    if (std::none_of(m_notifications.begin(), m_notifications.end(), isDue)) return {};
    std::vector<lang::Ptr<LocalNotification>> due;
    // Due ones are picked again from the file's list, not the copy, so one that another process
    // took or cancelled meanwhile is not handed over here.
    bool saved = change([&](std::vector<lang::Ptr<LocalNotification>>& list) {
        due.clear();
        for (const lang::Ptr<LocalNotification>& n : list)
            if (isDue(n)) due.push_back(n);
        list.erase(std::remove_if(list.begin(), list.end(), isDue), list.end());
        return !due.empty();
    });
    if (!saved) {
        // Not saved: they are still handed over once in this run.
        due.clear();
        for (const lang::Ptr<LocalNotification>& n : m_notifications)
            if (isDue(n)) due.push_back(n);
        // Dropped from the copy so that the next call does not return them again. They may still
        // be in the file, and a later read of it brings them back.
        m_notifications.erase(std::remove_if(m_notifications.begin(), m_notifications.end(), isDue),
                              m_notifications.end());
    }
    return due;
}

}  // namespace pf
