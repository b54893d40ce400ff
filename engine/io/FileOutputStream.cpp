#include "engine/io/FileOutputStream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "engine/io/IOException.h"
#include "engine/io/PathName.h"
#include "engine/io/PrivateFile.h"
#include "engine/lang/Object.h"

namespace io {

class FileOutputStream::Impl : public lang::Object {
public:
    explicit Impl(const std::string& path) : path(PathName(path).toString()) {
        file = openPrivateFileForWriting(this->path);
        if (!file) {
            int e = errno;
            throw IOException(lang::Format("Failed to open {0} for writing with errno {1} ({2})", this->path,
                                           static_cast<double>(e), std::strerror(e)));
        }
    }
    ~Impl() override {
        if (file) std::fclose(file);
    }

    std::string path;
    FILE* file = nullptr;
};

FileOutputStream::FileOutputStream(const std::string& path) : impl_(new Impl(path)) {}

FileOutputStream::~FileOutputStream() = default;

void FileOutputStream::write(const void* data, int length) {
    if (length <= 0) return;
    size_t n = std::fwrite(data, 1, static_cast<size_t>(length), impl_->file);
    if (n < static_cast<size_t>(length) && std::ferror(impl_->file))
        throw IOException(
            lang::Format("Failed to write {0} bytes to {1}", static_cast<double>(length), impl_->path));
}

std::string FileOutputStream::toString() {
    return impl_->path;
}

}  // namespace io
