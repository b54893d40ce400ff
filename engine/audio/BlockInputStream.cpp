/*
 * Stores appended bytes in 65536-byte blocks and reads them back as one stream, byte i lying in
 * block i / BLOCK_BYTES at offset i % BLOCK_BYTES.
 */
#include "engine/audio/BlockInputStream.h"

#include <algorithm>
#include <cstring>

#include "engine/io/MemoryCursor.h"

namespace audio {

BlockInputStream::BlockInputStream(std::string name) : m_name(std::move(name)) {}

BlockInputStream::~BlockInputStream() = default;

unsigned char* BlockInputStream::appendSpace(int& room) {
    const int used = m_size % BLOCK_BYTES;
    // A block is added only when the last one is full and none waits unused, so asking for space
    // twice without an append gives the same place.
    if (used == 0 && size_t(m_size / BLOCK_BYTES) == m_blocks.size())
        m_blocks.emplace_back(new unsigned char[BLOCK_BYTES]);
    room = BLOCK_BYTES - used;
    return m_blocks[size_t(m_size / BLOCK_BYTES)].get() + used;
}

void BlockInputStream::append(int count) {
    // Held to the room left in the current block: at size 65530, appending 10 adds 6.
    m_size += std::clamp(count, 0, BLOCK_BYTES - m_size % BLOCK_BYTES);
}

int BlockInputStream::read(void* buffer, int length) {
    int done = 0;
    while (done < length && m_position < m_size) {
        const int offset = m_position % BLOCK_BYTES;
        // Each copy ends at the request's, the block's or the data's end, whichever is nearest.
        const int n = std::min({length - done, BLOCK_BYTES - offset, m_size - m_position});
        std::memcpy(static_cast<unsigned char*>(buffer) + done, m_blocks[size_t(m_position / BLOCK_BYTES)].get() + offset,
                    size_t(n));
        done += n;
        m_position += n;
    }
    return done;
}

int BlockInputStream::skip(int count) {
    return io::memory_cursor::skip(m_size, m_position, count);
}

bool BlockInputStream::seek(int offset, int whence) {
    return io::memory_cursor::seek(m_size, m_position, offset, whence);
}

int BlockInputStream::available() {
    return m_size - m_position;
}

std::string BlockInputStream::toString() {
    return m_name;
}

}  // namespace audio
