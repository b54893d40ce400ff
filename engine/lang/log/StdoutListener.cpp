/*
 * Reads log levels from text and prints log entries to a stdio stream. A listener is registered
 * from its constructor to its destructor, and in between write() runs on whichever thread is
 * logging.
 */
#include "engine/lang/log/StdoutListener.h"

#include "engine/lang/Log.h"

namespace lang::log {

bool parseLevel(const std::string& text, Level& level) {
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '0' + LEVEL_VERBOSE) {
        level = text[0] - '0';
        return true;
    }
    std::string upper;
    for (char c : text) upper += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    if (upper == "WARN") upper = "WARNING";
    for (Level l = LEVEL_AUDIT; l <= LEVEL_VERBOSE; ++l) {
        if (upper == getLevelName(l)) {
            level = l;
            return true;
        }
    }
    return false;
}

StdoutListener::StdoutListener(FILE* out) : m_out(out) {
    // Done last, when the stream and the level limit are set: another thread may call write() from
    // here on.
    addListener(this);
}

StdoutListener::~StdoutListener() {
    removeListener(this);
}

void StdoutListener::write(const Entry& entry) {
    // Higher numbers are more detailed: a limit of 3 prints levels 0 to 3 and drops 4 and 5.
    if (entry.level > maxLevel()) return;
    // One stdio call per entry, so lines from several threads do not mix.
    if (!entry.file) {
        fprintf(m_out, "%s%s%s", "", entry.message.c_str(), "");
    } else if (!entry.tag.empty()) {
        fprintf(m_out, "%s[%s] (%s): %s\n%s", "", getLevelName(entry.level), entry.tag.c_str(),
                entry.message.c_str(), "");
    } else {
        fprintf(m_out, "%s[%s]: %s\n%s", "", getLevelName(entry.level), entry.message.c_str(), "");
    }
}

}  // namespace lang::log
