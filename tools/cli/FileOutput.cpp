/*
 * Reads files whole and replaces them in one step. The buffer form of the writer is a thin wrapper
 * over the produce form, which fills a temporary file through the sink and renames it at the end;
 * error is shared by the sink and the closing steps and decides whether that rename happens.
 */
#include "tools/cli/FileOutput.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("cannot read " + path);
    return bytes;
}

void writeFileAtomically(const std::string& target, const void* data, size_t size) {
    writeFileAtomically(target, [&](const ByteSink& sink) { sink(data, size); });
}

void writeFileAtomically(const std::string& target, const std::function<void(const ByteSink&)>& produce) {
    // In the target's own folder, hence on the same file system, which rename needs.
    std::string name = target + ".XXXXXX";
    // mkostemp creates with O_EXCL, so a name someone planted (a link included) is never opened;
    // O_NOFOLLOW says the same should the name be reused.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) throw std::runtime_error(target + ": cannot create a file beside it: " + std::strerror(errno));
    int error = 0;
    // write may take only part: 5 of 8 bytes leave done at 5, and the next round sends the other
    // 3. An interrupted call is repeated; a result of 0 becomes EIO, or the loop would never end.
    const ByteSink sink = [&](const void* data, size_t size) {
        const char* bytes = static_cast<const char*>(data);
        size_t done = 0;
        while (error == 0 && done < size) {
            const ssize_t n = ::write(fd, bytes + done, size - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                error = n < 0 ? errno : EIO;
            else
                done += size_t(n);
        }
        if (error) throw std::runtime_error(target + ": cannot write it: " + std::strerror(error));
    };
    try {
        produce(sink);
    } catch (...) {
        ::close(fd);
        ::unlink(name.c_str());
        throw;
    }
    // mkostemp creates the file for its owner only, hence the fchmod. The sync comes before the
    // rename, so the target's name does not pass to data still unwritten.
    if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    // A write error that produce caught and swallowed is still in error and stops the rename here.
    if (error == 0 && ::rename(name.c_str(), target.c_str()) != 0) error = errno;
    if (error) {
        ::unlink(name.c_str());
        throw std::runtime_error(target + ": cannot write it: " + std::strerror(error));
    }
}

}  // namespace cli
