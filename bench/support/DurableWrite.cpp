/*
 * Replaces a file through a temporary neighbour in the same folder, so the rename stays on one
 * file system and swaps the target in one step.
 */
#include "bench/support/DurableWrite.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace bench {

bool durableWrite(const std::string& folder, const std::string& name, const void* data, std::size_t size) {
    const std::string target = folder + "/" + name, temporary = target + ".tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    const bool written = write(fd, data, size) == static_cast<ssize_t>(size) && fsync(fd) == 0;
    if (close(fd) != 0 || !written || std::rename(temporary.c_str(), target.c_str()) != 0) return false;
    // The new name lives in the folder, so the folder is synced too.
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir < 0) return false;
    const bool synced = fsync(dir) == 0;
    return close(dir) == 0 && synced;
}

}  // namespace bench
