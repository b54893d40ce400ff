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
// tree. Array elements and object members wait on two shared stacks and move
// into a container of the exact size when it closes; an object's members are
// then sorted by key (the last of a repeated key kept) into the compact form.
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
        JSON& v = slot(key);
        v.m_type = JSON::Bool;
        v.m_number = {0.0, value ? 1 : 0};
    }
    void integer(Key key, int64_t integer, double number) {
        JSON& v = slot(key);
        v.m_type = JSON::Number;
        v.m_number = {number, integer};
    }
    void real(Key key, double number) {
        JSON& v = slot(key);
        v.m_type = JSON::Number;
        v.m_number = {number, JSON::truncated(number)};
    }
    void string(Key key, const char* data, size_t size) {
        JSON& v = slot(key);
        JSONArena& a = arena();
        std::string* item = new (a.allocate(sizeof(std::string))) std::string(data, size);
        a.retainUnshared();
        v.m_string = {item, &a};
        v.m_type = JSON::String;
    }

    // The value built; Null when the text held no root.
    JSON& root() { return m_root; }
    // Whether an object held a value without key, and that object's own key.
    bool keyless() const { return m_keyless; }
    const std::string& keylessObject() const { return m_keylessObject; }

private:
    static constexpr size_t kRoot = ~size_t(0);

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

    // A new Null value at the end of the current container.
    JSON& slot(Key key) {
        if (m_open == InArray) return m_elements.emplace_back();
        if (m_open == None) return m_root;
        if (!key.data) noteKeyless();
        return m_members.emplace_back(key.data, key.size).value;
    }
    void noteOpen() { m_open = m_frames.empty() ? None : m_frames.back().object ? InObject : InArray; }
    // A value without key in an object: noted, and kept under the empty key.
    void noteKeyless();
    JSON& place(const Frame& frame);
    void closeObject(JSON& target, size_t base);

    // The kind of the innermost open container, kept apart from m_frames
    // since every value asks.
    enum Open : uint8_t { None, InArray, InObject };

    JSONArena* m_arena = nullptr;  // one count, given back at the end
    JSON m_root;
    Open m_open = None;
    std::vector<Frame> m_frames;
    std::vector<JSON> m_elements;
    std::vector<JSON::Member> m_members;
    std::vector<uint32_t> m_order;  // scratch for sorting an object's members
    bool m_keyless = false;
    std::string m_keylessObject;
};

}  // namespace util
