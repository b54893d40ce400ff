#pragma once

#include <string>
#include <vector>

#include "engine/io/OutputStream.h"

namespace io {

// An output stream that appends to a byte vector it owns.
class ByteArrayOutputStream : public OutputStream {
public:
    explicit ByteArrayOutputStream(int capacity = 0);
    ~ByteArrayOutputStream() override;

    // The bytes written so far (still owned by the stream).
    std::vector<unsigned char>* getBuffer() const { return buffer_; }

    void write(const void* data, int length) override;
    std::string toString() override;

private:
    std::vector<unsigned char>* buffer_;
    bool borrowed_ = false;
};

}  // namespace io
