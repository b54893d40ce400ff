/*
 * Collects log entries into a mutex-guarded list for as long as the object is registered as a
 * listener. Queries work on a copy taken by lines(), so each call searches one consistent snapshot
 * and holds the lock only while copying.
 */
#include "testing/LogCapture.h"

namespace testing_support {

LogCapture::LogCapture() {
    lang::log::addListener(this);
}

LogCapture::~LogCapture() {
    lang::log::removeListener(this);
}

void LogCapture::write(const lang::log::Entry& entry) {
    std::lock_guard<std::mutex> guard(m_lock);
    // An entry may carry a null function, from which no std::string can be built; it is kept as
    // "".
    m_lines.push_back(Line{entry.level, entry.tag, entry.function ? entry.function : "", entry.message});
}

std::vector<LogCapture::Line> LogCapture::lines() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lines;
}

std::vector<std::string> LogCapture::messages() const {
    std::vector<std::string> out;
    for (const Line& l : lines()) out.push_back(l.message);
    return out;
}

bool LogCapture::contains(const std::string& text) const {
    return count(text) > 0;
}

bool LogCapture::contains(const std::string& tag, int level, const std::string& text) const {
    for (const Line& l : lines())
        if (l.tag == tag && l.level == level && l.message.find(text) != std::string::npos) return true;
    return false;
}

int LogCapture::count(const std::string& text) const {
    int n = 0;
    // Counts messages, not occurrences: one that holds text twice adds 1.
    for (const Line& l : lines())
        if (l.message.find(text) != std::string::npos) ++n;
    return n;
}

}  // namespace testing_support
