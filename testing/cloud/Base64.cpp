/*
 * Converts between bytes and Base64 text by adapting OpenSSL's block coder, which works on the
 * padded standard alphabet, to the URL-safe and unpadded forms.
 */
#include "testing/cloud/Base64.h"

#include <openssl/evp.h>

namespace localcloud {

// Over OpenSSL's coder rather than the engine's, so that what the client
// encodes is read back by an independent implementation.

std::string Base64::encode(std::string_view bytes, bool urlSafe) {
    // Four characters per started group of three bytes, plus one for the NUL that EVP_EncodeBlock
    // writes: 4 bytes need 8 + 1.
    std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    if (urlSafe) {
        while (!out.empty() && out.back() == '=') out.pop_back();
        for (char& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c;
    }
    return out;
}

std::optional<std::string> Base64::decode(std::string_view text) {
    std::string in(text);
    while (!in.empty() && in.back() == '=') in.pop_back();
    // One leftover character holds 6 bits, too few for a byte.
    if (in.size() % 4 == 1) return std::nullopt;
    for (char& c : in) {
        if (c == '-') c = '+';
        else if (c == '_') c = '/';
        else if (c == '=' || c == ' ' || c == '\n' || c == '\r' || c == '\t') return std::nullopt;
    }
    size_t pad = (4 - in.size() % 4) % 4;
    in.append(pad, '=');
    std::string out(in.size() / 4 * 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
    if (n < 0) return std::nullopt;
    // The decoder counts padding as zero bytes: "QQ" becomes "QQ==", n is 3, and taking off a pad
    // of 2 leaves the one byte "A".
    out.resize(static_cast<size_t>(n) - pad);
    return out;
}

}  // namespace localcloud
