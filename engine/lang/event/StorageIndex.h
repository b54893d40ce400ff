#pragma once

#include <cstddef>
#include <cstdint>

namespace lang::event::detail {

// Holds the storage of plain events by id, so that a call finds its
// listeners with an indexed load instead of a map lookup. Ids come from one
// counter and are never reused, so one table serves every signature: each
// slot has room for the storage of any signature (they share one layout) and
// records which signature's storage it holds. Pages are made on first use and
// never move, so storage in a slot stays where it is. Main thread only, like
// listen and call.
//
// Trivially destructible and constant-initialised: it exists before any
// static event is made and is never torn down, so a call from a static
// destructor finds a cleared slot rather than a destroyed table.
class StorageIndex {
public:
    static constexpr std::size_t STORAGE_SIZE = 4 * sizeof(void*);

    // One cache line each: a call touches one line for the slot and its
    // storage.
    struct alignas(64) Slot {
        const void* signature;  // whose storage lives here; null while none does
        alignas(void*) unsigned char storage[STORAGE_SIZE];
    };

    // The slot of id; an empty one when no storage was ever made for it.
    // The first ids, those of the static events, lie in a block of their own
    // that needs no page lookup. Pages not made yet are one shared page of
    // empty slots, which only at() replaces.
    Slot& find(int32_t id) const {
        const uint32_t n = static_cast<uint32_t>(id);
        if (n < FIRST_IDS) [[likely]]
            return firstBlock[n];
        const std::size_t page = n >> PAGE_BITS;
        if (page >= m_pageCount) return emptyPage[0];
        return m_pages[page][n & PAGE_MASK];
    }

    // The slot of id, making its page when missing.
    Slot& at(int32_t id);

    static constexpr unsigned PAGE_BITS = 8;
    static constexpr std::size_t PAGE_SIZE = std::size_t{1} << PAGE_BITS;

private:
    static constexpr uint32_t PAGE_MASK = (1u << PAGE_BITS) - 1;
    static constexpr uint32_t FIRST_IDS = 1024;

    static Slot firstBlock[FIRST_IDS];
    // Never written.
    static Slot emptyPage[PAGE_SIZE];

    Slot** m_pages = nullptr;
    std::size_t m_pageCount = 0;
};

extern constinit StorageIndex storageIndex;

}  // namespace lang::event::detail
