/*
 * Hands notifications to the scheduler, keeps one timer on the current main loop for the next fire
 * date, and tells listeners the event name of what comes due. Adding, constructing and delivering
 * end in arm, which sets the timer; the timer and update both run deliverDue, which takes the due
 * ones from the scheduler and dispatches their names. The listeners, the kept list and the timer
 * sit in one process-wide State without a lock, so every LocalNotifications object shares them.
 */
#include "engine/pf/LocalNotifications.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "engine/framework/linux/MainLoop.h"
#include "engine/lang/Log.h"
#include "engine/lang/String.h"
#include "engine/pf/AppSettings.h"
#include "engine/pf/NotificationScheduler.h"
#include "engine/pf/UUID.h"
#include "engine/pf/WallClock.h"

namespace pf {

namespace {

// The longest a wait for the next notification lasts before the clock is
// looked at again (the calendar clock may jump).
constexpr double kMaxWaitSeconds = 60.0;
// The shortest: a fire date a hair ahead of the clock must not make a timer
// that fires at once, finds nothing due and sets itself again, for ever.
constexpr double kMinWaitSeconds = 0.001;

struct State {
    std::vector<LocalNotificationsListener*> listeners;
    // Entries leave this list when they are delivered or removed, matched by id or by event name.
    std::vector<lang::Ptr<LocalNotification>> kept;
    // The timer that waits for the next due notification.
    framework::MainLoop* armedLoop = nullptr;
    // Means something only while armedLoop is set.
    framework::MainLoop::TimerId armedTimer = 0;
    // The fire date being waited for, not the moment the timer goes off: for a date 300 s ahead
    // the timer goes off after 60 s.
    double armedFor = 0;
};

State& state() {
    // Never deleted, so it can still be used while other static objects are destroyed at exit.
    static State* s = new State;
    return *s;
}

std::string defaultTimeZone() {
    // ":Europe/Paris" gives "Europe/Paris"; an empty TZ counts as unset.
    if (const char* tz = std::getenv("TZ"); tz && *tz) return tz[0] == ':' ? tz + 1 : tz;
    std::ifstream in("/etc/timezone");
    std::string line;
    if (in && std::getline(in, line) && !lang::trim(line).empty()) return lang::trim(line);
    char target[256];
    ssize_t n = ::readlink("/etc/localtime", target, sizeof target - 1);
    if (n > 0) {
        // readlink does not end the text with a null, so the length comes from its result.
        std::string link(target, static_cast<size_t>(n));
        size_t at = link.find("zoneinfo/");
        // 9 is the length of "zoneinfo/": "/usr/share/zoneinfo/Europe/Paris" gives "Europe/Paris".
        if (at != std::string::npos) return link.substr(at + 9);
    }
    return "UTC";
}

void deliverDue();

void disarm() {
    State& s = state();
    // Only the current loop can be told; a loop that is gone took its timers.
    if (s.armedLoop && s.armedLoop == framework::MainLoop::getCurrent()) s.armedLoop->cancelTimer(s.armedTimer);
    s.armedLoop = nullptr;
    s.armedTimer = 0;
}

// Waits for the next due notification on the host's loop.
void arm() {
    State& s = state();
    framework::MainLoop* loop = framework::MainLoop::getCurrent();
    // Without a loop no timer can be set; due notifications then go out only through update.
    if (!loop) return;
    std::optional<double> next = NotificationScheduler::get()->nextFireDate();
    if (!next) {
        disarm();
        return;
    }
    // A timer for the same or an earlier date stays, since deliverDue arms again after it. Armed
    // for 1000, a next date of 1200 changes nothing, while 900 replaces the timer.
    if (s.armedLoop == loop && s.armedFor <= *next) return;
    disarm();
    // A date already past waits 0.001 s, one 5 s ahead 5 s, one 300 s ahead 60 s.
    double wait = std::clamp(*next - WallClock::now(), kMinWaitSeconds, kMaxWaitSeconds);
    s.armedLoop = loop;
    s.armedFor = *next;
    // Rounded up, so that a fraction of a unit does not make the timer go off before the date.
    s.armedTimer = loop->addTimer(static_cast<uint64_t>(std::ceil(wait * 1e6)), [] {
        // This timer is spent. Were it still marked as armed, arm would find armedFor equal to the
        // next date after a capped wait and return, and nothing would wait any more.
        state().armedLoop = nullptr;
        deliverDue();
    });
}

// Hands every due notification over as the platform would, then waits for
// the next one.
void deliverDue() {
    // The due ones leave the scheduler before any listener is told, so a listener that calls
    // update does not get them a second time.
    std::vector<lang::Ptr<LocalNotification>> due = NotificationScheduler::get()->takeDue(WallClock::now());
    for (const lang::Ptr<LocalNotification>& n : due) {
        std::vector<lang::Ptr<LocalNotification>>& kept = state().kept;
        // Compared by id, so it also works when the scheduler returns another object for the same
        // notification.
        kept.erase(std::remove_if(kept.begin(), kept.end(),
                                  [&](const lang::Ptr<LocalNotification>& k) { return k->id == n->id; }),
                   kept.end());
        std::string name = LocalNotifications::getEventName(*n);
        // A notification without an event name is used up without telling anyone.
        if (!name.empty()) LocalNotifications::dispatchNotification(name);
    }
    // Nothing to look at again while the timer for the next one waits.
    if (!due.empty() || state().armedLoop != framework::MainLoop::getCurrent()) arm();
}

}  // namespace

bool LocalNotifications::LocalNotificationsImpl::addNotification(const std::string& eventName, float delaySeconds,
                                                                 const std::string& alertText) {
    lang::Ptr<AppSettings> settings(new AppSettings);
    // Only a stored "off" blocks; a setting that was never stored does not.
    if (settings->hasKey("notifications") && !settings->getBool("notifications")) return false;
    if (!std::isfinite(delaySeconds)) {
        lang::log::write("LocalNotifications", __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                         "A notification with a delay that is not a number was refused");
        return false;
    }
    lang::Ptr<LocalNotification> n(new LocalNotification);
    // Summed in double: near 1.7e9 seconds a float moves in steps of 128.
    n->fireDate = WallClock::now() + static_cast<double>(delaySeconds);
    // Comes after the refusals above, so a refused call leaves the earlier notification of that
    // name in place.
    removeNotification(eventName);
    n->id = lang::Ptr<UUID>(new UUID)->generateUUID();
    n->timeZone = defaultTimeZone();
    n->alertBody = alertText;
    n->applicationIconBadgeNumber = 1;
    if (settings->getBool("notificationsSound")) n->soundName = LocalNotification::DEFAULT_SOUND;
    n->userInfo["eventName"] = eventName;
    return scheduleNotification(n);
}

// The notification is kept only once the scheduler has accepted it, and arm comes last so that the
// next fire date already takes it into account.
bool LocalNotifications::LocalNotificationsImpl::scheduleNotification(const lang::Ptr<LocalNotification>& n) {
    if (!NotificationScheduler::get()->schedule(n)) return false;
    state().kept.push_back(n);
    arm();
    return true;
}

// Looks through this process's own list first, then through the scheduler's for those of earlier
// runs. The timer is left alone: if it waited for the removed one, it goes off, finds nothing due
// and is set for the next.
bool LocalNotifications::LocalNotificationsImpl::removeNotification(const std::string& eventName) {
    lang::Ptr<NotificationScheduler> scheduler = NotificationScheduler::get();
    std::vector<lang::Ptr<LocalNotification>>& kept = state().kept;
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        if (getEventName(**it) == eventName) {
            // Holds the notification past the erase, which ends both the list's reference and the
            // iterator.
            lang::Ptr<LocalNotification> n = *it;
            kept.erase(it);
            scheduler->cancel(n);
            return true;
        }
    }
    for (const lang::Ptr<LocalNotification>& n : scheduler->scheduledNotifications()) {
        if (getEventName(*n) == eventName) {
            // Returning at once means the loop does not go on after the cancel.
            scheduler->cancel(n);
            return true;
        }
    }
    return false;
}

