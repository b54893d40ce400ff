/*
 * Expands a message pattern with its numbered arguments into text. formatTo walks the pattern
 * once, copying plain runs, undoing backslash escapes and handing each placeholder to the argument
 * it names. format() calls it with growing buffers until the text and its terminator fit. The
 * constructors only store their values, so a malformed pattern is noticed when the text is made,
 * not before.
 */
#include "engine/lang/Format.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "engine/lang/FormatException.h"

namespace lang {

// Slots fill from 0 and m_count must equal the number filled, because formatTo rejects an index at
// or above it.
Format::Format(std::string pattern, Formattable a0) : m_pattern(std::move(pattern)), m_count(1) {
    m_args[0] = std::move(a0);
}

Format::Format(std::string pattern, Formattable a0, Formattable a1)
    : m_pattern(std::move(pattern)), m_count(2) {
    m_args[0] = std::move(a0);
    m_args[1] = std::move(a1);
}

Format::Format(std::string pattern, Formattable a0, Formattable a1, Formattable a2)
    : m_pattern(std::move(pattern)), m_count(3) {
    m_args[0] = std::move(a0);
    m_args[1] = std::move(a1);
    m_args[2] = std::move(a2);
}

Format::Format(std::string pattern, Formattable a0, Formattable a1, Formattable a2, Formattable a3)
    : m_pattern(std::move(pattern)), m_count(4) {
    m_args[0] = std::move(a0);
    m_args[1] = std::move(a1);
    m_args[2] = std::move(a2);
    m_args[3] = std::move(a3);
}

std::string Format::format() const {
    // The first pass needs no allocation; longer texts double the buffer.
    char first[512];
    std::size_t size = sizeof first;
    std::size_t needed = formatTo(first, size);
    if (needed <= size) return std::string(first, needed - 1);
    std::unique_ptr<char[]> buffer;
    // A result above size is only a lower bound, so each pass is measured again: 1200 plain
    // characters report 513, then 1025, then 1201, which fits in 2048.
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
        if (!escaped) {
            // A run of plain characters goes in one copy.
            const char* const data = p.data();
            std::size_t stop = i;
            while (stop < length && data[stop] != '{' && data[stop] != '\\') ++stop;
            if (stop > i) {
                // The check at the top of the loop guarantees offset < size, so the subtraction
                // cannot wrap; a cut run meets that check on the next turn.
                const std::size_t n = std::min(stop - i, size - offset);
                std::memcpy(buffer + offset, p.data() + i, n);
                offset += n;
                i += n;
                continue;
            }
        }
        const char c = p[i++];
        // A brace that ends the pattern or follows a backslash is ordinary text.
        if (c == '{' && !escaped && i < length) {
            const std::size_t at = i;  // the character after the brace
            const std::size_t close = p.find('}', at);
            if (close == std::string::npos) {
                // The pattern goes in as an argument, so its own braces are not parsed when this
                // message is formatted.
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
            // For "{1,0.00}" start lands on "0.00}"; for "{1}" it lands on the closing brace,
            // which means no format.
            std::size_t start = at + 1;
            if (start < length && p[start] == ',') ++start;
            // The argument returns its full length even when cut, so offset may pass size; the
            // next turn then ends the pass.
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
