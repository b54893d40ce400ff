#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/util/JSON.h"
#include "engine/util/JSONArena.h"
#include "engine/util/JSONScanner.h"

namespace util {

// Builds a JSON value straight from the scanner's tokens, without a parse
// tree. Array elements and object members wait on two shared stacks as bare
// kinds and payloads, owned there, and become values in a container of the
// exact size when it closes; an object's members are then sorted by key (the
// last of a repeated key kept) into the compact form. Strings, arrays and
// members are placed in one arena for the whole document.
class JSONValueBuilder {
public:
    using Key = JSONScanner::Key;

    JSONValueBuilder();
    ~JSONValueBuilder();
    JSONValueBuilder(const JSONValueBuilder&) = delete;
    JSONValueBuilder& operator=(const JSONValueBuilder&) = delete;

    void beginContainer(bool object, Key key);
    void endContainer(bool object);
    void null(Key key) { slot(key); }
    void boolean(Key key, bool value) {
        Item& v = slot(key);
        v.number = {0.0, value ? 1 : 0};
        v.type = JSON::Bool;
    }
    void integer(Key key, int64_t integer, double number) {
        Item& v = slot(key);
        v.number = {number, integer};
        v.type = JSON::Number;
    }
    void real(Key key, double number) {
        Item& v = slot(key);
        v.number = {number, JSON::truncated(number)};
        v.type = JSON::Number;
    }
    void string(Key key, const char* data, size_t size) {
        Item& v = slot(key);
        JSONArena& a = arena();
        std::string* item = new (a.allocate(sizeof(std::string))) std::string(data, size);
        a.retainUnshared();
        v.string = {item, &a};
        v.type = JSON::String;
    }

    // The value built, taken out; Null when the text held no root.
    JSON takeRoot();
    // Whether an object held a value without key, and that object's own key.
    bool keyless() const { return m_keyless; }
    const std::string& keylessObject() const { return m_keylessObject; }

private:
    static constexpr size_t kRoot = ~size_t(0);

    // A value on a stack: what a JSON holds after its object part.
    struct Item {
        int32_t type = JSON::Null;
        union {
            JSON::Raw raw{};
            JSON::NumberFields number;
            JSON::Boxed<std::string> string;
        };
    };
    struct Member {
        const char* key;  // the key's bytes, kept by the scanner until it ends; null for none
        size_t keySize;
        Item value;
    };

    struct Frame {
        bool object;
        bool inObject;  // whether the container's own place is on the member stack
        size_t slot;    // that place's index on its stack, or kRoot
        size_t base;    // the size of the container's stack when it opened
        Key key;        // the container's own key
    };

    // The storage of the values built, made when the first needs it.
    JSONArena& arena() {
        if (!m_arena) m_arena = JSONArena::create();
        return *m_arena;
    }

    // A new Null item at the end of the current container.
    Item& slot(Key key) {
        if (m_open == InArray) return m_elements.emplace_back();
        if (m_open == None) return m_root;
        if (!key.data) noteKeyless();
        return m_members.push_back(Member{key.data, key.size, Item()}), m_members.back().value;
    }
    // Moves a value's payload into an item, or an item's into a Null value.
    static void store(Item& to, JSON& from) noexcept {
        to.type = from.m_type;
        to.raw = from.m_raw;
        from.m_type = JSON::Null;
        from.m_number = {0.0, 0};
    }
    static void load(JSON& to, Item& from) noexcept {
        to.m_type = from.type;
        to.m_raw = from.raw;
        from.type = JSON::Null;
    }
    // Destroys what an item holds.
    static void dispose(Item& item) noexcept {
        if (item.type < JSON::String) return;
        JSON owner;
        load(owner, item);
    }
    void noteOpen() { m_open = m_frames.empty() ? None : m_frames.back().object ? InObject : InArray; }
    // A value without key in an object: noted, and kept under the empty key.
    void noteKeyless();
    Item& place(const Frame& frame);
    void closeArray(JSON& target, size_t base);
    void closeObject(JSON& target, size_t base);

    // The kind of the innermost open container, kept apart from m_frames
    // since every value asks.
    enum Open : uint8_t { None, InArray, InObject };

    JSONArena* m_arena = nullptr;  // one count, given back at the end
    Item m_root;
    Open m_open = None;
    std::vector<Frame> m_frames;
    std::vector<Item> m_elements;
    std::vector<Member> m_members;
    std::vector<uint32_t> m_order;  // scratch for sorting an object's members
    bool m_keyless = false;
    std::string m_keylessObject;
};

}  // namespace util
