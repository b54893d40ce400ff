#include "engine/util/JSONObject.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "engine/util/JSON.h"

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
    if (m_capacity & kOwnedIndex) std::free(m_index);
    while (m_blocks) {
        Block* next = m_blocks->next;
        std::free(m_blocks);
        m_blocks = next;
    }
    m_index = nullptr;
    m_size = 0;
    m_capacity = 0;
    m_free = nullptr;
}

void JSONObject::clear() noexcept {
    release();
}

void JSONObject::swap(JSONObject& other) noexcept {
    std::swap(m_index, other.m_index);
    std::swap(m_size, other.m_size);
    std::swap(m_capacity, other.m_capacity);
    std::swap(m_blocks, other.m_blocks);
    std::swap(m_free, other.m_free);
}

void JSONObject::reserveExact(size_t n) {
    if (n == 0) return;
    if (n >= kOwnedIndex) throw std::length_error("JSON object too large");
    Block* block = static_cast<Block*>(allocateOrThrow(sizeof(Block) + n * sizeof(void*) + n * kNodeSize));
    block->next = nullptr;
    block->nodes = reinterpret_cast<char*>(block + 1) + n * sizeof(void*);
    block->slots = static_cast<uint32_t>(n);
    block->used = 0;
    m_blocks = block;
    m_index = reinterpret_cast<value_type**>(block + 1);
    m_capacity = static_cast<uint32_t>(n);
}

JSONObject::JSONObject(const JSONObject& other) {
    reserveExact(other.m_size);
    try {
        for (const value_type& member : other) commitExact(new (nextExactSlot()) value_type(member));
    } catch (...) {
        release();
        throw;
    }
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
    const size_t capacity = m_capacity & ~kOwnedIndex;
    const size_t needed = static_cast<size_t>(m_size) + n;
    if (needed <= capacity) return;
    if (needed >= kOwnedIndex) throw std::length_error("JSON object too large");
    size_t grown = std::max<size_t>({needed, 2 * capacity, 4});
    if (grown >= kOwnedIndex) grown = kOwnedIndex - 1;
    value_type** index = static_cast<value_type**>(allocateOrThrow(grown * sizeof(void*)));
    if (m_size) std::memcpy(index, m_index, m_size * sizeof(void*));
    if (m_capacity & kOwnedIndex) std::free(m_index);
    m_index = index;
    m_capacity = static_cast<uint32_t>(grown) | kOwnedIndex;
}

void* JSONObject::takeSlot() {
    if (m_free) {
        void* slot = m_free;
        m_free = *static_cast<void**>(slot);
        return slot;
    }
    if (!m_blocks || m_blocks->used == m_blocks->slots) {
        // Grows with the object, so that one built member by member costs
        // a few blocks, not one per member.
        const size_t slots = std::max<size_t>(4, m_size / 2);
        Block* block = static_cast<Block*>(allocateOrThrow(sizeof(Block) + slots * kNodeSize));
        block->next = m_blocks;
        block->nodes = reinterpret_cast<char*>(block + 1);
        block->slots = static_cast<uint32_t>(slots);
        block->used = 0;
        m_blocks = block;
    }
    return m_blocks->nodes + kNodeSize * m_blocks->used++;
}

void JSONObject::giveBack(void* slot) noexcept {
    *static_cast<void**>(slot) = m_free;
    m_free = slot;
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
