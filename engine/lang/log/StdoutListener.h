#pragma once

#include <atomic>
#include <cstdio>
#include <limits>
#include <string>

#include "engine/lang/Log.h"
#include "engine/lang/log/Listener.h"

namespace lang::log {

// The level a name (any letter case, "WARN" for "WARNING") or a digit 0 to 5
// stands for; false, with level unchanged, for anything else.
bool parseLevel(const std::string& text, Level& level);

// Prints every entry to standard output (or another stream): "[LEVEL] (tag):
// message", "[LEVEL]: message" without a tag, and the bare message for an
// entry without source data. Registers itself while it exists. Entries of a
// level above the one setMaxLevel gave are not printed (by default all are).
class StdoutListener : public Listener {
public:
    explicit StdoutListener(FILE* out = stdout);
    ~StdoutListener() override;
    StdoutListener(const StdoutListener&) = delete;
    StdoutListener& operator=(const StdoutListener&) = delete;

    void write(const Entry& entry) override;

    // Callable while other threads log.
    void setMaxLevel(Level level) { m_maxLevel.store(level, std::memory_order_relaxed); }
    Level maxLevel() const { return m_maxLevel.load(std::memory_order_relaxed); }

private:
    FILE* m_out;
    std::atomic<Level> m_maxLevel{std::numeric_limits<Level>::max()};
};

}  // namespace lang::log
