/*
 * Reads from a caller's memory block by keeping a position that the memory_cursor functions check
 * and move.
 */
#include "engine/io/MemoryAliasInputStream.h"

#include "engine/io/MemoryCursor.h"

namespace io {

// Null data or a negative size gives an empty stream, so read() returns 0 and never touches the
// pointer.
MemoryAliasInputStream::MemoryAliasInputStream(const void* data, int size, const std::string& name)
    : data_(data), size_(data && size > 0 ? size : 0), name_(name) {}

int MemoryAliasInputStream::read(void* buffer, int length) {
    return memory_cursor::read(static_cast<const unsigned char*>(data_), size_, position_, buffer, length);
}

int MemoryAliasInputStream::skip(int count) {
    return memory_cursor::skip(size_, position_, count);
}

bool MemoryAliasInputStream::seek(int offset, int whence) {
    return memory_cursor::seek(size_, position_, offset, whence);
}

int MemoryAliasInputStream::available() {
    // Never negative, since the cursor functions keep the position between 0 and size_.
    return size_ - position_;
}

std::string MemoryAliasInputStream::toString() {
    return name_.empty() ? "MemoryAliasInputStream" : name_;
}

}  // namespace io
