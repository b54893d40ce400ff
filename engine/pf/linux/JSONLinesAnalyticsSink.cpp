/*
 * Appends analytics records to a log file, one line each. The public calls build their line and
 * pass it to writeLine, which holds the mutex while open gets the descriptor ready and the bytes
 * go out. The descriptor stays open between calls until the file is rotated, the cache folder
 * changes or the sink is destroyed.
 */
#include "engine/pf/linux/JSONLinesAnalyticsSink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/io/AppFolders.h"
#include "engine/lang/Log.h"
#include "engine/lang/log/WallClock.h"
#include "engine/util/JSON.h"

namespace flurry {

namespace {

std::string timeText() {
    return std::to_string(lang::log::detail::wallClockMillis());
}

}  // namespace

JSONLinesAnalyticsSink::JSONLinesAnalyticsSink() = default;

JSONLinesAnalyticsSink::~JSONLinesAnalyticsSink() {
    if (m_fd >= 0) ::close(m_fd);
}

// Call with m_mutex held: this changes the descriptor, the path and the failure flag. Running
// before each line lets it notice a full file or a new folder.
bool JSONLinesAnalyticsSink::open() {
    std::string path = io::rootPath(io::getCacheRoot(), FILE_NAME);
    if (m_fd >= 0 && path == m_path) {
        // The size is checked before the write, so the last line may carry the file past
        // MAX_BYTES; the next call then moves it away.
        struct stat st{};
        if (::fstat(m_fd, &st) == 0 && st.st_size < MAX_BYTES) return true;
        ::close(m_fd);
        m_fd = -1;
        std::rename(path.c_str(), (path + ".1").c_str());
    } else if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    // Never through a link planted at the name.
    m_fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    m_path = path;
    if (m_fd < 0) {
        if (!m_reportedFailure)
            lang::log::write("Analytics", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                             "Analytics events are dropped: %s cannot be opened: %s", path.c_str(), std::strerror(errno));
        m_reportedFailure = true;
        return false;
    }
    struct stat st{};
    // Opening can also succeed on a device or a pipe, where the size limit means nothing, so only
    // a regular file is kept.
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    // Rearms the message, so a failure after this success is logged again.
    m_reportedFailure = false;
    return true;
}

void JSONLinesAnalyticsSink::writeLine(const std::string& line) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!open()) return;
    std::string text = line + "\n";
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped. EINTR
        // means nothing was written and the call is repeated.
        ssize_t n = ::write(m_fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            lang::log::write("Analytics", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                             "An analytics event could not be written: %s", std::strerror(errno));
            return;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

void JSONLinesAnalyticsSink::setSessionReportsOnPauseEnabled(bool enabled) {
    util::JSON line;
    line["kind"] = "setting";
    line["name"] = "sessionReportsOnPause";
    line["value"] = enabled;
    writeLine(line.toString());
}

void JSONLinesAnalyticsSink::setCrashReportingEnabled(bool enabled) {
    util::JSON line;
    line["kind"] = "setting";
    line["name"] = "crashReporting";
    line["value"] = enabled;
    writeLine(line.toString());
}

void JSONLinesAnalyticsSink::startSession(const std::string&) {
    writeLine("{\"kind\":\"sessionStart\",\"time\":" + timeText() + "}");
}

void JSONLinesAnalyticsSink::logEvent(const std::string& name, const std::map<std::string, std::string>& parameters) {
    util::JSON line;
    line["kind"] = "event";
    line["name"] = name;
    line["parameters"] = util::JSON::ObjectType();
    for (const auto& [k, v] : parameters) line["parameters"][k] = v;
    // The opening brace is cut off and a new one with the time put in front: {"kind":"event"}
    // becomes {"time":5,"kind":"event"}. The keys set above keep the object from being empty,
    // which would leave a stray comma.
    std::string text = line.toString();
    // The time first, for readers that sort lines.
    writeLine("{\"time\":" + timeText() + "," + text.substr(1));
}

}  // namespace flurry
