#include "cloud/ads/AdsUtils.h"

#include <cctype>

namespace qcs::ads {

namespace {

std::optional<bool>& idiom() {
    static std::optional<bool> pad;
    return pad;
}

}  // namespace

bool AdsUtils::interfaceIdiomIsIpad() {
    if (!idiom()) idiom() = false;
    return *idiom();
}

void AdsUtils::setInterfaceIdiomIsIpad(bool pad) {
    idiom() = pad;
}

std::string AdsUtils::pathToImage(const std::string& name) {
    return "halverndata/images/ads/" + name;
}

std::optional<std::string> AdsUtils::stringToURL(const std::string& text) {
    if (text.empty()) return std::nullopt;
    if (text[0] == '/') return "file://" + text;
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0])))
        return std::nullopt;
    for (size_t i = 1; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7F) return std::nullopt;
    return text;
}

std::optional<std::map<std::string, std::string>> AdsUtils::parseArgsFromURL(const std::string& text) {
    const size_t mark = text.find('?');
    if (mark == std::string::npos || mark + 1 == text.size()) return std::nullopt;
    std::map<std::string, std::string> args;
    size_t begin = mark + 1;
    for (;;) {
        const size_t end = text.find('&', begin);
        const std::string piece = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        const size_t equals = piece.find('=');
        if (equals != std::string::npos) args[piece.substr(0, equals)] = piece.substr(equals + 1);
        if (end == std::string::npos) break;
        begin = end + 1;
    }
    return args;
}

}  // namespace qcs::ads
