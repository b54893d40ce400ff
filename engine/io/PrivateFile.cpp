#include "engine/io/PrivateFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace io {

FILE* openPrivateFileForWriting(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        int e = errno;
        ::close(fd);
        errno = e;
    }
    return file;
}

}  // namespace io
