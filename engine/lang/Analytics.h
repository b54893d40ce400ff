#pragma once

#include <map>
#include <string>

#include "engine/lang/analytics/Event.h"
#include "engine/lang/analytics/Listener.h"

namespace lang::analytics {

// Stamps the event with the wall-clock time (the log's scale) and hands it to
// every registered listener, in address order, on the calling thread. Does
// nothing, and reads no clock, while no listener is registered.
void log(const std::string& name, const std::map<std::string, std::string>& parameters);

// Registers a listener (once, however often it is added).
void addListener(Listener* listener);
// Unregisters one; absent ones are ignored. When it returns no thread starts
// delivering an event to it again and no other thread is still doing so, so
// the owner may destroy it (the one exception is described in
// lang::detail::ListenerSet).
void removeListener(Listener* listener);

}  // namespace lang::analytics
