/*
 * Reads, checks and writes one JSON file under two locks, taken in the same order by load, save
 * and update: first the object's mutex, then the lock file. The private helpers loadLocked and
 * saveLocked expect both to be held. They share m_writable: each load sets it according to whether
 * the file's content was read or set aside, and a save goes ahead only while it is true.
 */
#include "engine/pf/PrivateJSONFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/io/AppDataOutputStream.h"
#include "engine/io/AppFolders.h"
#include "engine/io/IOException.h"
#include "engine/lang/Log.h"

namespace pf {

namespace {

enum class ReadResult { Missing, Read };

// The file's bytes; throws io::IOException when it exists but cannot be read.
ReadResult readPrivate(const std::string& path, std::string& out) {
    // O_NONBLOCK keeps the open from waiting when the path is a FIFO without a writer, and
    // O_NOCTTY keeps a terminal from becoming the controlling one. The regular-file check below
    // then refuses both.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // Only ENOENT means missing. Any other failure, such as EACCES, throws, so that an
        // unreadable file is not mistaken for an empty document.
        if (errno == ENOENT) return ReadResult::Missing;
        throw io::IOException(lang::Format("Cannot open {0}: {1}", path, std::strerror(errno)));
    }
    // Closes the descriptor on every way out, including the throws below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st{};
    if (::fstat(fd, &st) != 0)
        throw io::IOException(lang::Format("Cannot read {0}: {1}", path, std::strerror(errno)));
    if (!S_ISREG(st.st_mode)) throw io::IOException(lang::Format("Cannot read {0}: not a file", path));
    if (st.st_size > PrivateJSONFile::MAX_BYTES)
        throw io::IOException(lang::Format("Cannot read {0}: {1} bytes is more than the limit", path,
                                           static_cast<double>(st.st_size)));
    out.clear();
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw io::IOException(lang::Format("Cannot read {0}: {1}", path, std::strerror(errno)));
        }
        if (n == 0) break;
        out.append(buffer, static_cast<size_t>(n));
        // The file may grow after fstat, so the limit is checked again on the bytes read: 4194304
        // bytes pass, one more throws.
        if (static_cast<long>(out.size()) > PrivateJSONFile::MAX_BYTES)
            throw io::IOException(lang::Format("Cannot read {0}: more bytes than the limit", path));
    }
    return ReadResult::Read;
}

// Holds the exclusive lock of a file's lock file while alive. With
// required false a lock file that cannot be made (a folder that is missing
// or read-only) means no lock: reading is safe without one.
class FileLock {
public:
    FileLock(const std::string& path, bool required) {
        const std::string lockPath = path + PrivateJSONFile::LOCK_SUFFIX;
        m_fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600);
        if (m_fd < 0) {
            if (!required) return;
            throw io::IOException(lang::Format("Cannot lock {0}: {1}", lockPath, std::strerror(errno)));
        }
        // The flock lock belongs to this open of the lock file, not to the process, so two objects
        // in one process exclude each other too. A wait interrupted by a signal starts again.
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            // Saved first because close may change errno before the message is built.
            const int e = errno;
            ::close(m_fd);
            // On the plain return below the destructor still runs later, and -1 keeps it from
            // closing the descriptor a second time. When the constructor throws, the destructor
            // does not run, hence the close by hand.
            m_fd = -1;
            if (!required) return;
            throw io::IOException(lang::Format("Cannot lock {0}: {1}", lockPath, std::strerror(e)));
        }
    }
    ~FileLock() {
        if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int m_fd = -1;
};

}  // namespace

std::string setAsideCorruptFile(const std::string& path, const std::string& tag) {
    std::string target = path + ".corrupt";
    struct stat st{};
    // Tries .corrupt, .corrupt.2 and so on up to .corrupt.999, and gives up when that is taken
    // too. lstat does not follow links, so a dangling link also counts as a taken name.
    for (int n = 2; ::lstat(target.c_str(), &st) == 0; ++n) {
        if (n > 999) {
            lang::log::write(tag, __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                             "Could not set aside %s: too many earlier copies", path.c_str());
            return "";
        }
        target = path + ".corrupt." + std::to_string(n);
    }
    if (std::rename(path.c_str(), target.c_str()) != 0) {
        lang::log::write(tag, __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR, "Could not set aside %s: %s",
                         path.c_str(), std::strerror(errno));
        return "";
    }
    return target;
}

