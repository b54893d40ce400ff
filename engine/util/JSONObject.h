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
// The members never move: a reference to a member stays valid until that
// member is erased or the Object destroyed, whatever is inserted or erased
// beside it, as with std::map. A parsed or copied Object holds its members
// side by side in key order in the document's arena, so lookups are a binary
// search and a walk reads them one after another. The first insertion or
// erasure gives it a sorted array of pointers to its members, which then
// keeps the order; members added live in blocks of their own. Unlike
// std::map's, iterators are positions: an insertion or an erasure
// invalidates them (erase returns the next one).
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
        Iterator(const Iterator<false>& other) noexcept : m_at(other.m_at), m_node(other.m_node) {}

        reference operator*() const noexcept { return m_node ? *m_node : **m_at; }
        pointer operator->() const noexcept { return m_node ? m_node : *m_at; }
        // Inline, after JSON (engine/util/JSON.h).
        Iterator& operator++() noexcept;
        Iterator operator++(int) noexcept {
            Iterator old = *this;
            ++*this;
            return old;
        }
        Iterator& operator--() noexcept;
        Iterator operator--(int) noexcept {
            Iterator old = *this;
            --*this;
            return old;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) noexcept {
            return a.m_at == b.m_at && a.m_node == b.m_node;
        }

    private:
        friend class JSONObject;
        friend class Iterator<!Const>;
        explicit Iterator(value_type* const* at) noexcept : m_at(at) {}
        explicit Iterator(value_type* node, bool) noexcept : m_node(node) {}
        value_type* const* m_at = nullptr;  // with a pointer array
        value_type* m_node = nullptr;       // with members side by side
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

    // Inline, after JSON (engine/util/JSON.h).
    iterator begin() noexcept;
    iterator end() noexcept;
    const_iterator begin() const noexcept;
    const_iterator end() const noexcept;
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }

    size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    void clear() noexcept;
    void swap(JSONObject& other) noexcept;

    iterator find(const std::string& key) noexcept;
    const_iterator find(const std::string& key) const noexcept;
    iterator lower_bound(const std::string& key) noexcept;
    const_iterator lower_bound(const std::string& key) const noexcept;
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
    // Kept just before the pointer array.
    struct Header {
        Block* blocks;    // heap node storage, newest first
        void* free;       // slots of erased members, linked through their first word
        uintptr_t arena;  // the JSONArena holding the first members, or 0; bit 0: the
                          // header and pointer array are an allocation of their own
    };
    static constexpr uintptr_t kOwnIndex = 1;

    // Members side by side (m_data the first, the arena in the word before
    // it), or a pointer array (m_data the array, a Header before it) or none.
    bool sideBySide() const noexcept { return m_capacity == 0 && m_data; }
    value_type* nodes() const noexcept { return static_cast<value_type*>(m_data); }
    value_type** index() const noexcept { return static_cast<value_type**>(m_data); }
    Header* header() const noexcept { return reinterpret_cast<Header*>(m_data) - 1; }
    value_type* memberAt(size_t i) const noexcept;
    iterator iteratorAt(size_t i) const noexcept;
    size_t positionOf(const_iterator it) const noexcept;
    // The position of the first member whose key is not less than key.
    size_t lowerBound(const std::string& key) const noexcept;
    // Gives members side by side a pointer array, for insertions and erasures.
    void makeIndex();
    // Room for n more members in the pointer array.
    void reserveIndex(size_t n);
    void* takeSlot();
    void giveBack(void* slot) noexcept;
    // Puts a node into the pointer array at position (room reserved).
    iterator link(size_t position, value_type* node) noexcept;
    template <class K, class... Args>
    std::pair<iterator, bool> tryEmplace(K&& key, Args&&... args);
    // Room in the arena for exactly n members side by side (the object then
    // holds a count of the arena); the object must be empty. Copies and the
    // parser then build the members in key order, each in nextExactSlot and
    // then commitExact.
    void reserveExact(size_t n, JSONArena& arena);
    void* nextExactSlot() noexcept;
    void commitExact(value_type*) noexcept { ++m_size; }
    void release() noexcept;
    // What reserveExact takes from an arena for n members.
    static size_t exactBytes(size_t n) noexcept;

    void* m_data = nullptr;
    uint32_t m_size = 0;
    uint32_t m_capacity = 0;  // pointer array slots; 0 for members side by side
};

}  // namespace util
