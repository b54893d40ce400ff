/*
 * Turns a printf-style call into an Entry and hands it to the registered sinks on the calling
 * thread. With no sinks, write() returns before it reads the clock or formats anything. Formatting
 * goes through one shared buffer under bufferMutex; addListener and removeListener set up and free
 * that buffer when the sink set's add or remove returns true.
 */
#include "engine/lang/Log.h"

#include <cstdio>
#include <vector>

#include "engine/lang/MutexLock.h"
#include "engine/lang/detail/ListenerSet.h"
#include "engine/lang/log/WallClock.h"

namespace lang::log {

namespace {

constexpr std::size_t INITIAL_BUFFER_SIZE = 512;

struct Registry {
    lang::detail::ListenerSet<Listener> sinks;
    Mutex bufferMutex;  // guards buffer and passes
    std::vector<char> buffer;
    int passes = 0;
};

// Never destroyed: threads and static destructors may still log during exit.
Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

}  // namespace

void write(const std::string& tag, const char* file, const char* function, int32_t line, Level level,
           const char* format, ...) {
    Registry& r = registry();
    if (r.sinks.empty()) return;

    Entry entry;
    entry.time = detail::wallClockMillis();
    entry.file = file;
    entry.function = function;
    entry.line = line;
    entry.level = level;
    entry.tag = tag;
    va_list args;
    va_start(args, format);
    entry.message = vformat(format, args);
    va_end(args);

    // Sinks run outside the formatting lock, on this thread.
    r.sinks.forEach([&entry](Listener* sink) { sink->write(entry); });
}

std::string vformat(const char* format, va_list args) {
    Registry& r = registry();
    MutexLock lock(r.bufferMutex);
    std::vector<char>& buffer = r.buffer;
    // Each pass gets its own copy: a va_list is used up by one formatter call.
    va_list first;
    va_copy(first, args);
    // The result is the length of the whole text without its terminator, even when the buffer was
    // too small. An empty buffer is valid here: nothing is written and the pass only measures.
    int n = vsnprintf(buffer.data(), buffer.size(), format, first);
    va_end(first);
    r.passes = 1;
    if (n < 0) return "encoding error";
    std::size_t needed = static_cast<std::size_t>(n) + 1;
    // With 512 bytes, a text of 511 characters fits; one of 512 needs 513 and is formatted again.
    // The buffer keeps its larger size for later calls.
    if (needed > buffer.size()) {
        buffer.resize(needed, 0);
        va_list second;
        va_copy(second, args);
        n = vsnprintf(buffer.data(), buffer.size(), format, second);
        va_end(second);
        r.passes = 2;
        if (n < 0) return "encoding error";
    }
    // Copied out while the lock is still held, because the next caller overwrites the buffer.
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

void addListener(Listener* listener) {
    if (!listener) return;
    Registry& r = registry();
    if (r.sinks.add(listener)) {
        // A registry made again starts with a fresh buffer.
        MutexLock lock(r.bufferMutex);
        r.buffer.assign(INITIAL_BUFFER_SIZE, 0);
    }
}

void removeListener(Listener* listener) {
    if (!listener) return;
    Registry& r = registry();
    if (r.sinks.remove(listener)) {
        MutexLock lock(r.bufferMutex);
        // The swap gives the memory back, which clear() would not. A later vformat call still
        // works: it starts from size 0 and takes two passes.
        std::vector<char>().swap(r.buffer);
    }
}

const char* getLevelName(Level level) {
    static const char* const NAMES[] = {"AUDIT", "ERROR", "WARNING", "INFO", "DEBUG", "VERBOSE"};
    // Level is a plain integer, so values outside the table can arrive here; 6 gives "UNKNOWN".
    if (level < 0 || level > LEVEL_VERBOSE) return "UNKNOWN";
    return NAMES[level];
}

namespace detail {

std::size_t bufferSize() {
    Registry& r = registry();
    MutexLock lock(r.bufferMutex);
    return r.buffer.size();
}

int lastFormatPasses() {
    Registry& r = registry();
    MutexLock lock(r.bufferMutex);
    return r.passes;
}

}  // namespace detail

}  // namespace lang::log
