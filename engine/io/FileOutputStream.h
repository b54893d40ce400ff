#pragma once

#include <string>

#include "engine/io/OutputStream.h"
#include "engine/lang/Ptr.h"

namespace io {

// Creates or truncates a file on a full path and writes it in place. A new
// file gets mode 0600.
class FileOutputStream : public OutputStream {
public:
    explicit FileOutputStream(const std::string& path);
    ~FileOutputStream() override;

    void write(const void* data, int length) override;
    std::string toString() override;

private:
    class Impl;
    lang::Ptr<Impl> impl_;
};

}  // namespace io
