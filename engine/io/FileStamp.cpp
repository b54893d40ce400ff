/*
 * Takes a stat snapshot of a path and compares two snapshots, so a caller can tell whether a copy
 * it holds still matches the file.
 */
#include "engine/io/FileStamp.h"

#include <sys/stat.h>

namespace io {

namespace {

bool same(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

FileStamp FileStamp::of(const std::string& path) {
    FileStamp s;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        s.exists = true;
        s.device = st.st_dev;
        s.inode = st.st_ino;
        s.size = st.st_size;
        s.modified = st.st_mtim;
        s.changed = st.st_ctim;
    }
    return s;
}

bool FileStamp::operator==(const FileStamp& other) const {
    if (exists != other.exists) return false;
    // Two missing files are equal whatever their other fields hold. The change time also tells
    // apart a same-size rewrite whose modification time was set back.
    return !exists || (device == other.device && inode == other.inode && size == other.size &&
                       same(modified, other.modified) && same(changed, other.changed));
}

}  // namespace io
