#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "engine/lang/Log.h"

namespace testing_support {

// Keeps the log entries written while it lives, from any thread.
class LogCapture : public lang::log::Listener {
public:
    struct Line {
        int level;
        std::string tag;
        std::string function;
        std::string message;
    };

    LogCapture();
    ~LogCapture() override;
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    void write(const lang::log::Entry& entry) override;

    std::vector<Line> lines() const;
    std::vector<std::string> messages() const;
    // Whether some message contains text; with a tag and level, only entries of both.
    bool contains(const std::string& text) const;
    bool contains(const std::string& tag, int level, const std::string& text) const;
    // How many messages contain text.
    int count(const std::string& text) const;

private:
    mutable std::mutex m_lock;
    std::vector<Line> m_lines;
};

}  // namespace testing_support
