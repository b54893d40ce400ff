#include "engine/util/JSONArena.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace util {

namespace {
// The first chunk suits a settings file; later ones double up to the last
// size, so a large document costs a few hundred allocations.
constexpr size_t kFirstChunk = 4096;
constexpr size_t kLargestChunk = size_t(1) << 20;
}  // namespace

JSONArena* JSONArena::create(size_t firstChunk) {
    return new JSONArena(firstChunk);
}

void* JSONArena::grow(size_t n) {
    const size_t next = m_chunkSize ? std::min(2 * m_chunkSize, kLargestChunk)
                                    : (m_firstChunk ? m_firstChunk + sizeof(Chunk) : kFirstChunk);
    if (n > ~size_t(0) - sizeof(Chunk)) throw std::bad_alloc();
    const size_t size = std::max(next, n + sizeof(Chunk));
    Chunk* chunk = static_cast<Chunk*>(std::malloc(size));
    if (!chunk) throw std::bad_alloc();
    chunk->next = m_chunks;
    chunk->size = size;
    m_chunks = chunk;
    m_chunkSize = std::max(m_chunkSize, next);
    char* begin = reinterpret_cast<char*>(chunk + 1);
    // A block larger than the chunk size keeps the current chunk's rest.
    if (size > next) return begin;
    m_next = begin + n;
    m_end = reinterpret_cast<char*>(chunk) + size;
    return begin;
}

void JSONArena::destroy() noexcept {
    for (Chunk* chunk = m_chunks; chunk;) {
        Chunk* next = chunk->next;
        std::free(chunk);
        chunk = next;
    }
    delete this;
}

}  // namespace util
