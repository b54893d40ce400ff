/*
 * Fans a reported event out to the registered listeners on the calling thread, through one
 * process-wide set created on first use.
 */
#include "engine/lang/Analytics.h"

#include "engine/lang/detail/ListenerSet.h"
#include "engine/lang/log/WallClock.h"

namespace lang::analytics {

namespace {

// Never destroyed: threads and static destructors may still report during exit.
lang::detail::ListenerSet<Listener>& listeners() {
    static auto* set = new lang::detail::ListenerSet<Listener>;
    return *set;
}

}  // namespace

void log(const std::string& name, const std::map<std::string, std::string>& parameters) {
    auto& set = listeners();
    // Skips the clock read and the set's lock when nobody listens.
    if (set.empty()) return;
    // Holds references to the caller's values, which stay valid because delivery is synchronous.
    const LoggedEvent event(lang::log::detail::wallClockMillis(), name, parameters);
    set.forEach([&event](Listener* l) { l->onLog(event); });
}

void addListener(Listener* listener) {
    if (listener) listeners().add(listener);
}

void removeListener(Listener* listener) {
    if (listener) listeners().remove(listener);
}

}  // namespace lang::analytics
