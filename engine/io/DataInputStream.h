#pragma once

#include <cstdint>
#include <string>

#include "engine/io/DataInput.h"
#include "engine/io/InputStream.h"

namespace io {

// Big-endian typed reader over a stream that the caller keeps alive; the
// reader neither owns nor counts it, and takes its name.
class DataInputStream : public InputStream, public DataInput {
public:
    explicit DataInputStream(InputStream* stream);

    int read(void* buffer, int length) override;
    int skip(int count) override;
    bool seek(int offset, int whence) override;

    // Exactly one read of the stream; fewer bytes than length is an error.
    void readFully(void* buffer, int length) override;
    bool readBoolean() override;
    int readUnsignedByte() override;
    signed char readByte() override;
    std::string readString(int length) override;
    int64_t readLong() override;
    float readFloat() override;
    int32_t readInt() override;
    int16_t readShort() override;
    // A 16-bit length, then that many bytes as they are.
    std::string readUTF() override;
    // As readUTF, into buffer with a 0 byte after the text.
    void readUTF(char* buffer, int size) override;

private:
    uint64_t readBigEndian(int bytes);
};

}  // namespace io
