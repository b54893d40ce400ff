/*
 * One-call helpers over the SHA-1 and HMAC classes; each call works on its own local values, so
 * calls share no state here.
 */
#include "cloud/core/Digests.h"

#include "cloud/core/HmacSha1.h"
#include "cloud/core/Sha1.h"

namespace qcs {

std::string iteratedSha1(const std::string& bytes, int rounds) {
    std::string value = bytes;
    for (int i = 0; i < rounds; ++i) value = Sha1::digest(value);
    return value;
}

std::string hmacSha1(const std::string& key, const std::string& message) {
    HmacSha1 mac(key);
    mac.update(message);
    return mac.final();
}

}  // namespace qcs
