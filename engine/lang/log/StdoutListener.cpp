#include "engine/lang/log/StdoutListener.h"

#include "engine/lang/Log.h"

namespace lang::log {

StdoutListener::StdoutListener(FILE* out) : m_out(out) {
    addListener(this);
}

StdoutListener::~StdoutListener() {
    removeListener(this);
}

void StdoutListener::write(const Entry& entry) {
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
