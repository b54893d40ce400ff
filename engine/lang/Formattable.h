#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace lang {

// One argument value of a lang::Format: a number, a text or nothing.
class Formattable {
public:
    enum Kind { KIND_NONE = 0, KIND_NUMBER = 1, KIND_TEXT = 2 };

    Formattable() = default;
    Formattable(double number) : m_number(number), m_kind(KIND_NUMBER) {}
    Formattable(const std::string& text) : m_text(text), m_kind(KIND_TEXT) {}
    Formattable(std::string&& text) : m_text(std::move(text)), m_kind(KIND_TEXT) {}
    Formattable(std::string_view text) : m_text(text), m_kind(KIND_TEXT) {}
    Formattable(const char* text) : m_text(text ? text : ""), m_kind(KIND_TEXT) {}

    // Integers of any width (and floats) become numbers through the double;
    // beyond 2^53 in magnitude they lose precision.
    template <typename T>
    requires(std::is_arithmetic_v<T> && !std::is_same_v<T, double>) Formattable(T number)
        : Formattable(static_cast<double>(number)) {}

    int getKind() const { return m_kind; }
    double getNumber() const { return m_number; }
    const std::string& getText() const { return m_text; }

    // Writes this value's text for the placeholder whose format starts at
    // pattern[start] (up to the next '}'), as much of it as fits in room
    // characters, terminated when it fits and otherwise at buffer[room - 1].
    // Returns the length of the complete text. A value of no kind writes
    // nothing at all and returns 0.
    std::size_t format(char* buffer, std::size_t room, const std::string& pattern, std::size_t start) const;

private:
    double m_number = 0.0;
    std::string m_text;
    int m_kind = KIND_NONE;
};

}  // namespace lang
