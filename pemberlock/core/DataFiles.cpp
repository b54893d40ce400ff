/*
 * Turns stored data into plain bytes. The file and stream readers differ in their source and flags
 * and meet in decode, while decryptData works on bytes already in memory and unpacks nothing.
 * Failures leave as exceptions, so a returned vector is a finished result.
 */
#include "pemberlock/core/DataFiles.h"

#include "engine/io/AppDataInputStream.h"
#include "engine/io/BundleInputStream.h"
#include "engine/lang/Exception.h"
#include "engine/lang/Optional.h"
#include "engine/util/AES.h"
#include "engine/util/DecryptFile.h"
#include "pemberlock/core/Secrets.h"

namespace {

std::vector<uint8_t> decode(io::InputStream& stream, bool decrypt, bool unarchive) {
    // The key stays unset when decryption is not wanted; unzipData passes the same unset key.
    lang::optional<std::vector<uint8_t>> key;
    if (decrypt) key = getDataFileKey();
    return util::decryptFile(stream, key, unarchive);
}

}  // namespace

std::vector<uint8_t> readDataFile(const std::string& path) {
    return readBundleFile(path, true, true);
}

std::vector<uint8_t> readBundleFile(const std::string& path, bool decrypt, bool unarchive) {
    io::BundleInputStream stream(path);
    return decode(stream, decrypt, unarchive);
}

std::vector<uint8_t> readAppDataFile(const std::string& path, bool decrypt, bool unarchive) {
    io::AppDataInputStream stream(path);
    return decode(stream, decrypt, unarchive);
}

std::vector<uint8_t> readEncryptedFile(io::InputStream& stream) {
    return decode(stream, true, true);
}

std::vector<uint8_t> decryptData(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out;
    util::AES aes(getDataFileKey(), util::AES::KEY_LENGTH_AUTO, util::AES::PAD_MODE_PKCS7);
    // Empty input is refused before the cipher runs: PKCS#7 padding makes even an empty text one
    // whole block.
    if (data.empty() || !aes.decrypt(data, out)) throw lang::Exception(lang::Format("Failed to decrypt input data"));
    return out;
}

std::vector<uint8_t> unzipData(io::InputStream& stream) {
    return util::decryptFile(stream, lang::optional<std::vector<uint8_t>>(), true);
}
