#pragma once

#include <string>

#include "engine/lang/log/Listener.h"

// Sends every engine log entry to the system log while it lives, one line
// "[LEVEL] tag: message" each (no time, file, function or line).
class Syslog : public lang::log::Listener {
public:
    Syslog();
    ~Syslog() override;
    Syslog(const Syslog&) = delete;
    Syslog& operator=(const Syslog&) = delete;

    void write(const lang::log::Entry& entry) override;

    static std::string formatLine(const lang::log::Entry& entry);
};
