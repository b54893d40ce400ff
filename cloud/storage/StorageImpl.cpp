#include "cloud/storage/StorageImpl.h"

#include <cstdio>
#include <exception>
#include <list>
#include <mutex>
#include <utility>
#include <vector>

#include "cloud/core/AuthenticatedHttpClient.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/core/FormDataBody.h"
#include "cloud/core/Identity.h"
#include "cloud/core/LocalStorage.h"
#include "cloud/core/Lzma.h"
#include "cloud/storage/PostToMainThread.h"
#include "cloud/storage/StorageJsonParser.h"
#include "cloud/storage/StorageRequest.h"
#include "engine/io/AppFolders.h"
#include "engine/io/FileStamp.h"
#include "engine/io/FileSystem.h"
#include "engine/lang/Log.h"
#include "engine/util/BaseN.h"
#include "engine/util/JSON.h"
#include "engine/util/JSONWriter.h"

namespace qcs {

namespace {

const char* const PLAIN_ENCODING = "SDKv1";
const char* const COMPRESSED_ENCODING = "SDKv2";
const char* const HASH_FILE_PREFIX = "halvern_storage_hashes_";

bool isAlphanumeric(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The lock of every hash-cache file, whatever the account. Never destroyed:
// detached workers may still use it while the process exits.
std::mutex& hashCacheLock() {
    static std::mutex* const lock = new std::mutex;
    return *lock;
}

// A hash-cache file as last read or written here, kept while the file's
// stamp stays the same, so an operation parses the file only when someone
// else changed it. Guarded by the hash-cache lock.
struct HashFile {
    std::string name;
    std::string path;
    io::FileStamp stamp;
    util::JSON document;
    // False when the content is not JSON, or neither null nor an object.
    bool readable = false;
    // False once a write failed: the document may then hold what the file
    // does not, so the next operation reads the file again.
    bool current = true;
    // The compact text and the encryption of the last write, kept so that
    // the next one reuses their memory.
    std::string text;
    std::vector<unsigned char> encrypted;
};

constexpr size_t kCachedHashFiles = 4;

std::list<HashFile>& hashFiles() {
    static std::list<HashFile>* const files = new std::list<HashFile>;
    return *files;
}

// The file's document as the file now holds it, read again when changed.
// Throws what qcs::LocalStorage throws.
HashFile& hashFileNow(const std::string& hashFile) {
    const std::string path = io::rootPath(io::getAppDataRoot(), hashFile);
    const io::FileStamp stamp = io::FileStamp::of(path);
    std::list<HashFile>& files = hashFiles();
    for (auto it = files.begin(); it != files.end(); ++it) {
        if (it->path != path) continue;
        files.splice(files.begin(), files, it);
        if (it->stamp == stamp && it->current) return *it;
        files.erase(it);
        break;
    }
    HashFile file;
    file.name = hashFile;
    file.path = path;
    file.stamp = stamp;
    {
        LocalStorage storage(hashFile);
        try {
            file.document.parse(storage.getContent());
            file.readable = file.document.isNull() || file.document.isObject();
        } catch (const util::JSON::ParseError&) {
            file.readable = false;
        }
    }
    files.push_front(std::move(file));
    if (files.size() > kCachedHashFiles) files.pop_back();
    return files.front();
}

// Writes the document in memory as the file's whole content. Throws
// qcs::CloudServiceException; the document is then no longer taken as the
// file's, and the next operation reads the file again.
void writeHashFile(HashFile& file) {
    file.current = false;
    util::JSONWriter::compact(file.document, file.text);
    LocalStorage::replace(file.name, file.text, file.encrypted);
    file.readable = true;
    file.stamp = io::FileStamp::of(file.path);
    file.current = true;
}

void postSetError(const Storage::SetError& onError, const std::string& key, Storage::ErrorCode code,
                  const std::string& localValue, const std::string& serverValue) {
    if (!onError) return;
    postToMainThread([=] { onError(key, code, localValue, serverValue); });
}

void postGetError(const Storage::GetError& onError, const std::string& key, Storage::ErrorCode code) {
    if (!onError) return;
    postToMainThread([=] { onError(key, code); });
}

}  // namespace

StorageImpl::StorageImpl(Identity* identity, int keyScope) : m_identity(identity), m_escapeKeys(keyScope != 0) {
    switch (keyScope) {
        case Storage::KEY_SCOPE_RAW:
        case Storage::KEY_SCOPE_CLIENT:
            m_keyPrefix = "[my]/[client]/";
            break;
        case Storage::KEY_SCOPE_DISTRIBUTION_CHANNEL:
            m_keyPrefix = "[my]/[client]/[distChannel]/";
            break;
        default:
            break;
    }
}

std::string StorageImpl::makeStorageKey(const std::string& key) const {
    if (!m_escapeKeys) return key;
    std::string out = m_keyPrefix;
    for (char c : key) {
        if (isAlphanumeric(static_cast<unsigned char>(c))) {
            out.push_back(c);
        } else {
            char digits[12];
            const auto widened = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
            std::snprintf(digits, sizeof digits, "_%X", static_cast<unsigned>(widened));
            out += digits;
        }
    }
    return out;
}

std::string StorageImpl::encodeValue(const std::string& value, const std::string& encoding) {
    if (encoding == PLAIN_ENCODING) return value;
    std::string text = util::Base64::encode(lzmaCompress(value));
    // The service keeps the unpadded form.
    while (!text.empty() && text.back() == '=') text.pop_back();
    return text;
}

std::string StorageImpl::decodeValue(const std::string& value, const std::string& encoding) {
    if (encoding == PLAIN_ENCODING) return value;
    return lzmaDecompress(util::Base64::decode(value));
}

Storage::ErrorCode StorageImpl::errorCodeOf(int cloudCode) {
    switch (cloudCode) {
        case 400:
            return Storage::ERROR_MALFORMED_REQUEST;
        case 404:
            return Storage::ERROR_NO_SUCH_KEY;
        case 409:
            return Storage::ERROR_CONFLICT;
        case -1:
            return Storage::ERROR_NETWORK_FAILURE;
        default:
            return Storage::ERROR_SERVICE_NOT_AVAILABLE;
    }
}

void StorageImpl::sendKeyValue(const std::string& key, const std::string& value, bool force,
                               const Storage::SetSuccess& onSuccess, int mode) {
    const std::string hashFile = getHashFileName(m_identity.get());
    StorageRequest request("state");
    const std::string encoding = mode == Storage::UPLOAD_PLAIN ? PLAIN_ENCODING : COMPRESSED_ENCODING;
    const std::string storageKey = makeStorageKey(key);
    const std::string hash = loadHash(hashFile, storageKey);
    request.setBody(FormDataBody({{"key", storageKey},
                                  {"value", encodeValue(value, encoding)},
                                  {"encoding", encoding},
                                  {"hash", hash},
                                  {"force", force ? "true" : "false"}}));
    const net::HttpResponse answer = AuthenticatedHttpClient().post(m_identity.get(), request, 0, 0);
    if (answer.status != 200) throw CloudServiceException(answer.body, answer.status);
    saveHash(hashFile, storageKey, StorageJsonParser::parseSetResponse(answer.body));
    if (onSuccess) postToMainThread([onSuccess, key] { onSuccess(key); });
}

void StorageImpl::set(const std::string& key, const std::string& value, const Storage::SetSuccess& onSuccess,
                      const Storage::SetError& onError, int mode) {
    if (key.empty() || value.empty()) {
        postSetError(onError, key, Storage::ERROR_MALFORMED_REQUEST, value, std::string());
        return;
    }
    if (mode != Storage::UPLOAD_PLAIN && value.size() > LZMA_MAX_TEXT_BYTES) {
        lang::log::write("Storage", __FILE__, "set", __LINE__, lang::log::LEVEL_WARNING,
                         "Storage set refused: the value is too large (%zu bytes; the compressed mode takes %zu)",
                         value.size(), LZMA_MAX_TEXT_BYTES);
        postSetError(onError, key, Storage::ERROR_MALFORMED_REQUEST, value, std::string());
        return;
    }
    int code;
    try {
        sendKeyValue(key, value, false, onSuccess, mode);
        return;
    } catch (const CloudServiceException& e) {
        code = e.getErrorCode();
    } catch (const std::exception& e) {
        lang::log::write("Storage", __FILE__, "set", __LINE__, lang::log::LEVEL_WARNING, "Storage set failed: %s",
                         e.what());
        code = 0;
    }
    if (!onError) return;
    if (code != 409) {
        postSetError(onError, key, errorCodeOf(code), value, std::string());
        return;
    }
    // Conflict: fetch the server's value (and its hash, so that the next set
    // replaces that version) on this worker, and hand both values over. A
    // fetch that fails leaves the server's value out, and it is still a
    // conflict: nothing invites a retry that would replace it.
    get(
        key,
        [onError, value](const std::string& k, const std::string& serverValue) {
            onError(k, Storage::ERROR_CONFLICT, value, serverValue);
        },
        [onError, value](const std::string& k, Storage::ErrorCode) {
            onError(k, Storage::ERROR_CONFLICT, value, std::string());
        });
}

void StorageImpl::get(const std::string& key, const Storage::GetSuccess& onSuccess,
                      const Storage::GetError& onError) {
    if (key.empty()) {
        postGetError(onError, key, Storage::ERROR_MALFORMED_REQUEST);
        return;
    }
    try {
        StorageRequest request("state");
        const std::string storageKey = makeStorageKey(key);
        request.addParameter({"key", storageKey});
        const net::HttpResponse answer = AuthenticatedHttpClient().get(m_identity.get(), request, 0);
        if (answer.status != 200) {
            postGetError(onError, key, Storage::ERROR_SERVICE_NOT_AVAILABLE);
            return;
        }
        const std::pair<std::string, std::string> stored = StorageJsonParser::parseGetResponse(answer.body);
        // The hash says which version the next set replaces: only a value
        // this client could read may be replaced, so a value in a newer
        // encoding or a damaged one makes the next set a conflict.
        const std::string value = decodeValue(stored.second, StorageJsonParser::parseEncoding(answer.body));
        saveHash(getHashFileName(m_identity.get()), storageKey, stored.first);
        if (!onSuccess) return;
        postToMainThread([onSuccess, key, value] { onSuccess(key, value); });
    } catch (const CloudServiceException& e) {
        postGetError(onError, key, errorCodeOf(e.getErrorCode()));
    } catch (const std::exception& e) {
        // A stored value that is not base64 text, and whatever else the
        // decoding lets out: the service's data cannot be read.
        lang::log::write("Storage", __FILE__, "get", __LINE__, lang::log::LEVEL_WARNING, "Storage get failed: %s",
                         e.what());
        postGetError(onError, key, Storage::ERROR_SERVICE_NOT_AVAILABLE);
    }
}

std::string StorageImpl::getHashFileName(Identity* identity) {
    std::string name = HASH_FILE_PREFIX;
    for (char c : identity->getAccountId()) {
        const auto byte = static_cast<unsigned char>(c);
        if (isAlphanumeric(byte) || byte == '-') {
            name.push_back(c);
        } else {
            char digits[4];
            std::snprintf(digits, sizeof digits, "_%02X", byte);
            name += digits;
        }
    }
    return name;
}

std::string StorageImpl::loadHash(const std::string& hashFile, const std::string& storageKey) {
    std::lock_guard<std::mutex> lock(hashCacheLock());
    try {
        const HashFile& file = hashFileNow(hashFile);
        if (!file.readable) return std::string();
        const util::JSON::ObjectType& hashes = file.document.getObject("hashes");
        auto it = hashes.find(storageKey);
        return it == hashes.end() ? std::string() : it->second.getString();
    } catch (const std::exception&) {
        return std::string();
    }
}

void StorageImpl::saveHash(const std::string& hashFile, const std::string& storageKey, const std::string& hash) {
    std::lock_guard<std::mutex> lock(hashCacheLock());
    try {
        HashFile& file = hashFileNow(hashFile);
        if (file.readable) {
            util::JSON& document = file.document;
            if (document.hasObject("hashes")) {
                util::JSON::ObjectType& hashes = document.getObject("hashes");
                auto it = hashes.find(storageKey);
                // The file holds it already: nothing to write.
                if (it != hashes.end() && it->second.isString() && it->second.getString() == hash) return;
                // Changed in place: a failed write marks the document stale,
                // so the file's own content is read again next time.
                hashes[storageKey] = hash;
            } else {
                util::JSON hashes;
                hashes[storageKey] = hash;
                document["hashes"] = hashes;
            }
            writeHashFile(file);
            return;
        }
        const std::string path = io::rootPath(io::getAppDataRoot(), hashFile);
        io::renameFile(path, path + ".corrupt");
        lang::log::write("Storage", __FILE__, "saveHash", __LINE__, lang::log::LEVEL_WARNING,
                         "The storage hash cache %s could not be read; set aside as %s.corrupt", hashFile.c_str(),
                         hashFile.c_str());
        file.document = util::JSON();
        file.document["hashes"][storageKey] = hash;
        writeHashFile(file);
    } catch (const std::exception& e) {
        lang::log::write("Storage", __FILE__, "saveHash", __LINE__, lang::log::LEVEL_WARNING,
                         "The storage hash cache %s was not written: %s", hashFile.c_str(), e.what());
    }
}

}  // namespace qcs
