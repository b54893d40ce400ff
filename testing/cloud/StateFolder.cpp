/*
 * Stores JSON values in a folder, one file per name, so that a reader finds either the old content
 * or the new and not a mixture. To get this, write fills a temporary file beside the target, syncs
 * it, renames it over the target and syncs the folder, in that order. A missing file reads as
 * null, and one that cannot be opened, read or parsed goes through setAside, so that the next
 * write does not replace it. The constructor and write report failures by throwing, while read
 * logs them and returns null.
 */
#include "testing/cloud/StateFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/lang/Log.h"

namespace localcloud {

namespace {

constexpr const char* kTag = "LocalCloud";

// Takes its reason from errno, so it must be called before another system call can change that.
std::runtime_error failure(const std::string& what, const std::string& path) {
    return std::runtime_error("StateFolder: " + what + " " + path + ": " + std::strerror(errno));
}

// A single write may take fewer bytes than asked: if 4 of 10 go out, the next round starts at byte
// 4 and asks for 6. An interrupted call is repeated.
void writeAll(int fd, const std::string& bytes, const std::string& path) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw failure("cannot write", path);
        }
        done += static_cast<size_t>(n);
    }
}

}  // namespace

// Trailing slashes go, so "state//" becomes "state", but "/" alone stays. EEXIST is accepted for a
// plain file too, which is why stat must then confirm a folder.
StateFolder::StateFolder(std::string dir) : m_dir(std::move(dir)) {
    while (m_dir.size() > 1 && m_dir.back() == '/') m_dir.pop_back();
    // One level only: a mistyped parent should fail rather than grow a tree.
    if (::mkdir(m_dir.c_str(), 0700) != 0 && errno != EEXIST) throw failure("cannot create", m_dir);
    struct stat st;
    if (::stat(m_dir.c_str(), &st) != 0) throw failure("cannot open", m_dir);
    if (!S_ISDIR(st.st_mode)) {
        // The stat succeeded and set no error, so the reason that failure prints is given here.
        errno = ENOTDIR;
        throw failure("cannot use", m_dir);
    }
}

std::string StateFolder::path(const std::string& name) const {
    return m_dir + "/" + name + ".json";
}

void StateFolder::write(const std::string& name, const nlohmann::json& value) const {
    std::string target = path(name);
    std::string temporary = target + ".tmp";
    // With the replace handler, invalid UTF-8 turns into replacement characters and does not
    // throw, so a value of arbitrary bytes must be encoded before it gets here.
    std::string bytes = value.dump(1, '\t', false, nlohmann::json::error_handler_t::replace) + "\n";

    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) throw failure("cannot remove", temporary);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw failure("cannot create", temporary);
    try {
        writeAll(fd, bytes, temporary);
        // The content must be on disk before the rename, or a crash could leave the final name on
        // an incomplete file.
        if (::fsync(fd) != 0) throw failure("cannot sync", temporary);
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    if (::close(fd) != 0) {
        // The exception is built before the unlink, which could overwrite errno.
        std::runtime_error e = failure("cannot close", temporary);
        ::unlink(temporary.c_str());
        throw e;
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::runtime_error e = failure("cannot rename", temporary);
        ::unlink(temporary.c_str());
        throw e;
    }
    // The rename itself must reach the disk too.
    int dirFd = ::open(m_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) throw failure("cannot open", m_dir);
    int synced = ::fsync(dirFd);
    ::close(dirFd);
    if (synced != 0) throw failure("cannot sync", m_dir);
}

nlohmann::json StateFolder::read(const std::string& name) const {
    std::string file = path(name);
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // No file is the ordinary case of a name not yet written, so nothing is logged.
        if (errno == ENOENT) return nullptr;
        setAside(name, std::string("cannot be opened (") + std::strerror(errno) + ")");
        return nullptr;
    }
    std::string bytes;
    char buffer[64 * 1024];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Kept because close may change errno before the message is made.
            int error = errno;
            ::close(fd);
            setAside(name, std::string("cannot be read (") + std::strerror(error) + ")");
            return nullptr;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    try {
        // An empty file is a parse error as well, so it is set aside and not taken for null.
        return nlohmann::json::parse(bytes);
    } catch (const nlohmann::json::parse_error& e) {
        // The parser's own text quotes the file; only the place is logged.
        setAside(name, "does not parse (at byte " + std::to_string(e.byte) + ")");
        return nullptr;
    }
}

// A failed rename is logged and not thrown; the file then stays under its own name.
void StateFolder::setAside(const std::string& name, const std::string& why) const {
    std::string file = path(name);
    std::string aside = file + ".corrupt";
    if (std::rename(file.c_str(), aside.c_str()) == 0) {
        lang::log::write(kTag, __FILE__, "setAside", __LINE__, lang::log::LEVEL_ERROR,
                         "State file %s %s; set aside as %s, the service starts empty", file.c_str(), why.c_str(),
                         aside.c_str());
    } else {
        lang::log::write(kTag, __FILE__, "setAside", __LINE__, lang::log::LEVEL_ERROR,
                         "State file %s %s and cannot be set aside (%s); the service starts empty", file.c_str(),
                         why.c_str(), std::strerror(errno));
    }
}

}  // namespace localcloud
