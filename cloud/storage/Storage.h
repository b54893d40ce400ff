#pragma once

#include <functional>
#include <memory>
#include <string>

namespace qcs {

class Identity;
class StorageImpl;

// String values under string keys in the cloud storage service, for the
// signed-in account. Each call returns at once: the work runs on a detached
// worker of its own, and the outcome reaches the caller on the main thread
// (through the deferred call queue), at most once per call, with the key as
// given. Concurrent writers are told apart by the version hash the client
// remembers per key (the hash cache): a write against an outdated hash is a
// conflict, reported with both the value written and the server's value.
//
// Workers share the implementation with this object, so the storage may be
// destroyed while operations still run; they complete and report.
class Storage {
public:
    enum KeyScope {
        KEY_SCOPE_RAW = 0,      // the key is sent as written
        KEY_SCOPE_CLIENT = 1,   // "[my]/[client]/" and the escaped key
        KEY_SCOPE_DISTRIBUTION_CHANNEL = 2,  // "[my]/[client]/[distChannel]/" and the escaped key
    };

    enum ErrorCode {
        ERROR_NO_ERROR = 0,
        // Empty key (or value on set); status 400. Also, on set, a value over
        // LZMA_MAX_TEXT_BYTES in a compressed mode (refused before any
        // request, with a "too large" warning): the key and value tell the two apart.
        ERROR_MALFORMED_REQUEST = 1,
        ERROR_NO_SUCH_KEY = 2,            // status 404
        ERROR_CONFLICT = 3,               // status 409
        ERROR_SERVICE_NOT_AVAILABLE = 4,  // any other failure, an answer that cannot be read
        ERROR_NETWORK_FAILURE = 5,        // no HTTP answer
    };

    enum StorageUploadMode {
        UPLOAD_PLAIN = 1,       // "SDKv1": the value as it is
        UPLOAD_COMPRESSED = 2,  // "SDKv2": base64 of the value's LZMA record (any value but 1)
    };

    using SetSuccess = std::function<void(const std::string& key)>;
    using SetError = std::function<void(const std::string& key, ErrorCode code, const std::string& localValue,
                                        const std::string& serverValue)>;
    using GetSuccess = std::function<void(const std::string& key, const std::string& value)>;
    using GetError = std::function<void(const std::string& key, ErrorCode code)>;

    // identity is the account's; the storage holds a reference to it. Throws
    // qcs::CloudServiceException "Storage::Storage: Invalid 'identity'
    // argument." when it is null. keyScope: a KeyScope; any other value sends
    // the escaped key without a prefix.
    Storage(Identity* identity, int keyScope);
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    // Empty callbacks are not called.
    void set(const std::string& key, const std::string& value, const SetSuccess& onSuccess, const SetError& onError,
             StorageUploadMode mode);
    void get(const std::string& key, const GetSuccess& onSuccess, const GetError& onError);

private:
    std::shared_ptr<StorageImpl> m_impl;
};

}  // namespace qcs
