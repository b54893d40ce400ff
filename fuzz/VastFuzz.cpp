// Video ad documents: any bytes go through the reader, which must neither
// crash nor throw, and whose table holds named rows only, each an element's
// trimmed, non-empty text, except a media file's attribute rows ("type" of a
// supported kind, "delivery" as written). Tracking events name their own
// rows, so any key may also hold an element's text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cloud/ads/HVTVastParser.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const qcs::ads::VastTable table = qcs::ads::HVTVastParser(text).parse();
    for (const auto& [key, value] : table) {
        check(!key.empty());
        if (key == "delivery") continue;
        if (key == "type" && qcs::ads::HVTVastParser::isVideoTypeSupported(value)) continue;
        check(!value.empty() && !blank(value.front()) && !blank(value.back()));
    }
    return 0;
}
