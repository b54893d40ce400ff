#pragma once

#include <cstdio>
#include <string>

#include "engine/io/InputStream.h"
#include "engine/lang/Ptr.h"

namespace io {

// Reads a file on a full path (normalised with io::PathName, which is also
// the stream's name).
class FileInputStream : public InputStream {
public:
    explicit FileInputStream(const std::string& path);
    ~FileInputStream() override;

    int read(void* buffer, int length) override;
    // Moves forward by count (also past the end) and returns count.
    int skip(int count) override;
    bool seek(int offset, int whence) override;
    // Bytes to the end of a regular file; -1 (cannot tell) for a pipe, a
    // device or a /proc or /sys file that reports no size.
    int available() override;
    std::string toString() override;

private:
    friend class FileCopy;
    // The open file, for the kernel's copy.
    std::FILE* file() const;

    class Impl;
    lang::Ptr<Impl> impl_;
};

}  // namespace io
