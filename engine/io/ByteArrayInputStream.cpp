/*
 * Serves reads and moves from a block of bytes held in memory. The constructors or setData fill
 * data_, and position_ counts the bytes already passed. The moving calls hand both to
 * memory_cursor, which applies the limits, and available() is the difference between the two.
 */
#include "engine/io/ByteArrayInputStream.h"

#include <cstring>
#include <utility>

#include "engine/io/MemoryCursor.h"
#include "engine/io/Streams.h"

namespace io {

ByteArrayInputStream::ByteArrayInputStream() = default;

ByteArrayInputStream::ByteArrayInputStream(const void* data, int length) {
    setData(data, length);
}

// The source is read before its name is asked for, because data_ is declared ahead of name_.
ByteArrayInputStream::ByteArrayInputStream(InputStream* source)
    : data_(readAll(*source)), name_(source->toString()) {}

ByteArrayInputStream::ByteArrayInputStream(std::vector<unsigned char>&& data) : data_(std::move(data)) {}

void ByteArrayInputStream::setData(const void* data, int length) {
    if (length < 0) length = 0;
    if (data && length > 0) {
        // One pass over the bytes: copied, not zeroed first.
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        data_.assign(bytes, bytes + length);
    } else {
        data_.assign(static_cast<size_t>(length), 0);
    }
    position_ = 0;
}

const unsigned char* ByteArrayInputStream::getData() const {
    // data() of an empty vector may or may not be null, so the empty case is answered separately.
    return data_.empty() ? nullptr : data_.data();
}

int ByteArrayInputStream::read(void* buffer, int length) {
    return memory_cursor::read(data_.data(), static_cast<int>(data_.size()), position_, buffer, length);
}

int ByteArrayInputStream::skip(int count) {
    return memory_cursor::skip(static_cast<int>(data_.size()), position_, count);
}

bool ByteArrayInputStream::seek(int offset, int whence) {
    return memory_cursor::seek(static_cast<int>(data_.size()), position_, offset, whence);
}

int ByteArrayInputStream::available() {
    return static_cast<int>(data_.size()) - position_;
}

// setData leaves name_ alone: a stream built from a source keeps that source's name even after its
// bytes are replaced.
std::string ByteArrayInputStream::toString() {
    return name_.empty() ? "ByteArrayInputStream" : name_;
}

}  // namespace io
