/*
 * Stores, searches and frees the sorted members of a JSON object in two layouts that share one
 * data pointer. m_capacity tells them apart: zero with data means members side by side in an
 * arena, anything else a pointer array with a Header before it. Code that reads the Header
 * therefore needs the pointer array to exist first, which makeIndex and reserveIndex see to.
 * Changing layout or growing moves pointers, not members, and hands the arena count and the heap
 * blocks on to the new Header.
 */
#include "engine/util/JSONObject.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "engine/util/JSON.h"
#include "engine/util/JSONArena.h"

namespace util {

namespace {

constexpr size_t kNodeSize = sizeof(JSONObject::value_type);
static_assert(alignof(JSONObject::value_type) <= alignof(void*), "nodes follow a pointer");

void* allocateOrThrow(size_t bytes) {
    void* memory = std::malloc(bytes);
    if (!memory) throw std::bad_alloc();
    return memory;
}

// Only for members side by side: with a pointer array, the word before the data is the Header's
// last field.
JSONArena*& arenaBefore(void* nodes) noexcept {
    return reinterpret_cast<JSONArena**>(nodes)[-1];
}

}  // namespace

// Destroys the members before dropping the memory they lie in. Ends in the empty state, so a
// second call, such as the destructor's after clear, does nothing.
void JSONObject::release() noexcept {
    if (sideBySide()) {
        for (uint32_t i = 0; i < m_size; ++i) nodes()[i].~value_type();
        arenaBefore(m_data)->release();
    } else if (m_data) {
        // The array reaches members in the arena and in blocks alike; erased slots are no longer
        // in it, so none is destroyed twice.
        for (uint32_t i = 0; i < m_size; ++i) index()[i]->~value_type();
        // Copied: the header is freed first.
        const Header h = *header();
        for (Block* block = h.blocks; block;) {
            Block* next = block->next;
            std::free(block);
            block = next;
        }
        if (h.arena & kOwnIndex) std::free(header());
        if (JSONArena* arena = reinterpret_cast<JSONArena*>(h.arena & ~kOwnIndex)) arena->release();
    }
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
}

void JSONObject::clear() noexcept {
    release();
}

void JSONObject::swap(JSONObject& other) noexcept {
    std::swap(m_data, other.m_data);
    std::swap(m_size, other.m_size);
    std::swap(m_capacity, other.m_capacity);
}

size_t JSONObject::exactBytes(size_t n) noexcept {
    return sizeof(JSONArena*) + n * kNodeSize;
}

// Leaves m_capacity at 0, which marks the side-by-side layout, and m_size at 0, which commitExact
// raises per finished member. A release halfway through a build thus destroys only what was built.
// For n == 0 no arena count is taken.
void JSONObject::reserveExact(size_t n, JSONArena& arena) {
    if (n == 0) return;
    if (n > UINT32_MAX) throw std::length_error("JSON object too large");
    char* region = static_cast<char*>(arena.allocate(exactBytes(n)));
    *reinterpret_cast<JSONArena**>(region) = &arena;
    arena.retainUnshared();
    m_data = region + sizeof(JSONArena*);
    m_size = 0;
    m_capacity = 0;
}

JSONObject::JSONObject(const JSONObject& other) {
    if (other.empty()) return;
    JSONArena* arena = JSONArena::create(JSON::arenaBytes(other));
    try {
        JSON::copyMembers(*this, other, *arena);
    } catch (...) {
        // The destructor does not run for a constructor that throws, so members already built are
        // released here.
        release();
        arena->release();
        throw;
    }
    // Drops the count held since creation; the one taken in reserveExact keeps the arena alive for
    // this object.
    arena->release();
}

JSONObject::JSONObject(JSONObject&& other) noexcept {
    swap(other);
}

JSONObject::JSONObject(std::initializer_list<value_type> members) {
    try {
        for (const value_type& member : members) insert(member);
    } catch (...) {
        release();
        throw;
    }
}

JSONObject::operator std::map<std::string, JSON>() const {
    std::map<std::string, JSON> copy;
    // Members come in ascending key order, so the end is the right hint each time and no search is
    // needed.
    for (const value_type& member : *this) copy.emplace_hint(copy.end(), member);
    return copy;
}

JSONObject& JSONObject::operator=(const JSONObject& other) {
    if (this != &other) {
        // If copying throws, this object is unchanged. The old members die with the temporary,
        // after the copy is complete, so other may even be held inside this object.
        JSONObject copy(other);
        swap(copy);
    }
    return *this;
}

JSONObject& JSONObject::operator=(JSONObject&& other) noexcept {
    if (this != &other) {
        JSONObject taken(std::move(other));
        swap(taken);
    }
    return *this;
}

// Halves the range until it is empty. With keys a, c, e and key "d": c is less, so first becomes 2
// and count 1; e is not less, so count becomes 0 and the result is 2. A key above all others gives
// m_size.
size_t JSONObject::lowerBound(const std::string& key) const noexcept {
    size_t first = 0;
    size_t count = m_size;
    while (count > 0) {
        const size_t half = count / 2;
        if (memberAt(first + half)->first.compare(key) < 0) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return first;
}

JSONObject::iterator JSONObject::find(const std::string& key) noexcept {
    const size_t at = lowerBound(key);
    // The bound is tested first, since position m_size has no member to compare.
    return at != m_size && memberAt(at)->first == key ? iteratorAt(at) : end();
}

JSONObject::const_iterator JSONObject::find(const std::string& key) const noexcept {
    return const_cast<JSONObject*>(this)->find(key);
}

JSON& JSONObject::at(const std::string& key) {
    iterator it = find(key);
    if (it == end()) throw std::out_of_range("JSON object has no member " + key);
    return it->second;
}

const JSON& JSONObject::at(const std::string& key) const {
    const_iterator it = find(key);
    if (it == end()) throw std::out_of_range("JSON object has no member " + key);
    return it->second;
}

// The only step that can fail is the allocation, made before the object changes. The arena count
// passes from the word before the members to the header, so it is neither raised nor lowered.
void JSONObject::makeIndex() {
    if (!sideBySide()) return;
    const size_t capacity = std::max<size_t>(4, static_cast<size_t>(m_size) + 1);
    Header* h = static_cast<Header*>(allocateOrThrow(sizeof(Header) + capacity * sizeof(void*)));
    // The members stay where they are, in the arena the header now counts.
    *h = Header{nullptr, nullptr, reinterpret_cast<uintptr_t>(arenaBefore(m_data)) | kOwnIndex};
    value_type** pointers = reinterpret_cast<value_type**>(h + 1);
    for (uint32_t i = 0; i < m_size; ++i) pointers[i] = nodes() + i;
    m_data = pointers;
    m_capacity = static_cast<uint32_t>(capacity);
}

// Must not be called on members side by side, where header() would read other bytes as a Header.
// Capacity at least doubles: with 4 slots full and n = 1, needed is 5 and 8 slots are allocated.
void JSONObject::reserveIndex(size_t n) {
    const size_t needed = static_cast<size_t>(m_size) + n;
    if (m_data && needed <= m_capacity) return;
    if (needed > UINT32_MAX) throw std::length_error("JSON object too large");
    size_t grown = std::max<size_t>({needed, 2 * static_cast<size_t>(m_capacity), 4});
    if (grown > UINT32_MAX) grown = UINT32_MAX;
    Header* h = static_cast<Header*>(allocateOrThrow(sizeof(Header) + grown * sizeof(void*)));
    value_type** pointers = reinterpret_cast<value_type**>(h + 1);
    if (m_data) {
        Header* old = header();
        *h = *old;
        if (m_size) std::memcpy(pointers, m_data, m_size * sizeof(void*));
        if (old->arena & kOwnIndex) std::free(old);
    } else {
        *h = Header{nullptr, nullptr, 0};
    }
    // The copied header may lack the bit if the old one was not a separate allocation; the new one
    // is, and release must free it.
    h->arena |= kOwnIndex;
    m_data = pointers;
    m_capacity = static_cast<uint32_t>(grown);
}

// Returns raw memory for one member, reusing the most recently erased slot first. Needs a Header.
void* JSONObject::takeSlot() {
    Header* h = header();
    if (h->free) {
        void* slot = h->free;
        h->free = *static_cast<void**>(slot);
        return slot;
    }
    // A new block is added only when the newest is full, so looking at the first block is enough.
    if (!h->blocks || h->blocks->used == h->blocks->slots) {
        // Grows with the object, so that one built member by member costs
        // a few blocks, not one per member.
        const size_t slots = std::max<size_t>(4, m_size / 2);
        Block* block = static_cast<Block*>(allocateOrThrow(sizeof(Block) + slots * kNodeSize));
        block->next = h->blocks;
        block->nodes = reinterpret_cast<char*>(block + 1);
        block->slots = static_cast<uint32_t>(slots);
        block->used = 0;
        h->blocks = block;
    }
    return h->blocks->nodes + kNodeSize * h->blocks->used++;
}

// The member must already be destroyed, as the link overwrites its first word.
void JSONObject::giveBack(void* slot) noexcept {
    Header* h = header();
    *static_cast<void**>(slot) = h->free;
    h->free = slot;
}

JSONObject::iterator JSONObject::link(size_t position, value_type* node) noexcept {
    value_type** at = index() + position;
    std::memmove(at + 1, at, (m_size - position) * sizeof(void*));
    *at = node;
    ++m_size;
    return iterator(at);
}

JSON& JSONObject::operator[](const std::string& key) {
    return tryEmplace(key).first->second;
}

JSON& JSONObject::operator[](std::string&& key) {
    return tryEmplace(std::move(key)).first->second;
}

std::pair<JSONObject::iterator, bool> JSONObject::insert(const value_type& member) {
    return tryEmplace(member.first, member.second);
}

std::pair<JSONObject::iterator, bool> JSONObject::insert(value_type&& member) {
    // The key of a pair is const: copied.
    return tryEmplace(member.first, std::move(member.second));
}

size_t JSONObject::erase(const std::string& key) {
    const_iterator it = find(key);
    if (it == cend()) return 0;
    erase(it);
    return 1;
}

JSONObject::iterator JSONObject::erase(const_iterator position) {
    // Taken before makeIndex, which changes the layout the iterator refers to.
    const size_t at = positionOf(position);
    makeIndex();
    value_type** pointers = index();
    value_type* node = pointers[at];
    // Closes the gap: erasing position 1 of 5 moves 5 - 1 - 1 = 3 pointers.
    std::memmove(pointers + at, pointers + at + 1, (m_size - at - 1) * sizeof(void*));
    --m_size;
    node->~value_type();
    giveBack(node);
    return iterator(pointers + at);
}

}  // namespace util
