/*
 * Turns the bytes of another stream into typed values. The number readers go through
 * readBigEndian, which goes through readFully, so a short read throws before a value is returned.
 * Text is read as raw bytes, with readUTF taking the byte count from a leading short.
 */
#include "engine/io/DataInputStream.h"

#include <cstring>

#include "engine/io/IOException.h"

namespace io {

DataInputStream::DataInputStream(InputStream* stream) : InputStream(stream) {}

int DataInputStream::read(void* buffer, int length) {
    return forwardee().read(buffer, length);
}

int DataInputStream::skip(int count) {
    return forwardee().skip(count);
}

bool DataInputStream::seek(int offset, int whence) {
    return forwardee().seek(offset, whence);
}

void DataInputStream::readFully(void* buffer, int length) {
    // There is no second try: a stream that hands out its data in smaller pieces fails here too,
    // and the bytes it gave are already consumed.
    int n = forwardee().read(buffer, length);
    if (n != length) throw IOException(lang::Format("Unexpected end of file in {0}.", toString()));
}

uint64_t DataInputStream::readBigEndian(int bytes) {
    // Room for the widest value, so bytes must be 0 to 8.
    unsigned char b[8];
    readFully(b, bytes);
    uint64_t v = 0;
    // The first byte ends up highest: 01 02 gives 0x01, then 0x0102 = 258.
    for (int i = 0; i < bytes; ++i) v = (v << 8) | b[i];
    return v;
}

bool DataInputStream::readBoolean() {
    return readBigEndian(1) != 0;
}

int DataInputStream::readUnsignedByte() {
    return static_cast<int>(readBigEndian(1));
}

signed char DataInputStream::readByte() {
    return static_cast<signed char>(readBigEndian(1));
}

std::string DataInputStream::readString(int length) {
    if (length <= 0) return std::string();
    std::string s(static_cast<size_t>(length), '\0');
    readFully(s.data(), length);
    return s;
}

int64_t DataInputStream::readLong() {
    return static_cast<int64_t>(readBigEndian(8));
}

float DataInputStream::readFloat() {
    uint32_t bits = static_cast<uint32_t>(readBigEndian(4));
    float f;
    // The bits are copied, not converted: 3F 80 00 00 becomes 1.0f.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

int32_t DataInputStream::readInt() {
    return static_cast<int32_t>(static_cast<uint32_t>(readBigEndian(4)));
}

// The sign comes from the top bit: FF FE is 65534 unsigned and is returned as -2.
int16_t DataInputStream::readShort() {
    return static_cast<int16_t>(static_cast<uint16_t>(readBigEndian(2)));
}

std::string DataInputStream::readUTF() {
    int n = readShort();
    // The length is a signed short, so a text has at most 32767 bytes; 80 00 and above read as
    // negative.
    if (n < 0) throw IOException(lang::Format("Invalid UTF-8 data in {0}.", toString()));
    return readString(n);
}

void DataInputStream::readUTF(char* buffer, int size) {
    int n = readShort();
    if (n < 0) throw IOException(lang::Format("Invalid UTF-8 data in {0}.", toString()));
    // Equality is refused as well, since the closing 0 needs a byte: a buffer of 8 takes at most 7
    // bytes of text. The length has been consumed by then, but the buffer is untouched.
    if (n >= size)
        throw IOException(lang::Format("Too small buffer ({0}) for UTF-8 data in {1}.",
                                       static_cast<double>(size), toString()));
    if (n > 0) readFully(buffer, n);
    buffer[n] = 0;
}

}  // namespace io
