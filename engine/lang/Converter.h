#pragma once

#include <cstdint>

#include "engine/lang/Object.h"

namespace lang {

// A codec between bytes and code points, one code point per call.
class Converter : public Object {
public:
    ~Converter() override = default;

    // Reads one code point from [begin, end). Returns 1 when one was read,
    // 0 otherwise; bytesUsed says how far to move on in either case.
    virtual int decode(const std::uint8_t* begin, const std::uint8_t* end, int& bytesUsed,
                       std::int32_t& codePoint) const = 0;

    // Writes one code point into [begin, end). Returns 1 when written, 0
    // otherwise (nothing written, bytesWritten 0).
    virtual int encode(std::uint8_t* begin, std::uint8_t* end, int& bytesWritten,
                       std::int32_t codePoint) const = 0;
};

}  // namespace lang
