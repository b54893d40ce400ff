// The token holder's getAccessToken on a valid token (what every cloud call
// pays before it sends), from 1 and 8 threads at once, against its outside
// anchor: a std::recursive_mutex held while a token of the same length is
// copied, with the clock read the expiry test needs. Then the request
// encoder on 1 KiB of mixed text against libcurl's curl_easy_escape.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <ctime>
#include <curl/curl.h>
#include <mutex>
#include <string>

#include "cloud/core/Parameters.h"
#include "cloud/identity/TokenIdentity.h"
#include "cloud/identity/Tokens.h"
#include "engine/lang/Ptr.h"

namespace {

const std::string kToken(43, 'T');

// Holds a token that lasts an hour; a login here would be a fault.
class HeldIdentity : public qcs::TokenIdentity {
public:
    HeldIdentity() { updateTokens(qcs::Tokens::withLifetime(kToken, "r", 3600, "1, 2", qcs::Tokens::now())); }
    void login() override { std::abort(); }
    std::string getServerAddress() override { return "http://127.0.0.1:1"; }
    std::string getClientId() override { return "app"; }
    std::string getDistributionChannel() override { return "c"; }
    bool isAvailable() override { return true; }
};

HeldIdentity& identity() {
    static const lang::Ptr<HeldIdentity> held(new HeldIdentity());
    return *held;
}

void BM_TokenIdentityGetAccessToken(benchmark::State& state) {
    HeldIdentity& held = identity();
    for (auto _ : state) {
        std::string token = held.getAccessToken(0);
        benchmark::DoNotOptimize(token.data());
    }
}
BENCHMARK(BM_TokenIdentityGetAccessToken)->Threads(1)->Threads(8)->UseRealTime();

void BM_RecursiveMutexCopyAnchor(benchmark::State& state) {
    static std::recursive_mutex mutex;
    static const std::string token = kToken;
    static const int64_t expiresAt = int64_t(std::time(nullptr)) + 3600;
    for (auto _ : state) {
        std::string copy;
        {
            std::lock_guard<std::recursive_mutex> lock(mutex);
            if (int64_t(std::time(nullptr)) + 600 < expiresAt) copy = token;
        }
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_RecursiveMutexCopyAnchor)->Threads(1)->Threads(8)->UseRealTime();

std::string mixedText() {
    std::string text;
    const std::string piece = "name=Ana Lúcia & co/50%+x~y_z.1\n";
    while (text.size() < 1024) text += piece;
    text.resize(1024);
    return text;
}

void BM_UrlEncode1KiB(benchmark::State& state) {
    const std::string text = mixedText();
    for (auto _ : state) {
        std::string encoded = qcs::urlEncode(text);
        benchmark::DoNotOptimize(encoded.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_UrlEncode1KiB);

void BM_CurlEscape1KiBAnchor(benchmark::State& state) {
    const std::string text = mixedText();
    CURL* curl = curl_easy_init();
    for (auto _ : state) {
        char* escaped = curl_easy_escape(curl, text.data(), static_cast<int>(text.size()));
        std::string encoded(escaped);
        curl_free(escaped);
        benchmark::DoNotOptimize(encoded.data());
    }
    curl_easy_cleanup(curl);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_CurlEscape1KiBAnchor);

}  // namespace
