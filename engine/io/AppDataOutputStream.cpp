#include "engine/io/AppDataOutputStream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/io/AppFolders.h"
#include "engine/io/IOException.h"
#include "engine/io/PrivateFile.h"
#include "engine/lang/Log.h"
#include "engine/lang/Object.h"

namespace io {

namespace {

const char* const kTag = "AppDataOutputStream";

// What NAME was when a save began: a later save that replaced it shows as
// another inode or a newer change time.
struct Snapshot {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    timespec changed{};

    static Snapshot of(const std::string& path) {
        Snapshot s;
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0) {
            s.exists = true;
            s.device = st.st_dev;
            s.inode = st.st_ino;
            s.changed = st.st_ctim;
        }
        return s;
    }
    bool operator==(const Snapshot& o) const {
        if (exists != o.exists) return false;
        return !exists || (device == o.device && inode == o.inode && changed.tv_sec == o.changed.tv_sec &&
                           changed.tv_nsec == o.changed.tv_nsec);
    }
};

// Holds an exclusive lock on a folder (and so on the saves into it) while
// alive; no lock when the folder cannot be opened.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ >= 0)
            while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

}  // namespace

class AppDataOutputStream::Impl : public lang::Object {
public:
    explicit Impl(const std::string& fullPath) : path(fullPath), before(Snapshot::of(path)) {
        file = createUniquePrivateFile(path, ".tmp", temporary);
        if (!file) {
            int e = errno;
            throw IOException(lang::Format("Failed to open {0} for writing, with errno {1} ({2})", path,
                                           static_cast<double>(e), std::strerror(e)));
        }
    }

    ~Impl() override {
        if (closed) return;
        discard();
        lang::log::write(kTag, __FILE__, "~Impl", __LINE__, lang::log::LEVEL_WARNING,
                         "Not saving %s: the stream was released before it was closed", path.c_str());
    }

    // Closes and removes the temporary file; NAME stays as it was.
    void discard() {
        closed = true;
        if (file) std::fclose(file);
        file = nullptr;
        if (!temporary.empty()) ::unlink(temporary.c_str());
        temporary.clear();
    }

    // Runs the save protocol once; returns the first failure's text, or
    // empty when NAME now holds the new content.
    std::string finish() {
        if (broken) {
            discard();
            return "Writing to " + path + " failed, not saving it";
        }
        std::string error;
        auto failed = [&](const char* what) {
            if (error.empty())
                error = std::string(what) + ", not saving " + path + ": " + std::strerror(errno);
            broken = true;
        };
        if (std::fflush(file) == EOF) failed("Failed flushing");
        if (fsync(fileno(file)) < 0) failed("Failed syncing");
        int closedFile = std::fclose(file);
        file = nullptr;
        if (closedFile == EOF) failed("Cannot close file");
        if (broken) {
            discard();
            return error;
        }

        // The check and the rename are one step for every save into the folder.
        FolderLock lock(folderOf(path));
        if (!(Snapshot::of(path) == before)) {
            discard();
            return "Not saving " + path + ": another save replaced it while this one was being written";
        }
        if (std::rename(temporary.c_str(), path.c_str()) != 0) {
            failed("Failed renaming");
            discard();
            return error;
        }
        temporary.clear();
        closed = true;
        // The rename itself must reach the disk too.
        if (lock.fd() < 0 || fsync(lock.fd()) < 0)
            lang::log::write(kTag, __FILE__, "finish", __LINE__, lang::log::LEVEL_WARNING,
                             "Saved %s, but syncing its folder failed: %s", path.c_str(),
                             std::strerror(errno));
        return error;
    }

    std::string path;
    Snapshot before;
    std::string temporary;
    std::string failure;  // why close() did not save, for every later close()
    bool broken = false;
    bool closed = false;
    FILE* file = nullptr;
};

AppDataOutputStream::AppDataOutputStream(const std::string& relativePath)
    : impl_(new Impl(rootPath(getAppDataRoot(), relativePath))) {}

AppDataOutputStream::AppDataOutputStream(AtPath, const std::string& path) : impl_(new Impl(path)) {}

AppDataOutputStream::~AppDataOutputStream() = default;

void AppDataOutputStream::write(const void* data, int length) {
    Impl& s = *impl_;
    if (s.broken || s.closed)
        throw IOException(lang::Format("Writing to {0} failed, stream state broken", s.path));
    if (length <= 0) return;
    size_t n = std::fwrite(data, 1, static_cast<size_t>(length), s.file);
    if (n < static_cast<size_t>(length) && std::ferror(s.file)) {
        s.broken = true;
        throw IOException(
            lang::Format("Failed to write {1} bytes to {0}", s.path, static_cast<double>(length)));
    }
}

std::string AppDataOutputStream::toString() {
    return impl_->path;
}

void AppDataOutputStream::close() {
    Impl& s = *impl_;
    if (!s.closed) s.failure = s.finish();
    if (!s.failure.empty()) throw IOException(lang::Format("{0}", s.failure));
}

std::string AppDataOutputStream::getTemporaryPath() const {
    return impl_->temporary;
}

}  // namespace io
