#pragma once

#include <string>

#include "engine/io/InputStream.h"
#include "engine/lang/Ptr.h"

namespace io {

// Reads a file under the app-data root. The relative path may begin with one
// "/"; a path that would leave the root is refused (io::checkRelativePath).
// The stream's name is the full path.
class AppDataInputStream : public InputStream {
public:
    explicit AppDataInputStream(const std::string& relativePath);
    ~AppDataInputStream() override;

    int read(void* buffer, int length) override;
    int skip(int count) override;
    bool seek(int offset, int whence) override;
    int available() override;
    std::string toString() override;

private:
    class Impl;
    lang::Ptr<Impl> impl_;
};

}  // namespace io
