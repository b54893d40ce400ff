// Any bytes through the JSON parser: either a ParseError or a value whose
// compact and indented texts parse back to a value of the same shape.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/lang/UTF.h"
#include "engine/util/JSON.h"

namespace {

bool sameShape(const util::JSON& a, const util::JSON& b) {
    if (a.getType() != b.getType()) {
        // NaN and infinities are written as null.
        return a.isNumber() && b.isNull();
    }
    if (a.isArray()) {
        if (a.getArray().size() != b.getArray().size()) return false;
        for (size_t i = 0; i < a.getArray().size(); ++i)
            if (!sameShape(a.getArray()[i], b.getArray()[i])) return false;
    } else if (a.isObject()) {
        // Keys that are not valid UTF-8 lose their undecodable bytes in the
        // writer's UTF-16 step, so two of them may become one.
        bool valid = true;
        for (const auto& member : a.getObject())
            if (lang::toUTF8(lang::toUTF16(member.first)) != member.first) valid = false;
        if (valid ? a.getObject().size() != b.getObject().size()
                  : b.getObject().empty() != a.getObject().empty())
            return false;
    } else if (a.isBool()) {
        return a.getBool() == b.getBool();
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    util::JSON value;
    try {
        value.parse(text);
    } catch (const util::JSON::ParseError& e) {
        if (e.input.size() > 80) std::abort();
        return 0;
    }
    for (int pretty = 0; pretty < 2; ++pretty) {
        const std::string written = value.toString(pretty);
        for (char c : written)
            if (static_cast<unsigned char>(c) > 126) std::abort();  // the writer's text is ASCII
        util::JSON back;
        try {
            back.parse(written);
        } catch (const util::JSON::ParseError&) {
            if (!value.isNull()) std::abort();  // only a Null is written as bare "null"
            continue;
        }
        if (!sameShape(value, back)) std::abort();
    }
    return 0;
}
