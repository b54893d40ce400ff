/*
 * Hashes the bytes with OpenSSL's one-shot digest call and spells each byte as two digits, high
 * half first, so that 0x3F becomes "3F"; a failed digest throws.
 */
#include "testing/cloud/Sha1Hex.h"

#include <openssl/evp.h>
#include <stdexcept>

namespace localcloud {

std::string sha1Hex(std::string_view bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), md, &length, EVP_sha1(), nullptr) != 1)
        throw std::runtime_error("sha1Hex: SHA-1 failed");
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(digits[md[i] >> 4]);
        out.push_back(digits[md[i] & 15]);
    }
    return out;
}

}  // namespace localcloud
