#pragma once

#include <cstdint>
#include <vector>

#include "engine/util/JSON.h"

namespace lang {
class Mutex;
}

namespace util {

// Scoped access to the process-wide settings registry: one JSON document kept
// in the encrypted file "tessel.registry" of the app-data folder. While an
// accessor lives its thread holds the registry lock (recursive, so accessors
// nest); the outermost one loads the file, and every release writes the
// document back.
//
// A file that cannot be decrypted or parsed is set aside as
// "tessel.registry.corrupt" before anything replaces it, and a file that
// exists but cannot be read is never overwritten: until a load succeeds, the
// releases write nothing.
class RegistryAccessor {
public:
    RegistryAccessor();
    ~RegistryAccessor();
    RegistryAccessor(const RegistryAccessor&) = delete;
    RegistryAccessor& operator=(const RegistryAccessor&) = delete;

    // The document; use it only while an accessor lives on this thread.
    JSON& getRoot();

    // The file's name under the app-data root.
    static const char* const FILE_NAME;

private:
    lang::Mutex* m_lock;
};

}  // namespace util
