#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/util/JSON.h"

namespace lang {
class Mutex;
}

namespace util {

// Scoped access to the process-wide settings registry: one JSON document kept
// in the encrypted file "tessel.registry" of the app-data folder. While an
// accessor lives its thread holds the registry lock (recursive, so accessors
// nest). The document stays in memory while the file is as this process last
// read or wrote it (same inode, size and times); the outermost accessor
// reloads it otherwise. A release writes the document back when it differs
// from what the file holds, and a change whose save failed is tried again at
// the next release.
//
// A file that cannot be decrypted or parsed is set aside as
// "tessel.registry.corrupt" before anything replaces it, and a file that
// exists but cannot be read is never overwritten: until a load succeeds, the
// releases write nothing.
//
// A release can only log a save that failed ("Registry flush failed: ...");
// a caller that must know calls commit() first.
class RegistryAccessor {
public:
    // A READ_ONLY accessor promises not to change the document, so its
    // release need not look for a change.
    enum Mode { READ_WRITE, READ_ONLY };
    explicit RegistryAccessor(Mode mode = READ_WRITE);
    // Writes the document back, unless commit() already wrote (or tried to
    // write) it as it now is; a failure is logged, never thrown.
    ~RegistryAccessor();
    RegistryAccessor(const RegistryAccessor&) = delete;
    RegistryAccessor& operator=(const RegistryAccessor&) = delete;

    // The document; use it only while an accessor lives on this thread.
    JSON& getRoot();

    // Writes the document to the file now and throws (io::IOException, or
    // another std::exception) with the reason when it did not reach the file:
    // the app-data folder is missing or cannot be written, a folder stands in
    // the file's place, or the file could not be read and is kept as it is.
    void commit();

    // The file's name under the app-data root.
    static const char* const FILE_NAME;

private:
    lang::Mutex* m_lock;
    bool m_readOnly;
    // SHA-1 of the text the last commit() wrote or tried to write; empty
    // before any.
    std::string m_committed;
};

}  // namespace util
