#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/lang/log/Entry.h"
#include "engine/lang/log/Listener.h"

namespace lang::log {

// Log levels; sinks print their names (getLevelName).
using Level = int32_t;
constexpr Level LEVEL_AUDIT = 0;
constexpr Level LEVEL_ERROR = 1;
constexpr Level LEVEL_WARNING = 2;
constexpr Level LEVEL_INFO = 3;
constexpr Level LEVEL_DEBUG = 4;
constexpr Level LEVEL_VERBOSE = 5;

// The one logging entry point. Formats the message once (printf rules) and
// hands an entry stamped with the wall-clock time to every registered sink,
// on the calling thread. With no sink registered nothing is formatted and no
// clock is read. Callable from any thread.
void write(const std::string& tag, const char* file, const char* function, int32_t line, Level level,
           const char* format, ...) __attribute__((format(printf, 6, 7)));

// Registers a sink (once, however often it is added).
void addListener(Listener* listener);
// Unregisters a sink; absent ones are ignored. When it returns, no thread
// starts a write of the sink again and no other thread is still inside one,
// so the owner may destroy it. It may be called from inside a sink's write,
// also on two threads at once; the one case it cannot wait for is described
// in lang::detail::ListenerSet.
void removeListener(Listener* listener);

// "AUDIT", "ERROR", "WARNING", "INFO", "DEBUG", "VERBOSE"; "UNKNOWN" otherwise.
const char* getLevelName(Level level);

// Formats through the shared buffer, under its lock; "encoding error" when
// the formatter fails.
std::string vformat(const char* format, va_list args);

namespace detail {
// The size of the shared formatting buffer (0 while no sink is registered).
std::size_t bufferSize();
// How many formatter passes the last vformat made (1, or 2 after growing).
int lastFormatPasses();
}  // namespace detail

}  // namespace lang::log
