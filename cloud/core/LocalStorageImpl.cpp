#include "cloud/core/LocalStorageImpl.h"

#include <cstring>
#include <exception>

#include "cloud/core/CloudServiceException.h"
#include "engine/Settings.h"
#include "engine/io/AppDataInputStream.h"
#include "engine/io/AppDataOutputStream.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Streams.h"
#include "engine/util/AES.h"

namespace qcs {

namespace {

util::AES cipher(const std::vector<unsigned char>& key) {
    return util::AES(key, util::AES::KEY_LENGTH_256, util::AES::PAD_MODE_RANDOM);
}

}  // namespace

void LocalStorageImpl::makeKey() {
    const char* bytes = settings::kLocalStorageKey;
    key.assign(32, 0);
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<unsigned char>(bytes[i]);
}

LocalStorageImpl::LocalStorageImpl(const std::string& name, NoLoad) : fileName(name) {
    makeKey();
}

void LocalStorageImpl::replace(const std::string& name, const std::string& text,
                               std::vector<unsigned char>& buffer) {
    LocalStorageImpl file(name, NoLoad{});
    // Encrypted straight from the caller's text: no copy of a content that
    // may be large.
    file.write(text, buffer);
}

LocalStorageImpl::LocalStorageImpl(const std::string& name) : fileName(name) {
    makeKey();
    try {
        load();
    } catch (...) {
        explicit_bzero(key.data(), key.size());
        throw;
    }
}

LocalStorageImpl::~LocalStorageImpl() {
    try {
        save();
    } catch (const CloudServiceException&) {
        // The atomic save kept the old file; there is no one to tell.
    }
    explicit_bzero(key.data(), key.size());
}

void LocalStorageImpl::setContent(const std::string& text) {
    content = text;
    dirty = true;
}

void LocalStorageImpl::commit() {
    save();
    dirty = false;
}

void LocalStorageImpl::load() {
    if (!io::appDataExists(fileName)) return;
    try {
        lang::Ptr<io::InputStream> in(new io::AppDataInputStream(fileName));
        const std::vector<unsigned char> bytes = io::readAll(*in);
        std::vector<unsigned char> plain;
        // A file that does not decrypt leaves the content "" and stays as it
        // is until a content is set.
        if (cipher(key).decrypt(bytes, plain)) content.assign(plain.begin(), plain.end());
    } catch (const std::exception&) {
        throw CloudServiceException("LocalStorageImpl: file could not be loaded.");
    }
}

void LocalStorageImpl::save() {
    if (!dirty) return;
    std::vector<unsigned char> encrypted;
    write(content, encrypted);
}

void LocalStorageImpl::write(const std::string& text, std::vector<unsigned char>& encrypted) const {
    try {
        encrypted.clear();
        // An empty content is an empty file, as AES::encrypt leaves it.
        if (!text.empty()) {
            lang::Ptr<util::AES::Impl> aes(
                new util::AES::Impl(key, util::AES::KEY_LENGTH_256, util::AES::PAD_MODE_RANDOM));
            const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
            aes->encrypt(bytes, bytes + text.size(), encrypted);
        }
        lang::Ptr<io::OutputStream> out(new io::AppDataOutputStream(fileName));
        if (!encrypted.empty()) out->write(encrypted.data(), static_cast<int>(encrypted.size()));
        out->close();
    } catch (const std::exception&) {
        throw CloudServiceException("LocalStorageImpl: file could not be saved.");
    }
}

}  // namespace qcs
