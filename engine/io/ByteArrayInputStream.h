#pragma once

#include <string>
#include <vector>

#include "engine/io/InputStream.h"

namespace io {

// An input stream over its own copy of a byte block.
class ByteArrayInputStream : public InputStream {
public:
    ByteArrayInputStream();
    // Copies length bytes; a null data pointer gives length zero bytes.
    ByteArrayInputStream(const void* data, int length);
    // Reads source whole and takes its name; source is not kept.
    explicit ByteArrayInputStream(InputStream* source);
    // Takes the bytes over without a copy; empty name.
    explicit ByteArrayInputStream(std::vector<unsigned char>&& data);

    // Resizes to length (new bytes zero), copies data when given, rewinds.
    void setData(const void* data, int length);
    // First byte, or null when empty.
    const unsigned char* getData() const;
    // The bytes from the position on (available() of them).
    const unsigned char* current() const { return data_.data() + position_; }

    int read(void* buffer, int length) override;
    int skip(int count) override;
    bool seek(int offset, int whence) override;
    int available() override;
    std::string toString() override;

private:
    std::vector<unsigned char> data_;
    std::string name_;
    int position_ = 0;
};

}  // namespace io
