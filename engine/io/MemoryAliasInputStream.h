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
    // The bytes from the position on (available() of them).
    const unsigned char* current() const { return static_cast<const unsigned char*>(data_) + position_; }

private:
    const void* data_;
    int size_;
    std::string name_;
    int position_ = 0;
};

}  // namespace io
