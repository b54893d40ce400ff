#pragma once

#include <string>

#include "cloud/storage/Storage.h"
#include "cloud/core/Identity.h"
#include "engine/lang/Ptr.h"

namespace qcs {

// The work of qcs::Storage. set and get are the bodies of its workers; each
// blocks on its requests and posts its outcome to the main thread. Workers
// share this object with the storage (std::shared_ptr), and it holds a
// counted reference to the identity, so nothing a worker touches can go
// away under it.
class StorageImpl {
public:
    // identity must not be null.
    StorageImpl(Identity* identity, int keyScope);

    void set(const std::string& key, const std::string& value, const Storage::SetSuccess& onSuccess,
             const Storage::SetError& onError, int mode);
    // Also the conflict step of set, on the same worker.
    void get(const std::string& key, const Storage::GetSuccess& onSuccess, const Storage::GetError& onError);
    // One upload; throws qcs::CloudServiceException on failure (the status as
    // code, -1 without an answer, -2 for an answer that cannot be read).
    void sendKeyValue(const std::string& key, const std::string& value, bool force,
                      const Storage::SetSuccess& onSuccess, int mode);

    // The key as sent: unchanged for scope 0; otherwise the scope's prefix
    // and the key with every byte outside A-Z a-z 0-9 written as "_" and its
    // value as a signed byte widened to 32 bits, in upper-case hex without
    // leading zeros ("/" is "_2F", the byte C3 is "_FFFFFFC3"). Keys already
    // stored in the service depend on this exact form.
    std::string makeStorageKey(const std::string& key) const;

    // "SDKv1": the value as it is; any other encoding: URL-safe base64,
    // without padding, of the value's LZMA record.
    static std::string encodeValue(const std::string& value, const std::string& encoding);
    // The inverse; "" (no encoding given) means the LZMA form. Throws
    // lang::Exception for text that is not base64 and
    // qcs::CloudServiceException (-2) for a record that cannot be read.
    static std::string decodeValue(const std::string& value, const std::string& encoding);

    // The failure code of a cloud failure's code: 400 malformed, 404 no such
    // key, 409 conflict, -1 network failure, anything else not available.
    static Storage::ErrorCode errorCodeOf(int cloudCode);

    // The hash cache: one encrypted local-storage file per account holding
    // {"hashes": {storage key: hash}}, under one process-wide lock. The file
    // is "halvern_storage_hashes_" and the identity's account id, written
    // with A-Z a-z 0-9 "-" as they are and every other byte as "_" and two
    // hex digits, so an id from a server never names a path elsewhere.
    static std::string getHashFileName(Identity* identity);
    // The remembered hash of the key; "" when none or the file cannot be read.
    static std::string loadHash(const std::string& hashFile, const std::string& storageKey);
    // Remembers the hash, keeping every other member of the file. A file
    // whose content is not a JSON object is set aside as NAME.corrupt and
    // begun anew, so one damaged file does not keep every later write from
    // remembering its hash. Never throws; a file that cannot be written
    // keeps what it had.
    static void saveHash(const std::string& hashFile, const std::string& storageKey, const std::string& hash);

private:
    std::string m_keyPrefix;
    lang::Ptr<Identity> m_identity;
    bool m_escapeKeys;
};

}  // namespace qcs
