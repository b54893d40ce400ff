#pragma once

#include <string>
#include <sys/types.h>
#include <time.h>

namespace io {

// What a path held when it was looked at: device, inode, size and times.
// An atomic save replaces the inode, so a save by anyone since shows as a
// different stamp; a cached copy of the file stays good while its stamp does.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    // The stamp of path now; one that does not exist when it cannot be seen.
    static FileStamp of(const std::string& path);
    bool operator==(const FileStamp& other) const;
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

}  // namespace io