PrivateJSONFile::LayoutCheck PrivateJSONFile::listsAt(std::vector<std::string> keys) {
    // The check owns its keys, since it outlives this call. For the key "items", a document
    // {"items": {}} is rejected, while {} and {"items": null} pass.
    return [keys = std::move(keys)](const util::JSON& document) -> std::string {
        for (const std::string& key : keys)
            if (document.hasKey(key) && !document.get(key).isNull() && !document.hasArray(key))
                return "its \"" + key + "\" is not a list";
        return "";
    };
}

PrivateJSONFile::PrivateJSONFile(std::string name, std::string tag, LayoutCheck layout)
    : m_name(std::move(name)), m_tag(std::move(tag)), m_layout(std::move(layout)) {
    io::checkRelativePath(m_name);
}

std::string PrivateJSONFile::path() const {
    return io::rootPath(io::getAppDataRoot(), m_name);
}

util::JSON PrivateJSONFile::load() {
    std::lock_guard<std::mutex> guard(m_mutex);
    const std::string full = path();
    FileLock lock(full, false);
    return loadLocked(full);
}

void PrivateJSONFile::save(const util::JSON& document) {
    std::lock_guard<std::mutex> guard(m_mutex);
    FileLock lock(path(), true);
    saveLocked(document);
}

util::JSON PrivateJSONFile::update(const std::function<bool(util::JSON& document)>& change) {
    std::lock_guard<std::mutex> guard(m_mutex);
    const std::string full = path();
    FileLock lock(full, true);
    // change must not call load, save or update on this object: the mutex is already held and is
    // not recursive. The file lock stays held across change as well, so other writers wait while
    // it runs.
    util::JSON document = loadLocked(full);
    if (change(document)) saveLocked(document);
    return document;
}

util::JSON PrivateJSONFile::loadLocked(const std::string& full) {
    std::string text;
    try {
        if (readPrivate(full, text) == ReadResult::Missing) {
            // With no file there, a save has nothing to overwrite.
            m_writable = true;
            return util::JSON(util::JSON::ObjectType());
        }
    } catch (const io::IOException& e) {
        // Remembered beyond the throw, so that a later save() refuses with this reason until a
        // load succeeds.
        m_writable = false;
        m_unreadable = e.what();
        lang::log::write(m_tag, __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                         "%s is kept as it is and not written: %s", full.c_str(), e.what());
        throw;
    }
    // Collects the reason for rejecting the text; still empty after the checks means the document
    // is good.
    std::string why;
    util::JSON document;
    try {
        document.parse(text);
        if (!document.isObject())
            why = std::string("the text is a JSON ") + util::JSON::typeName(document.getType()) + ", not an object";
        else if (m_layout)
            why = m_layout(document);
    } catch (const util::JSON::ParseError& e) {
        // The reason and the line only: the excerpt is the user's data.
        why = (e.reason.empty() ? std::string("not JSON") : e.reason) + " (line " + std::to_string(e.line) + ")";
    }
    if (why.empty()) {
        m_writable = true;
        return document;
    }
    std::string aside = setAsideCorruptFile(full, m_tag);
    // The corrupt file is still in place, so a save would destroy its content; saving is blocked
    // instead.
    if (aside.empty()) {
        m_writable = false;
        m_unreadable = full + " is corrupt and could not be set aside";
        throw io::IOException(lang::Format("{0}", m_unreadable));
    }
    lang::log::write(m_tag, __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                     "%s could not be read (%s); it was set aside as %s", full.c_str(), why.c_str(), aside.c_str());
    m_writable = true;
    return util::JSON(util::JSON::ObjectType());
}

void PrivateJSONFile::saveLocked(const util::JSON& document) {
    // This stops a save() that follows a failed load. update() does not get this far in that case,
    // because loadLocked has already thrown.
    if (!m_writable)
        throw io::IOException(lang::Format("Not saving {0}: the file there could not be read ({1})", path(), m_unreadable));
    std::string text = document.toString(1);
    text += '\n';
    io::AppDataOutputStream out(m_name);
    out.write(text.data(), static_cast<int>(text.size()));
    out.close();
}

}  // namespace pf
