/*
 * Reads a file through a buffered C stream. Impl opens it in its constructor, refuses folders, and
 * notes whether the reported size can be believed; its destructor closes it. Reading, skipping,
 * seeking and available() all work on the one position of that FILE, so a stream must not be used
 * from several threads at once without a lock around each sequence of calls.
 */
#include "engine/io/FileInputStream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include "engine/io/IOException.h"
#include "engine/io/PathName.h"
#include "engine/lang/Object.h"

namespace io {

class FileInputStream::Impl : public lang::Object {
public:
    explicit Impl(const std::string& path) : path(PathName(path).toString()) {
        // A trailing separator names a folder, so it is refused before the open. The parameter
        // hides the member of the same name, hence this->path for the normalised one.
        if (!this->path.empty() && (this->path.back() == '/' || this->path.back() == '\\'))
            throw IOException(lang::Format("Failed to open {0} with errno {1}", this->path, 22.0));
        file = std::fopen(this->path.c_str(), "rb");
        if (!file) fail(errno);
        // A folder opens for reading on Linux but reads as nonsense (and may
        // report a huge size); refuse it here.
        struct stat st;
        if (fstat(fileno(file), &st) == 0) {
            if (S_ISDIR(st.st_mode)) {
                // Closed by hand because fail() throws out of the constructor, and the destructor
                // does not run for an object that was never completed.
                std::fclose(file);
                file = nullptr;
                fail(EISDIR);
            }
            // The file system is asked about only for a regular file of size 0; an ordinary empty
            // file keeps a known size.
            sizeKnown = S_ISREG(st.st_mode) && !(st.st_size == 0 && onPseudoFileSystem(fileno(file)));
        }
    }

    // /proc and /sys files say they are empty (or a page long) whatever
    // they hold.
    static bool onPseudoFileSystem(int fd) {
        // When fstatfs fails the answer is false, so the reported size is believed.
        struct statfs fs;
        return fstatfs(fd, &fs) == 0 &&
               (fs.f_type == static_cast<decltype(fs.f_type)>(PROC_SUPER_MAGIC) ||
                fs.f_type == static_cast<decltype(fs.f_type)>(SYSFS_MAGIC));
    }
    ~Impl() override {
        if (file) std::fclose(file);
    }

    [[noreturn]] void fail(int e) {
        throw IOException(lang::Format("Failed to open {0} with errno {1} ({2})", path,
                                       static_cast<double>(e), std::strerror(e)));
    }

    std::string path;
    FILE* file = nullptr;
    // False for pipes, sockets, devices and pseudo files: their end is found
    // only by reading, so available() says it cannot tell.
    bool sizeKnown = true;
};

FileInputStream::FileInputStream(const std::string& path) : impl_(new Impl(path)) {}

FileInputStream::~FileInputStream() = default;

int FileInputStream::read(void* buffer, int length) {
    if (length <= 0) return 0;
    size_t n = std::fread(buffer, 1, static_cast<size_t>(length), impl_->file);
    // A short count without the error flag is just the end of the file: with 10 bytes left, a read
    // of 64 returns 10 and the next one 0.
    if (n < static_cast<size_t>(length) && std::ferror(impl_->file))
        throw IOException(
            lang::Format("Failed to read {0} bytes from {1}", static_cast<double>(length), impl_->path));
    return static_cast<int>(n);
}

int FileInputStream::skip(int count) {
    // fseek accepts a target past the end, but fails on a pipe or before the start, and that
    // throws.
    if (std::fseek(impl_->file, count, SEEK_CUR) != 0)
        throw IOException(
            lang::Format("Failed to skip {0} bytes from {1}", static_cast<double>(count), impl_->path));
    return count;
}

bool FileInputStream::seek(int offset, int whence) {
    // Any other whence becomes -1 and is refused without moving the stream.
    int w = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : -1;
    if (w < 0) return false;
    return std::fseek(impl_->file, offset, w) == 0;
}

int FileInputStream::available() {
    if (!impl_->sizeKnown) return -1;
    FILE* f = impl_->file;
    long position = std::ftell(f);
    // The length is measured by going to the end and back: at position 30 of 100 bytes the answer
    // is 70. The return to position must come before the checks that throw.
    std::fseek(f, 0, SEEK_END);
    long end = std::ftell(f);
    std::fseek(f, position, SEEK_SET);
    if (position < 0 || end < 0 || std::ferror(f))
        throw IOException(lang::Format("Failed to seek {0}", impl_->path));
    long left = end - position;
    // After a skip past the end the difference is negative and counts as nothing left.
    return left > 0 ? static_cast<int>(left) : 0;
}

std::string FileInputStream::toString() {
    return impl_->path;
}

std::FILE* FileInputStream::file() const {
    return impl_->file;
}

}  // namespace io
