#pragma once

#include <cstdio>
#include <string>

#include "engine/io/OutputStream.h"
#include "engine/lang/Ptr.h"

namespace io {

// Creates or truncates a file on a full path and writes it in place. A new
// file gets mode 0600. Writes are buffered: close() says whether they all
// reached the file (a full disk shows there at the latest).
class FileOutputStream : public OutputStream {
public:
    explicit FileOutputStream(const std::string& path);
    // Closes the file unless close() did; a failure is logged (tag
    // "FileOutputStream"), never thrown.
    ~FileOutputStream() override;

    void write(const void* data, int length) override;
    std::string toString() override;
    // Flushes and closes the file; throws io::IOException "Failed to close
    // {0} with errno {1} ({2})" when that fails. Later writes throw; a later
    // close() reports the same outcome again.
    void close() override;

private:
    friend class FileCopy;
    // The open file (null once closed), for the kernel's copy.
    std::FILE* file() const;

    class Impl;
    lang::Ptr<Impl> impl_;
};

}  // namespace io
