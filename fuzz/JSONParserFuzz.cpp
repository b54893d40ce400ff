// Any bytes through the JSON parser: either a ParseError, or a value whose
// compact and indented texts parse back to the very same value, numbers
// with both of their fields and doubles to the bit. Only what the writer
// must change may differ: an infinity becomes null, and bytes that are not
// UTF-8 become U+FFFD (so two keys may become one); after that one pass the
// value is a fixed point of writing and reading.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/lang/UTF.h"
#include "engine/util/JSON.h"

namespace {

// Whether the writer keeps the string as it is: UTF-8 as the parser makes it
// (lone surrogates from escapes included), judged by the lenient converter
// of the lang module rather than by the writer's own decoder.
bool clean(const std::string& s) {
    std::u32string points = lang::toUTF32(s);
    for (char32_t c : points)
        if (c > 0x10FFFF) return false;
    return lang::toUTF8(points) == s;
}

// Whether b is what writing and reading a must give. exact: a's strings are
// all clean, so nothing may differ at all.
bool same(const util::JSON& a, const util::JSON& b, bool exact) {
    if (a.isNumber() && !std::isfinite(a.getDouble())) return b.isNull();
    if (a.getType() != b.getType()) return false;
    switch (a.getType()) {
        case util::JSON::Bool:
            return a.getBool() == b.getBool();
        case util::JSON::Number: {
            double x = a.getDouble(), y = b.getDouble();
            return std::memcmp(&x, &y, sizeof x) == 0 && a.getInt64() == b.getInt64();
        }
        case util::JSON::String:
            return clean(a.getString()) ? a.getString() == b.getString() : !exact && clean(b.getString());
        case util::JSON::Array: {
            const auto& x = a.getArray();
            const auto& y = b.getArray();
            if (x.size() != y.size()) return false;
            for (size_t i = 0; i < x.size(); ++i)
                if (!same(x[i], y[i], exact)) return false;
            return true;
        }
        case util::JSON::Object: {
            const auto& x = a.getObject();
            const auto& y = b.getObject();
            bool keysClean = true;
            for (const auto& member : x) keysClean = keysClean && clean(member.first);
            if (!keysClean) {
                // Keys changed by the writer may merge and reorder: only the clean ones are checked.
                if (exact || y.empty() != x.empty()) return false;
                for (const auto& [key, value] : x)
                    if (clean(key) && (y.count(key) == 0)) return false;
                return true;
            }
            if (x.size() != y.size()) return false;
            for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
                if (i->first != j->first || !same(i->second, j->second, exact)) return false;
            return true;
        }
        default:
            return true;
    }
}

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    util::JSON value;
    value = "unchanged";
    try {
        value.parse(text);
    } catch (const util::JSON::ParseError& e) {
        check(e.input.size() <= 80);
        check(value.isString() && value.getString() == "unchanged");  // a failed parse changes nothing
        return 0;
    }
    if (text.empty()) return 0;
    for (int pretty = 0; pretty < 2; ++pretty) {
        const std::string written = value.toString(pretty);
        for (char c : written) check(static_cast<unsigned char>(c) <= 126);  // the writer's text is ASCII
        util::JSON back;
        back.parse(written);  // a ParseError here ends the run: the writer wrote what the parser refuses
        check(same(value, back, false));
        // Once through the writer, the value is a fixed point.
        const std::string again = back.toString(pretty);
        util::JSON third;
        third.parse(again);
        check(same(back, third, true));
        check(third.toString(pretty) == again);
    }
    return 0;
}
