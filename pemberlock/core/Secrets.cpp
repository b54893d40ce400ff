/*
 * Turns the build's settings into the forms callers need: hex strings become 32-byte keys, the
 * other two values stay text. The keys and the analytics text are made on the first call and kept
 * in function statics, so the returned references and pointer stay valid until the program exits.
 */
#include "pemberlock/core/Secrets.h"

#include <cstring>

#include "engine/Settings.h"
#include "engine/lang/Exception.h"

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The build validated the setting; a bad one still never yields a short key.
std::vector<uint8_t> keyFromHex(const char* hex) {
    std::vector<uint8_t> key(32);
    // Checked before the loop, which reads hex[0] to hex[63].
    if (std::strlen(hex) != 64) throw lang::Exception(lang::Format("A key setting of the build is malformed"));
    for (size_t i = 0; i < key.size(); ++i) {
        const int hi = hexDigit(hex[2 * i]);
        const int lo = hexDigit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) throw lang::Exception(lang::Format("A key setting of the build is malformed"));
        // The high digit comes first: "1f" gives 1 * 16 + 15 = 31.
        key[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return key;
}

}  // namespace

const std::vector<uint8_t>& getDataFileKey() {
    static const std::vector<uint8_t> key = keyFromHex(settings::kDataFileKeyHex);
    return key;
}

const std::vector<uint8_t>& getSaveDataKey() {
    static const std::vector<uint8_t> key = keyFromHex(settings::kSaveDataKeyHex);
    return key;
}

const char* getAnalyticsKey() {
    static const std::string key(settings::kAnalyticsKey);
    return key.c_str();
}

void getCloudClientSecret(std::string& out) {
    out.assign(settings::kCloudClientSecret);
}
