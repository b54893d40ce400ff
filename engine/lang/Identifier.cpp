#include "engine/lang/Identifier.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "engine/lang/Exception.h"

namespace lang {

// The process's names: slot i holds the name of index i. The hash index
// over the slots replaces a linear scan and hands out the same indices.
class Identifier::NameTable {
public:
    NameTable() { index.reserve(1024); }

    std::atomic<uint32_t> count{0};
    std::string names[CAPACITY];
    // Keys view the slots, which never move.
    std::unordered_map<std::string_view, int32_t> index;
    std::mutex appending;
};

namespace {

struct Tables {
    const std::string placeholder{"<>"};
    std::unique_ptr<Identifier::NameTable> table{new Identifier::NameTable};
};

// Made on first use (thread-safe), released at exit.
Tables& tables() {
    static Tables t;
    return t;
}

}  // namespace

Identifier::Identifier(std::string_view name) {
    NameTable& t = *tables().table;
    std::lock_guard<std::mutex> lock(t.appending);
    auto found = t.index.find(name);
    if (found != t.index.end()) {
        m_index = found->second;
        return;
    }
    uint32_t n = t.count.load(std::memory_order_relaxed);
    if (n >= CAPACITY) {
        throw Exception(
            Format("Identifier table is full ({0} names), cannot add \"{1}\"", CAPACITY, std::string(name)));
    }
    t.names[n].assign(name.data(), name.size());
    t.index.emplace(std::string_view(t.names[n]), static_cast<int32_t>(n));
    // Published after the slot is written, so a reader below count sees the name.
    t.count.store(n + 1, std::memory_order_release);
    m_index = static_cast<int32_t>(n);
}

Identifier Identifier::fromIndex(int32_t index) noexcept {
    Identifier id;
    if (static_cast<uint32_t>(index) < count()) id.m_index = index;
    return id;
}

const std::string& Identifier::getName(int32_t index) noexcept {
    Tables& t = tables();
    if (static_cast<uint32_t>(index) < t.table->count.load(std::memory_order_acquire))
        return t.table->names[index];
    return t.placeholder;
}

uint32_t Identifier::count() noexcept {
    return tables().table->count.load(std::memory_order_acquire);
}

}  // namespace lang
