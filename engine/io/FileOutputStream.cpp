/*
 * Writes a file through a buffered C stream and makes sure the outcome of closing it is not lost.
 * Bytes go from write() into the FILE's buffer, and a full disk may show only when that buffer is
 * flushed. Both close() and the destructor end in Impl::finish(), which closes once and keeps the
 * result: close() throws it, the destructor logs it.
 */
#include "engine/io/FileOutputStream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/io/IOException.h"
#include "engine/io/PathName.h"
#include "engine/io/PrivateFile.h"
#include "engine/lang/Log.h"
#include "engine/lang/Object.h"

namespace io {

class FileOutputStream::Impl : public lang::Object {
public:
    explicit Impl(const std::string& path) : path(PathName(path).toString()) {
        file = openPrivateFileForWriting(this->path);
        if (!file) {
            // Saved first, since building the message could change errno.
            int e = errno;
            throw IOException(lang::Format("Failed to open {0} for writing with errno {1} ({2})", this->path,
                                           static_cast<double>(e), std::strerror(e)));
        }
    }
    ~Impl() override {
        // Nothing is left to do or log when close() has run, even if it failed: its caller has had
        // the exception.
        if (!file) return;
        if (!finish())
            lang::log::write("FileOutputStream", __FILE__, "~Impl", __LINE__, lang::log::LEVEL_ERROR,
                             "Failed to close %s with errno %d (%s)", path.c_str(), closeErrno,
                             std::strerror(closeErrno));
    }

    // Closes the file once; false when buffered bytes did not reach it.
    bool finish() {
        if (file) {
            // fclose flushes; an earlier write error also counts.
            bool hadError = std::ferror(file) != 0;
            // Cleared so that an old value is not blamed on the close. If an earlier write failed
            // but fclose succeeds and leaves errno at 0, EIO is recorded.
            errno = 0;
            int r = std::fclose(file);
            // fclose gives up the FILE even when it fails, so the pointer must not be used or
            // closed again.
            file = nullptr;
            if (r == EOF || hadError) closeErrno = errno != 0 ? errno : EIO;
        }
        // With the file already closed this is the remembered outcome, so repeated calls agree.
        return closeErrno == 0;
    }

    std::string path;
    FILE* file = nullptr;
    int closeErrno = 0;
};

FileOutputStream::FileOutputStream(const std::string& path) : impl_(new Impl(path)) {}

FileOutputStream::~FileOutputStream() = default;

void FileOutputStream::write(const void* data, int length) {
    // Tested before the length, so even an empty write to a closed stream throws.
    if (!impl_->file)
        throw IOException(
            lang::Format("Failed to write {0} bytes to {1}", static_cast<double>(length), impl_->path));
    if (length <= 0) return;
    size_t n = std::fwrite(data, 1, static_cast<size_t>(length), impl_->file);
    if (n < static_cast<size_t>(length) && std::ferror(impl_->file))
        throw IOException(
            lang::Format("Failed to write {0} bytes to {1}", static_cast<double>(length), impl_->path));
}

std::string FileOutputStream::toString() {
    return impl_->path;
}

std::FILE* FileOutputStream::file() const {
    return impl_->file;
}

void FileOutputStream::close() {
    Impl& s = *impl_;
    if (!s.finish())
        throw IOException(lang::Format("Failed to close {0} with errno {1} ({2})", s.path,
                                       static_cast<double>(s.closeErrno), std::strerror(s.closeErrno)));
}

}  // namespace io
