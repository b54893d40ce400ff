#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "cloud/core/HttpClient.h"
#include "engine/io/AppFolders.h"
#include "testing/TempDir.h"
#include "testing/cloud/ScriptedAnswer.h"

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

// The failures every cloud service is tried with, scripted for its route,
// and the code the client's qcs::CloudServiceException carries for each.
struct ScriptedFailure {
    const char* name;
    std::vector<localcloud::ScriptedAnswer> answers;
    int code;
};
inline std::vector<ScriptedFailure> scriptedFailures() {
    using localcloud::ScriptedAnswer;
    return {
        {"503", {ScriptedAnswer::code(503, "busy")}, 503},
        {"401 twice", {ScriptedAnswer::code(401), ScriptedAnswer::code(401)}, 401},
        {"cut", {ScriptedAnswer::cutConnection()}, -1},
        {"past the time-out", {ScriptedAnswer::slow(std::chrono::seconds(30))}, -1},
    };
}

// A short default time-out while it lives, for the answers held past it
// only: a loaded machine may take long over the others.
class TimeoutFor {
public:
    explicit TimeoutFor(const std::vector<localcloud::ScriptedAnswer>& answers) {
        for (const auto& a : answers)
            if (a.delay.count() > 0) m_timeout.emplace(1000);
    }

private:
    std::optional<DefaultTimeout> m_timeout;
};

}  // namespace cloud_test
