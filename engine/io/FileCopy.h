#pragma once

#include <cstdint>

namespace io {

class FileInputStream;
class FileOutputStream;

// The kernel's copy between two files (copy_file_range, else sendfile), for
// io::copyStream: the bytes never pass through the process.
class FileCopy {
public:
    // Copies from in's position towards its end, to out's position, as far
    // as the kernel goes; both streams' positions then stand after the bytes
    // copied (in's read-ahead is dropped, out's buffered bytes are written
    // first). Returns the count. It never throws for a failed copy: it stops
    // at the first refusal or error, so that the caller copies the rest with
    // reads and writes, which meet the same error and report it as they
    // always do. Throws io::IOException only when a stream cannot be put at
    // its new position.
    static int64_t copy(FileInputStream& in, FileOutputStream& out);
};

}  // namespace io
