// Ciphertext and encoded text from outside: decryption, the encrypted-file
// routine and both text codecs either succeed or report failure; never crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/io/MemoryAliasInputStream.h"
#include "engine/lang/Exception.h"
#include "engine/util/AES.h"
#include "engine/util/BaseN.h"
#include "engine/util/DecryptFile.h"

// Runs the same bytes through AES under three padding modes, the encrypted-file routine, and
// Base64 and Hex decoding, with a separate try block for each of the last three so that a refusal
// by one doesn't keep the next from running.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> key(32, 0x5A);
    const std::vector<uint8_t> bytes(data, data + size);
    for (auto mode : {util::AES::PAD_MODE_PKCS7, util::AES::PAD_MODE_RANDOM, util::AES::PAD_MODE_NOPAD}) {
        std::vector<uint8_t> out;
        // No try block here: bad ciphertext has to be reported without an exception, since one
        // would escape and end the run.
        util::AES(key, util::AES::KEY_LENGTH_AUTO, mode).decrypt(bytes, out);
    }
    try {
        io::MemoryAliasInputStream stream(data, static_cast<int>(size), "fuzz");
        util::decryptFile(stream, key, true);
    } catch (const lang::Exception&) {
    }
    const std::string text(data, data + size);
    try {
        util::Base64::decode(text);
    } catch (const lang::Exception&) {
    }
    try {
        util::Hex::decode(text);
    } catch (const lang::Exception&) {
    }
    return 0;
}