LocalNotifications::LocalNotifications() {
    // Notifications of earlier runs may be due already, or later in this one.
    arm();
}

LocalNotifications::~LocalNotifications() = default;

bool LocalNotifications::addNotification(const std::string& eventName, float delaySeconds,
                                         const std::string& alertText) {
    lang::Ptr<LocalNotificationsImpl> impl(new LocalNotificationsImpl);
    return impl->addNotification(eventName, delaySeconds, alertText);
}

bool LocalNotifications::removeNotification(const std::string& eventName) {
    return LocalNotificationsImpl::removeNotification(eventName);
}

void LocalNotifications::removeAllNotifications() {
    NotificationScheduler::get()->cancelAll();
    state().kept.clear();
    disarm();
}

void LocalNotifications::addListener(LocalNotificationsListener* listener) {
    std::vector<LocalNotificationsListener*>& list = state().listeners;
    // Adding a listener again changes neither its place nor how often it is told.
    if (std::find(list.begin(), list.end(), listener) == list.end()) list.push_back(listener);
}

void LocalNotifications::removeListener(LocalNotificationsListener* listener) {
    std::vector<LocalNotificationsListener*>& list = state().listeners;
    list.erase(std::remove(list.begin(), list.end(), listener), list.end());
}

void LocalNotifications::update() {
    deliverDue();
}

// A missing name reads as "", which deliverDue takes as nothing to tell.
std::string LocalNotifications::getEventName(const LocalNotification& notification) {
    auto it = notification.userInfo.find("eventName");
    return it == notification.userInfo.end() ? std::string() : it->second;
}

void LocalNotifications::dispatchNotification(const std::string& eventName) {
    // A listener may remove itself (or another) while it is told.
    std::vector<LocalNotificationsListener*> snapshot = state().listeners;
    for (LocalNotificationsListener* l : snapshot) {
        // The live list is asked before each call, so a listener removed during the round, and
        // perhaps destroyed, is not called. One added during the round is first told in the next.
        const std::vector<LocalNotificationsListener*>& now = state().listeners;
        if (std::find(now.begin(), now.end(), l) != now.end()) l->onLocalNotificationReceived(eventName);
    }
}

std::vector<lang::Ptr<LocalNotification>> LocalNotifications::getKeptNotifications() {
    return state().kept;
}

// Registered listeners stay.
void LocalNotifications::resetProcessState() {
    disarm();
    state().kept.clear();
}

}  // namespace pf
