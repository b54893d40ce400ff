/*
 * Backs the event table that find() reads: at() returns a writable slot for an id, making the page
 * array and the page behind it on demand.
 */
#include "engine/lang/event/StorageIndex.h"

#include <algorithm>
#include <new>

namespace lang::event::detail {

constinit StorageIndex storageIndex;

constinit StorageIndex::Slot StorageIndex::firstBlock[FIRST_IDS] = {};
constinit StorageIndex::Slot StorageIndex::emptyPage[PAGE_SIZE] = {};

StorageIndex::Slot& StorageIndex::at(int32_t id) {
    if (static_cast<uint32_t>(id) < FIRST_IDS) return firstBlock[id];
    const std::size_t page = static_cast<uint32_t>(id) >> PAGE_BITS;
    if (page >= m_pageCount) {
        // Grows geometrically; the pages themselves stay where they are.
        std::size_t count = std::max<std::size_t>({page + 1, m_pageCount * 2, 16});
        Slot** pages = new Slot*[count];
        std::copy(m_pages, m_pages + m_pageCount, pages);
        std::fill(pages + m_pageCount, pages + count, static_cast<Slot*>(emptyPage));
        delete[] m_pages;
        m_pages = pages;
        m_pageCount = count;
    }
    // Until now the entry may point at the shared empty page, so it gets a zeroed page of its own
    // before the caller writes. Id 1030 lands in page 4, slot 6.
    if (m_pages[page] == emptyPage) m_pages[page] = new Slot[PAGE_SIZE]();
    return m_pages[page][static_cast<uint32_t>(id) & PAGE_MASK];
}

}  // namespace lang::event::detail
