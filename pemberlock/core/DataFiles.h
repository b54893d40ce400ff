#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/io/InputStream.h"

// Readers of the game's encrypted data files: the ciphertext only (AES-256-CBC
// under the data-file key, zero vector, PKCS#7), over a 7z archive whose
// entry 0 is the payload. Paths are relative to the named root; a leading
// "/" is ignored and a path leaving its root is refused.
//
// Every reader reports failure: "Failed to decrypt input data" for a
// ciphertext that is empty, not whole blocks or badly padded, and the
// archive reader's messages for a plaintext that is not a 7z archive.

// A bundle data file: decrypted, entry 0 unpacked.
std::vector<uint8_t> readDataFile(const std::string& path);
// A bundle file, decrypted and unpacked as the flags say.
std::vector<uint8_t> readBundleFile(const std::string& path, bool decrypt, bool unarchive);
// An app-data file, decrypted and unpacked as the flags say.
std::vector<uint8_t> readAppDataFile(const std::string& path, bool decrypt, bool unarchive);
// An open stream read whole as a data file.
std::vector<uint8_t> readEncryptedFile(io::InputStream& stream);
// AES-256-CBC decryption with the data-file key.
std::vector<uint8_t> decryptData(const std::vector<uint8_t>& data);
// Entry 0 of the 7z archive the stream holds.
std::vector<uint8_t> unzipData(io::InputStream& stream);
