#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "cloud/core/HttpClient.h"
#include "engine/io/AppFolders.h"
#include "testing/TempDir.h"

namespace cloud_test {

// The same pseudo-random bytes for the same seed.
inline std::string randomBytes(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

// A fresh temporary folder as the app-data root while the object lives.
class AppDataFolder {
public:
    AppDataFolder() : m_saved(io::getAppDataRoot()) { io::setAppDataRoot(m_dir.path() + "/"); }
    ~AppDataFolder() { io::setAppDataRoot(m_saved); }
    AppDataFolder(const AppDataFolder&) = delete;
    AppDataFolder& operator=(const AppDataFolder&) = delete;

    std::string file(const std::string& name) const { return m_dir.file(name); }

private:
    testing_support::TempDir m_dir;
    std::string m_saved;
};

// The process-wide HTTP client's default time-out while the object lives,
// for trying an answer slower than it. Afterwards the fallback applies (the
// unset state cannot come back).
class DefaultTimeout {
public:
    explicit DefaultTimeout(int milliseconds) { qcs::HttpClient::instance()->setDefaultTimeout(milliseconds); }
    ~DefaultTimeout() { qcs::HttpClient::instance()->setDefaultTimeout(qcs::HttpClient::FALLBACK_TIMEOUT_MS); }
    DefaultTimeout(const DefaultTimeout&) = delete;
    DefaultTimeout& operator=(const DefaultTimeout&) = delete;
};

}  // namespace cloud_test
