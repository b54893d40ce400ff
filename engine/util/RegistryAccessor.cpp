#include "engine/util/RegistryAccessor.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "engine/Settings.h"
#include "engine/io/AppDataInputStream.h"
#include "engine/io/AppDataOutputStream.h"
#include "engine/io/AppFolders.h"
#include "engine/io/FileStamp.h"
#include "engine/io/Streams.h"
#include "engine/lang/Log.h"
#include "engine/lang/Mutex.h"
#include "engine/lang/Ptr.h"
#include "engine/io/IOException.h"
#include "engine/util/AES.h"
#include "engine/util/JSONWriter.h"
#include "engine/util/SHA1.h"

namespace util {

const char* const RegistryAccessor::FILE_NAME = "tessel.registry";

namespace {

struct Registry {
    lang::Mutex lock;
    int32_t count = 0;
    JSON document;
    // The document stays in memory between accessors while the file is as
    // it was last read or written here; any other change to it reloads.
    bool loaded = false;
    std::string path;
    io::FileStamp stamp;
    // SHA-1 of the compact text the file holds; empty when no file holds the
    // document (none yet, set aside, or a save failed since).
    std::string saved;
    // A change that did not reach the file: the next release tries again.
    bool unsaved = false;
    // False while the file on disk could not be read: writing then would
    // replace settings that may still be intact.
    bool writable = true;
    // Why it could not be read.
    std::string unreadable;
    // The compact text and its encryption while a save is made, kept between
    // saves so that each one reuses their memory rather than growing fresh
    // buffers as large as the file; the text is wiped after every use.
    std::string text;
    std::vector<uint8_t> cipher;
};

const char* const kFlushSkipped = "Registry flush skipped: the file could not be read and is kept as it is";

// Never destroyed: a cloud worker may still save a token while the
// process exits.
Registry& registry() {
    static Registry* const instance = new Registry;
    return *instance;
}

// Clears a buffer that held the key or decrypted text.
template <typename C>
void wipe(C& buffer) {
    if (!buffer.empty()) explicit_bzero(&buffer[0], buffer.size());
}

// The document's compact text in the registry's text buffer; the caller
// wipes it.
std::string& compactText(Registry& r) {
    try {
        JSONWriter::compact(r.document, r.text);
    } catch (...) {
        wipe(r.text);
        r.text.clear();
        throw;
    }
    return r.text;
}

// Wipes the text buffer and empties it; its memory stays for the next save.
void wipeText(Registry& r) {
    wipe(r.text);
    r.text.clear();
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

// Built for each use from the build's setting and wiped by the caller.
std::vector<uint8_t> registryKey() {
    std::vector<uint8_t> key(32);
    const char* hex = settings::kRegistryKeyHex;
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<uint8_t>(hexDigit(hex[2 * i]) * 16 + hexDigit(hex[2 * i + 1]));
    return key;
}

void logError(const char* function, int line, const char* format, const char* text = nullptr) {
    if (text)
        lang::log::write("", __FILE__, function, line, lang::log::LEVEL_ERROR, format, text);
    else
        lang::log::write("", __FILE__, function, line, lang::log::LEVEL_ERROR, "%s", format);
}

// Moves a corrupt file out of the way so that its bytes survive the next
// write. Returns false when it could not be moved.
bool setAside(const std::string& path) {
    std::string target = path + ".corrupt";
    struct stat st;
    for (int n = 2; ::stat(target.c_str(), &st) == 0 && n < 1000; ++n)
        target = path + ".corrupt." + std::to_string(n);
    if (std::rename(path.c_str(), target.c_str()) == 0) return true;
    logError("RegistryAccessor", __LINE__, "Registry could not set aside the corrupted file: %s",
             std::strerror(errno));
    return false;
}

void read(Registry& r, const std::string& path);

// Loads unless the document in memory is what the file still holds.
void load(Registry& r) {
    const std::string path = io::rootPath(io::getAppDataRoot(), RegistryAccessor::FILE_NAME);
    io::FileStamp stamp = io::FileStamp::of(path);
    if (r.loaded && r.writable && path == r.path && stamp == r.stamp) return;
    read(r, path);
    r.loaded = true;
    r.path = path;
    r.unsaved = false;
    // The stamp from before the read: a save that came during it reloads.
    // A file set aside is gone.
    r.stamp = stamp.exists && !io::FileStamp::of(path).exists ? io::FileStamp() : stamp;
    r.saved.clear();
    if (r.writable && r.stamp.exists) {
        r.saved = sha1Hex(compactText(r));
        wipeText(r);
    }
}

void read(Registry& r, const std::string& path) {
    r.document = JSON(JSON::ObjectType());
    r.writable = true;
    r.unreadable.clear();
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        // A missing file is a fresh registry; anything else is an input error.
        if (errno != ENOENT) {
            r.writable = false;
            r.unreadable = path + ": " + std::strerror(errno);
        }
        return;
    }
    std::vector<unsigned char> bytes;
    try {
        io::AppDataInputStream in(RegistryAccessor::FILE_NAME);
        bytes = io::readAll(in);
    } catch (const std::exception& e) {
        r.writable = false;
        r.unreadable = e.what();
        return;
    }
    try {
        std::vector<uint8_t> key = registryKey();
        AES aes(key, AES::KEY_LENGTH_AUTO, AES::PAD_MODE_RANDOM);
        wipe(key);
        std::vector<uint8_t> plain;
        bool decrypted = !bytes.empty() && aes.decrypt(bytes, plain);
        if (!decrypted) {
            wipe(plain);
            r.writable = setAside(path);
            logError("RegistryAccessor", __LINE__,
                     "Registry load failed because the file seems to be corrupted");
            return;
        }
        std::string text(plain.begin(), plain.end());
        wipe(plain);
        JSON value;
        try {
            value.parse(text);
        } catch (const JSON::ParseError& e) {
            wipe(text);
            r.writable = setAside(path);
            // The reason and line only: the excerpt is decrypted text.
            std::string why = e.reason.empty() ? std::string("an object holds a value without key")
                                               : e.reason + " (line " + std::to_string(e.line) + ")";
            logError("RegistryAccessor", __LINE__,
                     "Registry load failed because the file seems to be corrupted: %s", why.c_str());
            return;
        }
        wipe(text);
        r.document = std::move(value);
    } catch (const std::exception& e) {
        r.document = JSON(JSON::ObjectType());
        r.writable = false;
        r.unreadable = e.what();
    }
}

// Encrypts the text buffer and saves it atomically; throws when it did not
// reach the file. The text is wiped either way.
void save(Registry& r, const std::string& digest) {
    struct Wipe {
        Registry& r;
        ~Wipe() { wipeText(r); }
    } wiped{r};
    const std::string& text = r.text;
    if (!r.writable) throw io::IOException(lang::Format("{0} ({1})", kFlushSkipped, r.unreadable));
    std::vector<uint8_t> key = registryKey();
    lang::Ptr<AES::Impl> aes(new AES::Impl(key, AES::KEY_LENGTH_AUTO, AES::PAD_MODE_RANDOM));
    wipe(key);
    // Straight from the text: no second copy of the plain bytes to wipe.
    const auto* plain = reinterpret_cast<const uint8_t*>(text.data());
    std::vector<uint8_t>& cipher = r.cipher;
    cipher.clear();
    aes->encrypt(plain, plain + text.size(), cipher);
    r.unsaved = true;
    r.saved.clear();
    io::AppDataOutputStream out(RegistryAccessor::FILE_NAME);
    if (!cipher.empty()) out.write(cipher.data(), static_cast<int>(cipher.size()));
    out.close();
    r.unsaved = false;
    r.saved = digest;
    r.path = io::rootPath(io::getAppDataRoot(), RegistryAccessor::FILE_NAME);
    r.stamp = io::FileStamp::of(r.path);
}

// The release's save: a failure is logged. Skipped when commit() already
// handled the document as it now is, or the file holds it already.
void flush(Registry& r, const std::string& committed) {
    try {
        try {
            compactText(r);
        } catch (const std::exception&) {
            // A document that cannot be written out never will be: the next
            // accessor starts from the file again.
            r.loaded = false;
            throw;
        }
        const std::string digest = sha1Hex(r.text);
        bool handled = (!committed.empty() && digest == committed) || (r.writable && digest == r.saved);
        if (handled || !r.writable) {
            wipeText(r);
            if (!handled) logError("~RegistryAccessor", __LINE__, kFlushSkipped);
            return;
        }
        save(r, digest);
    } catch (const std::exception& e) {
        logError("~RegistryAccessor", __LINE__, "Registry flush failed: %s", e.what());
    }
}

}  // namespace

RegistryAccessor::RegistryAccessor(Mode mode) : m_lock(&registry().lock), m_readOnly(mode == READ_ONLY) {
    m_lock->lock();
    Registry& r = registry();
    if (r.count++ > 0) return;
    load(r);
}

RegistryAccessor::~RegistryAccessor() {
    Registry& r = registry();
    // A reader changed nothing; it only retries a change a failed save left.
    if (!m_readOnly || (r.unsaved && r.writable)) flush(r, m_committed);
    --r.count;
    m_lock->unlock();
}

void RegistryAccessor::commit() {
    Registry& r = registry();
    m_committed = sha1Hex(compactText(r));
    save(r, m_committed);
}

JSON& RegistryAccessor::getRoot() {
    return registry().document;
}

}  // namespace util
