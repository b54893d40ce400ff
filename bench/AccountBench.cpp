// The account identity's getAccessToken on a valid token from 32 threads at
// once (every cloud call of every service asks it before it sends), against
// its outside anchor: one thread locking and unlocking a std::mutex nobody
// else wants. The ratio is what the shared token mutex costs a caller when
// all workers ask together.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "cloud/identity/HalvernIdentity.h"
#include "cloud/identity/Tokens.h"
#include "engine/io/AppFolders.h"

namespace {

// The registry of the identity lives in a folder of its own for the run.
std::string benchFolder() {
    char pattern[] = "/tmp/tessel-account-bench-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir) std::abort();
    return std::string(dir) + "/";
}

qcs::HalvernIdentity& identity() {
    static std::unique_ptr<qcs::HalvernIdentity> held = [] {
        io::setAppDataRoot(benchFolder());
        qcs::HalvernIdentity::Parameters p;
        // Nothing listens there: a login during the run would fail loudly.
        p.serverUrl = "http://127.0.0.1:1";
        p.clientId = "app";
        auto id = std::make_unique<qcs::HalvernIdentity>(p);
        id->getIdentityLevel2()->updateTokens(
            qcs::Tokens::withLifetime(std::string(43, 'T'), "r", 3600, "1, 2", qcs::Tokens::now()));
        return id;
    }();
    return *held;
}

void BM_AccountGetAccessToken(benchmark::State& state) {
    qcs::Identity* account = identity().getIdentity();
    for (auto _ : state) {
        std::string token = account->getAccessToken(0);
        if (token.empty()) state.SkipWithError("the token was renewed");
        benchmark::DoNotOptimize(token.data());
    }
}
BENCHMARK(BM_AccountGetAccessToken)->Threads(32)->UseRealTime();

void BM_UncontendedMutexAnchor(benchmark::State& state) {
    std::mutex mutex;
    for (auto _ : state) {
        mutex.lock();
        benchmark::ClobberMemory();
        mutex.unlock();
    }
}
BENCHMARK(BM_UncontendedMutexAnchor);

}  // namespace
