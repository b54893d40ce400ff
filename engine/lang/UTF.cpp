#include "engine/lang/UTF.h"

#include <cstdint>
#include <cstring>

#include "engine/lang/UTFConverter.h"

namespace lang {

namespace {

const std::uint8_t* bytesOf(const void* p) {
    return static_cast<const std::uint8_t*>(p);
}

}  // namespace

std::string toUTF8(const std::u16string& text) {
    const UTFConverter in(UTFConverter::ENCODING_UTF16);
    const UTFConverter out(UTFConverter::ENCODING_UTF8);
    std::string result;
    result.reserve(text.size());
    const std::uint8_t* p = bytesOf(text.data());
    const std::uint8_t* const end = p + text.size() * 2;
    while (p < end) {
        int used = 0;
        std::int32_t c = 0;
        if (in.decode(p, end, used, c)) {
            std::uint8_t bytes[4];
            int written = 0;
            if (out.encode(bytes, bytes + 4, written, c))
                result.append(reinterpret_cast<char*>(bytes), written);
        }
        p += used > 0 ? used : 2;
    }
    return result;
}

std::string toUTF8(const std::u32string& text) {
    const UTFConverter out(UTFConverter::ENCODING_UTF8);
    std::string result;
    result.reserve(text.size());
    for (char32_t unit : text) {
        std::uint8_t bytes[4];
        int written = 0;
        if (out.encode(bytes, bytes + 4, written, static_cast<std::int32_t>(unit))) {
            result.append(reinterpret_cast<char*>(bytes), written);
        }
    }
    return result;
}

std::u16string toUTF16(const std::string& text) {
    const UTFConverter in(UTFConverter::ENCODING_UTF8);
    const UTFConverter out(UTFConverter::ENCODING_UTF16);
    std::u16string result;
    result.reserve(text.size());
    const std::uint8_t* p = bytesOf(text.data());
    const std::uint8_t* const end = p + text.size();
    while (p < end) {
        int used = 0;
        std::int32_t c = 0;
        if (in.decode(p, end, used, c)) {
            std::uint8_t bytes[4];
            int written = 0;
            if (out.encode(bytes, bytes + 4, written, c)) {
                char16_t units[2];
                std::memcpy(units, bytes, written);
                result.append(units, written / 2);
            }
        }
        p += used > 0 ? used : 1;
    }
    return result;
}

std::u32string toUTF32(const std::string& text) {
    const UTFConverter in(UTFConverter::ENCODING_UTF8);
    std::u32string result;
    result.reserve(text.size());
    const std::uint8_t* p = bytesOf(text.data());
    const std::uint8_t* const end = p + text.size();
    while (p < end) {
        int used = 0;
        std::int32_t c = 0;
        if (in.decode(p, end, used, c)) result.push_back(static_cast<char32_t>(c));
        p += used > 0 ? used : 1;
    }
    return result;
}

}  // namespace lang
