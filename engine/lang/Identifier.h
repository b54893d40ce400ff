#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace lang {

// An interned name: a small integer standing for a string, so names that are
// compared often compare as integers. All identifiers of the process index
// one name table, filled on demand and never emptied while the program runs.
// Indices are handed out densely in order of first use and mean nothing
// across runs.
class Identifier {
public:
    // The table's room; interning one more distinct name throws lang::Exception.
    static constexpr uint32_t CAPACITY = 16384;

    class NameTable;

    // The empty identifier (index -1, no name).
    Identifier() noexcept : m_index(-1) {}
    // The identifier of a name (any bytes, the empty name included),
    // interning it when new.
    explicit Identifier(std::string_view name);
    explicit Identifier(const std::string& name) : Identifier(std::string_view(name)) {}
    explicit Identifier(const char* name) : Identifier(std::string_view(name ? name : "")) {}

    // The identifier of an index in use, else the empty identifier.
    static Identifier fromIndex(int32_t index) noexcept;

    // The stored name of an index, valid for the rest of the run; "<>" for an
    // index not in use (every negative index included).
    static const std::string& getName(int32_t index) noexcept;
    const std::string& getName() const noexcept { return getName(m_index); }

    int32_t getIndex() const noexcept { return m_index; }
    bool empty() const noexcept { return m_index < 0; }

    // The number of names interned so far.
    static uint32_t count() noexcept;

    bool operator==(const Identifier& o) const noexcept { return m_index == o.m_index; }
    bool operator!=(const Identifier& o) const noexcept { return m_index != o.m_index; }
    bool operator<(const Identifier& o) const noexcept { return m_index < o.m_index; }

private:
    int32_t m_index;
};

}  // namespace lang

template <>
struct std::hash<lang::Identifier> {
    std::size_t operator()(const lang::Identifier& id) const noexcept {
        return std::hash<int32_t>()(id.getIndex());
    }
};
