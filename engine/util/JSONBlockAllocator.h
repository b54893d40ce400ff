#pragma once

#include <cstddef>
#include <cstdint>

namespace util {

// Hands out parse-node storage from large blocks, freed all at once by the
// destructor. Only the newest block is tried; space left in older ones is not
// reused.
class JSONBlockAllocator {
public:
    explicit JSONBlockAllocator(int32_t blockSize);
    ~JSONBlockAllocator();
    JSONBlockAllocator(const JSONBlockAllocator&) = delete;
    JSONBlockAllocator& operator=(const JSONBlockAllocator&) = delete;

    // Storage for n bytes, aligned for any parse node. Throws std::bad_alloc.
    void* allocate(size_t n);

private:
    struct alignas(16) Block {
        uint32_t capacity;  // the block's whole size
        uint32_t used;      // bytes handed out, the header included
        Block* base;
        Block* next;  // the previously newest block
    };

    Block* m_head = nullptr;
    int32_t m_blockSize;
};

}  // namespace util
