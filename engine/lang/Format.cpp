#include "engine/lang/Format.h"

#include <memory>
#include <utility>

#include "engine/lang/FormatException.h"

namespace lang {

Format::Format(std::string pattern, const Formattable& a0) : m_pattern(std::move(pattern)), m_count(1) {
    m_args[0] = a0;
}

Format::Format(std::string pattern, const Formattable& a0, const Formattable& a1)
    : m_pattern(std::move(pattern)), m_count(2) {
    m_args[0] = a0;
    m_args[1] = a1;
}

Format::Format(std::string pattern, const Formattable& a0, const Formattable& a1, const Formattable& a2)
    : m_pattern(std::move(pattern)), m_count(3) {
    m_args[0] = a0;
    m_args[1] = a1;
    m_args[2] = a2;
}

Format::Format(std::string pattern, const Formattable& a0, const Formattable& a1, const Formattable& a2,
               const Formattable& a3)
    : m_pattern(std::move(pattern)), m_count(4) {
    m_args[0] = a0;
    m_args[1] = a1;
    m_args[2] = a2;
    m_args[3] = a3;
}

std::string Format::format() const {
    std::size_t size = 512;
    std::unique_ptr<char[]> buffer(new char[size]);
    std::size_t needed = formatTo(buffer.get(), size);
    while (size < needed) {
        size *= 2;
        buffer.reset(new char[size]);
        needed = formatTo(buffer.get(), size);
    }
    return std::string(buffer.get(), needed - 1);
}

std::size_t Format::formatTo(char* buffer, std::size_t size) const {
    const std::string& p = m_pattern;
    const std::size_t length = p.size();
    std::size_t offset = 0;
    bool escaped = false;
    std::size_t i = 0;
    for (;;) {
        // Full: terminate at the last character and report that more room
        // is needed. Checked before every write, so a size of 0 writes nothing.
        if (offset >= size) {
            if (size > 0) buffer[size - 1] = '\0';
            return offset + 1;
        }
        if (i >= length) {
            buffer[offset] = '\0';
            return offset + 1;
        }
        const char c = p[i++];
        if (c == '{' && !escaped && i < length) {
            const std::size_t at = i;  // the character after the brace
            const std::size_t close = p.find('}', at);
            if (close == std::string::npos) {
                throw FormatException(Format("Failed to format \"{0}\", '}' not found after {1}", p, at));
            }
            if (close == at) {
                throw FormatException(
                    Format("Failed to format \"{0}\", argument index not found at {1}", p, at));
            }
            const unsigned char digit = static_cast<unsigned char>(p[at]);
            if (digit < '0' || digit > '9') {
                throw FormatException(Format("Failed to format \"{0}\", digit expected at {1}", p, at));
            }
            const int index = digit - '0';
            if (index >= m_count) {
                throw FormatException(
                    Format("Failed to format \"{0}\", invalid argument index at {1}", p, at));
            }
            std::size_t start = at + 1;
            if (start < length && p[start] == ',') ++start;
            offset += m_args[index].format(buffer + offset, size - offset, p, start);
            i = close + 1;
            continue;
        }
        if (c == '\\' && !escaped) {
            escaped = true;
            continue;
        }
        buffer[offset++] = c;
        escaped = false;
    }
}

}  // namespace lang
