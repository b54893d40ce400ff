/*
 * Registers itself as a log listener for its own lifetime and keeps each entry as one
 * tag|level|message string, with a mutex between writing threads and the reading test.
 */
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "engine/lang/Log.h"

// Collects the log entries written while it lives (from any thread).
class LogCapture : public lang::log::Listener {
public:
    LogCapture() { lang::log::addListener(this); }
    ~LogCapture() override { lang::log::removeListener(this); }

    void write(const lang::log::Entry& entry) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_entries.push_back(entry.tag + "|" + lang::log::getLevelName(entry.level) + "|" + entry.message);
    }
    // Returns a copy, so contains() searches without holding m_lock. A caller must not hold it
    // already, as std::mutex is not recursive.
    std::vector<std::string> entries() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_entries;
    }
    // Whether an entry contains text.
    bool contains(const std::string& text) {
        for (const std::string& e : entries())
            if (e.find(text) != std::string::npos) return true;
        return false;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_entries;
};
