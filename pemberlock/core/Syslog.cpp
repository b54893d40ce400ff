/*
 * Forwards engine log entries to the system log by registering itself as a log listener for its
 * lifetime. Each entry is formatted as one line and its level mapped to a syslog priority.
 */
#include "pemberlock/core/Syslog.h"

#include <syslog.h>

#include "engine/lang/Log.h"

namespace {

int priorityOf(int level) {
    switch (level) {
        case lang::log::LEVEL_AUDIT:
            return LOG_NOTICE;
        case lang::log::LEVEL_ERROR:
            return LOG_ERR;
        case lang::log::LEVEL_WARNING:
            return LOG_WARNING;
        case lang::log::LEVEL_INFO:
            return LOG_INFO;
        // Levels without a case above go out at debug priority.
        default:
            return LOG_DEBUG;
    }
}

}  // namespace

Syslog::Syslog() {
    lang::log::addListener(this);
}

Syslog::~Syslog() {
    lang::log::removeListener(this);
}

std::string Syslog::formatLine(const lang::log::Entry& entry) {
    return std::string("[") + lang::log::getLevelName(entry.level) + "] " + entry.tag + ": " + entry.message;
}

void Syslog::write(const lang::log::Entry& entry) {
    ::syslog(LOG_USER | priorityOf(entry.level), "%s", formatLine(entry).c_str());
}
