#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace util {

// Storage for the strings, arrays and object members of one parsed value,
// handed out from large chunks without a header each and freed all at once.
// Every value that keeps storage here holds one count, so a part moved out
// of the document keeps the chunks alive after the document is gone; the
// storage of a destroyed part is reused only when all of it is.
class JSONArena {
public:
    // A new arena holding one count for its creator; the first chunk holds
    // at least firstChunk bytes, later ones grow.
    static JSONArena* create(size_t firstChunk = 0);

    JSONArena(const JSONArena&) = delete;
    JSONArena& operator=(const JSONArena&) = delete;

    // n bytes aligned for any JSON storage. Throws std::bad_alloc.
    void* allocate(size_t n) {
        n = (n + 7) & ~size_t(7);
        if (static_cast<size_t>(m_end - m_next) < n) return grow(n);
        void* at = m_next;
        m_next += n;
        return at;
    }

    // One more count, while only the thread that created the arena can see it.
    void retainUnshared() noexcept { m_refs.store(m_refs.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }
    // Drops one count; the last frees every chunk.
    void release() noexcept {
        if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy();
    }

private:
    struct Chunk {
        Chunk* next;
        size_t size;
    };

    explicit JSONArena(size_t firstChunk) : m_firstChunk(firstChunk) {}
    ~JSONArena() = default;
    void* grow(size_t n);
    void destroy() noexcept;

    std::atomic<intptr_t> m_refs{1};
    char* m_next = nullptr;
    char* m_end = nullptr;
    Chunk* m_chunks = nullptr;
    size_t m_chunkSize = 0;
    size_t m_firstChunk;
};

}  // namespace util
