#include "engine/io/AppDataOutputStream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "engine/io/AppFolders.h"
#include "engine/io/IOException.h"
#include "engine/io/PrivateFile.h"
#include "engine/lang/Log.h"
#include "engine/lang/Object.h"

namespace io {

namespace {
const char* const kTag = "AppDataOutputStream";
}

class AppDataOutputStream::Impl : public lang::Object {
public:
    explicit Impl(const std::string& relativePath) : path(rootPath(getAppDataRoot(), relativePath)) {
        file = openPrivateFileForWriting(path + ".tmp");
        if (!file) {
            int e = errno;
            throw IOException(lang::Format("Failed to open {0} for writing, with errno {1} ({2})", path,
                                           static_cast<double>(e), std::strerror(e)));
        }
    }

    ~Impl() override {
        if (!closed) {
            std::string error = finish();
            if (!error.empty())
                lang::log::write(kTag, __FILE__, "~Impl", __LINE__, lang::log::LEVEL_ERROR, "%s",
                                 error.c_str());
        }
    }

    // Runs the save protocol once; returns the first failure's text, or
    // empty when NAME now holds the new content.
    std::string finish() {
        closed = true;
        if (broken) {
            std::fclose(file);
            file = nullptr;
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
        if (std::fclose(file) == EOF) failed("Cannot close file");
        file = nullptr;
        if (broken) return error;

        std::string tmp = path + ".tmp";
        if (std::rename(tmp.c_str(), path.c_str()) != 0) {
            failed("Failed renaming");
            return error;
        }
        // The rename itself must reach the disk too.
        size_t slash = path.find_last_of('/');
        std::string folder(slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1));
        int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0 || fsync(dir) < 0)
            lang::log::write(kTag, __FILE__, "finish", __LINE__, lang::log::LEVEL_WARNING,
                             "Saved %s, but syncing its folder failed: %s", path.c_str(),
                             std::strerror(errno));
        if (dir >= 0) ::close(dir);
        return error;
    }

    std::string path;
    bool broken = false;
    bool closed = false;
    FILE* file = nullptr;
};

AppDataOutputStream::AppDataOutputStream(const std::string& relativePath) : impl_(new Impl(relativePath)) {}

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
    if (s.closed) return;
    std::string error = s.finish();
    if (!error.empty()) throw IOException(lang::Format("{0}", error));
}

}  // namespace io
