/*
 * Lets code read typed values without knowing the class of the stream behind them.
 */
#pragma once

#include <cstdint>
#include <string>

namespace io {

// Typed big-endian reading; io::DataInputStream implements it.
class DataInput {
public:
    virtual int skip(int count) = 0;
    virtual int read(void* buffer, int length) = 0;
    virtual void readFully(void* buffer, int length) = 0;
    virtual bool readBoolean() = 0;
    virtual int readUnsignedByte() = 0;
    virtual signed char readByte() = 0;
    virtual std::string readString(int length) = 0;
    virtual int64_t readLong() = 0;
    virtual float readFloat() = 0;
    virtual int32_t readInt() = 0;
    virtual int16_t readShort() = 0;
    virtual std::string readUTF() = 0;
    virtual void readUTF(char* buffer, int size) = 0;

protected:
    // Protected and not virtual: an object cannot be deleted through a DataInput pointer, so its
    // owner has to destroy it by another type.
    ~DataInput() = default;
};

}  // namespace io
