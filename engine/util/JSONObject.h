#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <utility>

namespace util {

class JSON;
class JSONArena;

// The members of a JSON Object: a map from key to value, visited in
// ascending unsigned byte order of the keys, with the part of std::map's
// interface that JSON's users need.
//
// The members live in blocks of their own (a parsed or copied Object in one
// block of the exact size) and never move: a reference to a member stays
// valid until that member is erased or the Object destroyed, whatever is
// inserted or erased beside it, as with std::map. A sorted array of pointers
// to them gives the order, so lookups are a binary search and a walk reads
// the members one after another. Unlike std::map's, iterators are positions
// in that array: an insertion or an erasure invalidates them (erase returns
// the next one).
class JSONObject {
public:
    using key_type = std::string;
    using mapped_type = JSON;
    using value_type = std::pair<const std::string, JSON>;
    using size_type = size_t;
    using difference_type = std::ptrdiff_t;
    using reference = value_type&;
    using const_reference = const value_type&;

    template <bool Const>
    class Iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = JSONObject::value_type;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Const, const value_type&, value_type&>;
        using pointer = std::conditional_t<Const, const value_type*, value_type*>;

        Iterator() noexcept = default;
        // iterator to const_iterator
        template <bool C = Const, class = std::enable_if_t<C>>
        Iterator(const Iterator<false>& other) noexcept : m_at(other.m_at) {}

        reference operator*() const noexcept { return **m_at; }
        pointer operator->() const noexcept { return *m_at; }
        Iterator& operator++() noexcept {
            ++m_at;
            return *this;
        }
        Iterator operator++(int) noexcept {
            Iterator old = *this;
            ++m_at;
            return old;
        }
        Iterator& operator--() noexcept {
            --m_at;
            return *this;
        }
        Iterator operator--(int) noexcept {
            Iterator old = *this;
            --m_at;
            return old;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) noexcept { return a.m_at == b.m_at; }

    private:
        friend class JSONObject;
        friend class Iterator<!Const>;
        explicit Iterator(value_type* const* at) noexcept : m_at(at) {}
        value_type* const* m_at = nullptr;
    };
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    JSONObject() noexcept = default;
    JSONObject(const JSONObject& other);
    JSONObject(JSONObject&& other) noexcept;
    // A repeated key keeps its first value, as std::map's.
    JSONObject(std::initializer_list<value_type> members);
    JSONObject& operator=(const JSONObject& other);
    JSONObject& operator=(JSONObject&& other) noexcept;
    ~JSONObject() { release(); }
    // A copy as a std::map, for code that keeps members apart from any value.
    operator std::map<std::string, JSON>() const;

    iterator begin() noexcept { return iterator(m_index); }
    iterator end() noexcept { return iterator(m_index + m_size); }
    const_iterator begin() const noexcept { return const_iterator(m_index); }
    const_iterator end() const noexcept { return const_iterator(m_index + m_size); }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }

    size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    void clear() noexcept;
    void swap(JSONObject& other) noexcept;

    iterator find(const std::string& key) noexcept;
    const_iterator find(const std::string& key) const noexcept;
    iterator lower_bound(const std::string& key) noexcept { return iterator(lowerBound(key)); }
    const_iterator lower_bound(const std::string& key) const noexcept { return const_iterator(lowerBound(key)); }
    size_t count(const std::string& key) const noexcept { return find(key) == end() ? 0 : 1; }
    bool contains(const std::string& key) const noexcept { return find(key) != end(); }
    // Throw std::out_of_range for an absent key.
    JSON& at(const std::string& key);
    const JSON& at(const std::string& key) const;

    // The member of key, inserted as Null when absent.
    JSON& operator[](const std::string& key);
    JSON& operator[](std::string&& key);

    std::pair<iterator, bool> insert(const value_type& member);
    std::pair<iterator, bool> insert(value_type&& member);
    template <class... Args>
    std::pair<iterator, bool> try_emplace(const std::string& key, Args&&... args);
    template <class... Args>
    std::pair<iterator, bool> try_emplace(std::string&& key, Args&&... args);
    template <class K, class V>
    std::pair<iterator, bool> emplace(K&& key, V&& value);
    template <class V>
    std::pair<iterator, bool> insert_or_assign(const std::string& key, V&& value);

    size_t erase(const std::string& key);
    iterator erase(const_iterator position);

private:
    friend class JSONValueBuilder;
    friend class JSON;

    // Heap storage for members added one at a time.
    struct Block {
        Block* next;
        char* nodes;
        uint32_t slots;
        uint32_t used;
    };
    // Kept just before the index, so that the object itself is three words
    // and a walk finds the members without it.
    struct Header {
        Block* blocks;    // heap node storage, newest first
        void* free;       // slots of erased members, linked through their first word
        uintptr_t arena;  // the JSONArena holding the first members, or 0; bit 0: the
                          // header and index are an allocation of their own
    };
    static constexpr uintptr_t kOwnIndex = 1;

    Header* header() const noexcept { return reinterpret_cast<Header*>(m_index) - 1; }
    value_type** lowerBound(const std::string& key) const noexcept;
    // Room for n more members in the index.
    void reserveIndex(size_t n);
    void* takeSlot();
    void giveBack(void* slot) noexcept;
    // Puts a node into the index at position (room reserved).
    iterator link(size_t position, value_type* node) noexcept;
    template <class K, class... Args>
    std::pair<iterator, bool> tryEmplace(K&& key, Args&&... args);
    // Storage for exactly n members and their index in one piece, from the
    // arena when one is given (the object then holds a count of it); the
    // object must be empty. Copies and the parser then build the members in
    // key order, each in nextExactSlot and then commitExact.
    void reserveExact(size_t n, JSONArena* arena = nullptr);
    void* nextExactSlot() noexcept;
    void commitExact(value_type* node) noexcept { m_index[m_size++] = node; }
    void release() noexcept;
    // What reserveExact takes from an arena for n members.
    static size_t exactBytes(size_t n) noexcept;

    value_type** m_index = nullptr;  // the members, sorted by key; a Header precedes it
    uint32_t m_size = 0;
    uint32_t m_capacity = 0;  // index slots
};

}  // namespace util
