#pragma once

#include <cstdint>
#include <vector>

#include "engine/io/InputStream.h"
#include "engine/lang/Optional.h"

namespace util {

// Reads what remains of source and returns its plain bytes: decrypted with
// AES-CBC (zero vector, PKCS#7, the key's size choosing AES-128/192/256) when
// a key is given, then, when unpack is set, entry 0 of the 7z archive that
// the plaintext holds. Throws lang::Exception "Failed to decrypt input data"
// when the ciphertext is empty, not whole blocks or badly padded, and the
// archive reader's exceptions when the archive does not open or unpack.
std::vector<uint8_t> decryptFile(io::InputStream& source, const lang::optional<std::vector<uint8_t>>& key,
                                 bool unpack);

}  // namespace util
