/*
 * Cuts pair text at its separators first and decodes each piece only afterwards, so an encoded
 * "%26" or "%3D" stays inside its name or value. Nothing is kept between calls, and malformed
 * escapes are copied through instead of being rejected.
 */
#include "testing/cloud/PercentDecoder.h"

namespace localcloud {

namespace {

// The -1 lets decode tell a character that is no hex digit from the digit 0.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string PercentDecoder::decode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Both digits must lie inside the text: "%4a" gives 4 * 16 + 10 = 74, "J", while a final
        // "%4" is copied as it is. Decoded output is not read again, so "%2541" ends as "%41".
        if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

PercentDecoder::Pairs PercentDecoder::split(std::string_view text) {
    Pairs pairs;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view part = text.substr(start, end - start);
        if (!part.empty()) {
            size_t eq = part.find('=');
            if (eq == std::string_view::npos)
                pairs.emplace_back(std::string(part), std::string());
            else
                pairs.emplace_back(std::string(part.substr(0, eq)), std::string(part.substr(eq + 1)));
        }
        start = end + 1;
    }
    return pairs;
}

PercentDecoder::Pairs PercentDecoder::decodePairs(std::string_view text, bool plusIsSpace) {
    Pairs pairs = split(text);
    for (auto& [name, value] : pairs) {
        name = decode(name, plusIsSpace);
        value = decode(value, plusIsSpace);
    }
    return pairs;
}

}  // namespace localcloud
