/*
 * Moves a read position through a memory block and keeps it between 0 and size.
 */
#pragma once

#include <algorithm>
#include <cstring>

namespace io {

// Position arithmetic shared by the two in-memory input streams.
namespace memory_cursor {

inline int read(const unsigned char* data, int size, int& position, void* buffer, int length) {
    // With size 10, position 8 and length 5, n is 2. A negative length is caught before the cast
    // to size_t.
    int n = std::min(length, size - position);
    if (n <= 0) return 0;
    std::memcpy(buffer, data + position, static_cast<size_t>(n));
    position += n;
    return n;
}

inline int skip(int size, int& position, int count) {
    int n = std::min(count, size - position);
    if (n <= 0) return 0;
    position += n;
    return n;
}

inline bool seek(int size, int& position, int offset, int whence) {
    // The wide type keeps the sums from overflowing. With size 10, offset 5 from the end gives 15,
    // clamped to 10.
    long long p = position;
    if (whence == 0)
        p = offset;
    else if (whence == 1)
        p = static_cast<long long>(position) + offset;
    else if (whence == 2)
        p = static_cast<long long>(size) + offset;
    position = static_cast<int>(std::clamp<long long>(p, 0, size));
    return true;
}

}  // namespace memory_cursor
}  // namespace io
