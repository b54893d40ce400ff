#pragma once

#include <memory>
#include <string>
#include <vector>

namespace qcs {

class LocalStorageImpl;

// One string kept in one AES-256 encrypted file of the app-data folder:
// loaded when the object is made, written back (atomically, mode 0600) when
// it is destroyed, if it was set. No lock: one thread at a time; of two
// objects on one file the one destroyed last wins.
class LocalStorage {
public:
    // Throws qcs::CloudServiceException "LocalStorageImpl: file could not be
    // loaded." when the file exists but cannot be read. A missing file, or
    // one that does not decrypt, gives the content "".
    explicit LocalStorage(const std::string& fileName);
    ~LocalStorage();
    LocalStorage(const LocalStorage&) = delete;
    LocalStorage& operator=(const LocalStorage&) = delete;

    const std::string& getContent();
    // Nothing is written until the object is destroyed (or committed).
    void setContent(const std::string& content);
    // Writes a set content now, so that a failure reaches the caller: throws
    // qcs::CloudServiceException "LocalStorageImpl: file could not be
    // saved." (the old file stays whole). Nothing more is written after a
    // commit unless the content is set again.
    void commit();

    // Writes content as the whole file now, without reading the old one
    // (for a caller that holds what it held), encrypting into buffer (its
    // content is replaced; a caller writing a large file again and again
    // keeps it); throws as commit() does.
    static void replace(const std::string& fileName, const std::string& content, std::vector<unsigned char>& buffer);

private:
    std::unique_ptr<LocalStorageImpl> m_impl;
};

}  // namespace qcs
