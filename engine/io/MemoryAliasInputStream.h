#pragma once

#include <string>

#include "engine/io/InputStream.h"

namespace io {

// An input stream over memory that the caller owns and keeps alive; nothing
// is copied.
class MemoryAliasInputStream : public InputStream {
public:
    MemoryAliasInputStream(const void* data, int size, const std::string& name);

    int read(void* buffer, int length) override;
    int skip(int count) override;
    bool seek(int offset, int whence) override;
    int available() override;
    std::string toString() override;

private:
    const void* data_;
    int size_;
    std::string name_;
    int position_ = 0;
};

}  // namespace io
