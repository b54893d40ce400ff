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
static_assert(alignof(JSONObject::value_type) <= alignof(void*), "nodes follow the index pointers");

void* allocateOrThrow(size_t bytes) {
    void* memory = std::malloc(bytes);
    if (!memory) throw std::bad_alloc();
    return memory;
}

}  // namespace

void JSONObject::release() noexcept {
    for (uint32_t i = 0; i < m_size; ++i) m_index[i]->~value_type();
    if (m_index) {
        // Copied: the header may lie in one of the blocks freed here.
        const Header h = *header();
        for (Block* block = h.blocks; block;) {
            Block* next = block->next;
            std::free(block);
            block = next;
        }
        if (h.arena & kOwnIndex) std::free(header());
        if (JSONArena* arena = reinterpret_cast<JSONArena*>(h.arena & ~kOwnIndex)) arena->release();
    }
    m_index = nullptr;
    m_size = 0;
    m_capacity = 0;
}

void JSONObject::clear() noexcept {
    release();
}

void JSONObject::swap(JSONObject& other) noexcept {
    std::swap(m_index, other.m_index);
    std::swap(m_size, other.m_size);
    std::swap(m_capacity, other.m_capacity);
}

void JSONObject::reserveExact(size_t n, JSONArena* arena) {
    if (n == 0) return;
    if (n > UINT32_MAX) throw std::length_error("JSON object too large");
    const size_t bytes = exactBytes(n);
    Header* h;
    if (arena) {
        h = static_cast<Header*>(arena->allocate(bytes));
        *h = Header{nullptr, nullptr, reinterpret_cast<uintptr_t>(arena)};
        arena->retainUnshared();
    } else {
        // One block, full from the start, so that takeSlot never uses it.
        Block* block = static_cast<Block*>(allocateOrThrow(sizeof(Block) + bytes));
        h = reinterpret_cast<Header*>(block + 1);
        block->next = nullptr;
        block->nodes = reinterpret_cast<char*>(h + 1) + n * sizeof(void*);
        block->slots = static_cast<uint32_t>(n);
        block->used = static_cast<uint32_t>(n);
        *h = Header{block, nullptr, 0};
    }
    m_index = reinterpret_cast<value_type**>(h + 1);
    m_capacity = static_cast<uint32_t>(n);
}

size_t JSONObject::exactBytes(size_t n) noexcept {
    return sizeof(Header) + n * sizeof(void*) + n * kNodeSize;
}

JSONObject::JSONObject(const JSONObject& other) {
    if (other.empty()) return;
    JSONArena* arena = JSONArena::create(JSON::arenaBytes(other));
    try {
        JSON::copyMembers(*this, other, *arena);
    } catch (...) {
        release();
        arena->release();
        throw;
    }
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
    for (const value_type& member : *this) copy.emplace_hint(copy.end(), member);
    return copy;
}

JSONObject& JSONObject::operator=(const JSONObject& other) {
    if (this != &other) {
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

JSONObject::value_type** JSONObject::lowerBound(const std::string& key) const noexcept {
    value_type** first = m_index;
    size_t count = m_size;
    while (count > 0) {
        const size_t half = count / 2;
        if (first[half]->first.compare(key) < 0) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return first;
}

JSONObject::iterator JSONObject::find(const std::string& key) noexcept {
    value_type** at = lowerBound(key);
    return at != m_index + m_size && (*at)->first == key ? iterator(at) : end();
}

JSONObject::const_iterator JSONObject::find(const std::string& key) const noexcept {
    value_type** at = lowerBound(key);
    return at != m_index + m_size && (*at)->first == key ? const_iterator(at) : end();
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

void JSONObject::reserveIndex(size_t n) {
    const size_t needed = static_cast<size_t>(m_size) + n;
    if (m_index && needed <= m_capacity) return;
    if (needed > UINT32_MAX) throw std::length_error("JSON object too large");
    size_t grown = std::max<size_t>({needed, 2 * static_cast<size_t>(m_capacity), 4});
    if (grown > UINT32_MAX) grown = UINT32_MAX;
    Header* h = static_cast<Header*>(allocateOrThrow(sizeof(Header) + grown * sizeof(void*)));
    value_type** index = reinterpret_cast<value_type**>(h + 1);
    if (m_index) {
        Header* old = header();
        *h = *old;
        if (m_size) std::memcpy(index, m_index, m_size * sizeof(void*));
        if (old->arena & kOwnIndex) std::free(old);
    } else {
        *h = Header{nullptr, nullptr, 0};
    }
    h->arena |= kOwnIndex;
    m_index = index;
    m_capacity = static_cast<uint32_t>(grown);
}

void* JSONObject::takeSlot() {
    Header* h = header();
    if (h->free) {
        void* slot = h->free;
        h->free = *static_cast<void**>(slot);
        return slot;
    }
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

void JSONObject::giveBack(void* slot) noexcept {
    Header* h = header();
    *static_cast<void**>(slot) = h->free;
    h->free = slot;
}

JSONObject::iterator JSONObject::link(size_t position, value_type* node) noexcept {
    value_type** at = m_index + position;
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
    const size_t at = static_cast<size_t>(position.m_at - m_index);
    value_type* node = m_index[at];
    std::memmove(m_index + at, m_index + at + 1, (m_size - at - 1) * sizeof(void*));
    --m_size;
    node->~value_type();
    giveBack(node);
    return iterator(m_index + at);
}

}  // namespace util
