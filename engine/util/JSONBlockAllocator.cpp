/*
 * Serves small requests by advancing an offset inside the newest malloc block and starts another
 * block when the request does not fit. Each block begins with its own header, and the headers form
 * the list the destructor frees.
 */
#include "engine/util/JSONBlockAllocator.h"

#include <cstdlib>
#include <limits>
#include <new>

namespace util {

JSONBlockAllocator::JSONBlockAllocator(int32_t blockSize) : m_blockSize(blockSize) {}

JSONBlockAllocator::~JSONBlockAllocator() {
    while (m_head) {
        Block* next = m_head->next;
        std::free(m_head->base);
        m_head = next;
    }
}

// Sizes are rounded up to 16 to keep later results aligned: 20 bytes take 32. A request larger
// than m_blockSize gets a block of its own size.
void* JSONBlockAllocator::allocate(size_t n) {
    n = (n + 15) & ~size_t(15);
    if (m_head && m_head->used + n <= m_head->capacity) {
        char* at = reinterpret_cast<char*>(m_head->base) + m_head->used;
        m_head->used += static_cast<uint32_t>(n);
        return at;
    }
    if (n > std::numeric_limits<uint32_t>::max() - sizeof(Block)) throw std::bad_alloc();
    size_t size = n + sizeof(Block);
    if (size < static_cast<size_t>(m_blockSize)) size = static_cast<size_t>(m_blockSize);
    void* memory = std::malloc(size);
    if (!memory) throw std::bad_alloc();
    Block* block = static_cast<Block*>(memory);
    block->capacity = static_cast<uint32_t>(size);
    block->used = static_cast<uint32_t>(sizeof(Block) + n);
    block->base = block;
    block->next = m_head;
    m_head = block;
    return reinterpret_cast<char*>(block) + sizeof(Block);
}

}  // namespace util
