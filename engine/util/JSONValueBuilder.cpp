#include "engine/util/JSONValueBuilder.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <iterator>

namespace util {

JSONValueBuilder::JSONValueBuilder() {
    m_frames.reserve(16);
}

JSONValueBuilder::~JSONValueBuilder() {
    // After a failure: what waits on the stacks is owned there.
    dispose(m_root);
    for (Item& item : m_elements) dispose(item);
    for (Member& member : m_members) dispose(member.value);
    // The values built hold counts of their own.
    if (m_arena) m_arena->release();
}

JSON JSONValueBuilder::takeRoot() {
    JSON root;
    load(root, m_root);
    return root;
}

void JSONValueBuilder::noteKeyless() {
    // Reported once the whole text has been read, since a tokenizer error
    // after it takes precedence.
    if (m_keyless) return;
    m_keyless = true;
    const Key& own = m_frames.back().key;
    if (own.data) m_keylessObject.assign(own.data, own.size);
}

JSONValueBuilder::Item& JSONValueBuilder::place(const Frame& frame) {
    if (frame.slot == kRoot) return m_root;
    return frame.inObject ? m_members[frame.slot].value : m_elements[frame.slot];
}

void JSONValueBuilder::beginContainer(bool object, Key key) {
    Frame frame{object, false, kRoot, 0, key};
    if (!m_frames.empty()) {
        frame.inObject = m_frames.back().object;
        slot(key);
        frame.slot = frame.inObject ? m_members.size() - 1 : m_elements.size() - 1;
    }
    frame.base = object ? m_members.size() : m_elements.size();
    m_frames.push_back(frame);
    m_open = object ? InObject : InArray;
}

void JSONValueBuilder::endContainer(bool object) {
    Frame frame = m_frames.back();
    m_frames.pop_back();
    noteOpen();
    // Built in a value of its own, which owns it should anything fail, then
    // stored in the container's place.
    JSON built;
    if (object)
        closeObject(built, frame.base);
    else
        closeArray(built, frame.base);
    store(place(frame), built);
}

void JSONValueBuilder::closeArray(JSON& target, size_t base) {
    JSONArena& a = arena();
    JSON::ArrayType* array = new (a.allocate(sizeof(JSON::ArrayType))) JSON::ArrayType();
    a.retainUnshared();
    target.m_array = {array, &a};
    target.m_type = JSON::Array;
    const size_t n = m_elements.size() - base;
    array->reserve(n);
    Item* items = m_elements.data() + base;
    for (size_t i = 0; i < n; ++i) load(array->emplace_back(), items[i]);
    m_elements.resize(base);
}

void JSONValueBuilder::closeObject(JSON& target, size_t base) {
    // Three-way, in unsigned byte order as std::string's; keys are short, so
    // a plain loop beats a call to memcmp.
    auto compare = [](const Member& a, const Member& b) {
        const size_t n = a.keySize < b.keySize ? a.keySize : b.keySize;
        const unsigned char* x = reinterpret_cast<const unsigned char*>(a.key);
        const unsigned char* y = reinterpret_cast<const unsigned char*>(b.key);
        for (size_t i = 0; i < n; ++i)
            if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
        return a.keySize < b.keySize ? -1 : a.keySize > b.keySize ? 1 : 0;
    };
    // The member's node, its key copied out of the text; the value takes
    // over the item's payload.
    auto buildMember = [](void* slot, Member& m) {
        auto* node = new (slot) JSONObject::value_type(std::piecewise_construct,
                                                       std::forward_as_tuple(m.key ? m.key : "", m.keySize),
                                                       std::forward_as_tuple());
        load(node->second, m.value);
        return node;
    };
    const size_t n = m_members.size() - base;
    Member* members = m_members.data() + base;
    new (&target.m_object) JSONObject();
    target.m_type = JSON::Object;
    JSONObject& object = target.m_object;
    // Keys already in strictly ascending order (text this writer wrote, and
    // small objects often) move over as they are.
    size_t sorted = 1;
    while (sorted < n && compare(members[sorted - 1], members[sorted]) < 0) ++sorted;
    if (sorted >= n) {
        object.reserveExact(n, arena());
        for (size_t i = 0; i < n; ++i) object.commitExact(buildMember(object.nextExactSlot(), members[i]));
    } else {
        // Sort the positions, not the members: each member then moves once.
        // The sort is stable, so of a repeated key the last one in the text
        // is last.
        m_order.resize(n);
        for (size_t i = 0; i < n; ++i) m_order[i] = static_cast<uint32_t>(i);
        bool repeated = true;
        if (n <= 16) {
            // An insertion that stops at an equal key is the only way a key
            // can be repeated.
            repeated = false;
            for (size_t i = sorted; i < n; ++i) {
                uint32_t v = m_order[i];
                size_t j = i;
                for (; j > 0; --j) {
                    const int c = compare(members[v], members[m_order[j - 1]]);
                    if (c >= 0) {
                        repeated = repeated || c == 0;
                        break;
                    }
                    m_order[j] = m_order[j - 1];
                }
                m_order[j] = v;
            }
        } else {
            std::stable_sort(m_order.begin(), m_order.end(), [members, compare](uint32_t a, uint32_t b) {
                return compare(members[a], members[b]) < 0;
            });
        }
        size_t unique = n;
        if (repeated) {
            unique = 0;
            for (size_t i = 0; i < n; ++i)
                if (i + 1 == n || compare(members[m_order[i]], members[m_order[i + 1]]) != 0)
                    m_order[unique++] = m_order[i];
        }
        object.reserveExact(unique, arena());
        for (size_t i = 0; i < unique; ++i) {
            object.commitExact(buildMember(object.nextExactSlot(), members[m_order[i]]));
        }
    }
    // Of a repeated key only the last was taken.
    if (object.size() != n)
        for (size_t i = 0; i < n; ++i) dispose(members[i].value);
    m_members.resize(base);
}

}  // namespace util
