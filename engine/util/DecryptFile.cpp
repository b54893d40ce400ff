#include "engine/util/DecryptFile.h"

#include "engine/io/MemoryAliasInputStream.h"
#include "engine/io/Streams.h"
#include "engine/io/ZipFileInputStream.h"
#include "engine/lang/Exception.h"
#include "engine/lang/Format.h"
#include "engine/lang/Ptr.h"
#include "engine/util/AES.h"

namespace util {

std::vector<uint8_t> decryptFile(io::InputStream& source, const lang::optional<std::vector<uint8_t>>& key,
                                 bool unpack) {
    std::vector<uint8_t> bytes = io::readAll(source);
    if (key) {
        AES aes(*key, AES::KEY_LENGTH_AUTO, AES::PAD_MODE_PKCS7);
        std::vector<uint8_t> plain;
        // A failed decryption is never passed on as content: an empty file,
        // a length that is not whole blocks and a bad padding (a wrong key,
        // most of the time) all end here.
        if (bytes.empty() || !aes.decrypt(bytes, plain))
            throw lang::Exception(lang::Format("Failed to decrypt input data"));
        bytes.swap(plain);
    }
    if (unpack) {
        io::MemoryAliasInputStream archive(bytes.data(), static_cast<int>(bytes.size()), "");
        io::ZipFileInputStream zip(archive, io::ZipFileInputStream::KIND_7ZIP);
        lang::Ptr<io::ZipEntryInputStream> entry(zip.getEntry(0));
        std::vector<uint8_t> content = io::readAll(*entry);
        bytes.swap(content);
    }
    return bytes;
}

}  // namespace util
