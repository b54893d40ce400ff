// A 100 MiB GET over loopback through net::HttpRequest (streamed to a write
// delegate, and collected into the response), against the curl command on
// the same server in the same run; then 200 small GETs in a row (a connection
// each), against one curl command fetching the same 200 URLs over one
// connection.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>

#include "engine/net/HttpRequest.h"
#include "testing/HttpTestServer.h"

namespace {

// Measures HTTP download speed over loopback, with both clients fetching from one in-process
// server. Each benchmark asks server() for its URL before its timed loop, so the first call, which
// builds the large body and starts the server, stays outside the timing. The loops then fetch
// through net::HttpRequest or a curl child process, and a failed check marks the run as skipped
// with an error.
constexpr size_t kBigSize = size_t(100) << 20;
constexpr int kSmallCount = 200;

testing_support::HttpTestServer& server() {
    // Built once, on the first call, and never deleted, so the server keeps answering for every
    // later benchmark until the process ends.
    static testing_support::HttpTestServer* s = [] {
        auto* srv = new testing_support::HttpTestServer();
        std::string big(kBigSize, '\0');
        // Fills the body with varied bytes: the product is cut to its bits 13 to 20, so i = 0
        // gives 0 and i = 1 gives 187.
        for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 13);
        srv->route("GET", "/big", {testing_support::HttpAnswer::text(big, "application/octet-stream")});
        srv->route("GET", "/small",
                   {testing_support::HttpAnswer::text("small answer", "application/octet-stream")});
        srv->start();
        return srv;
    }();
    return *s;
}

// Counts the bytes and drops them, so the streamed case holds no 100 MiB body of its own.
struct Counter {
    unsigned long long bytes = 0;
    unsigned long take(const char*, unsigned long n) {
        bytes += n;
        // Returning n reports the whole chunk as consumed.
        return n;
    }
};

void BM_HttpRequestGet100MiBStreamed(benchmark::State& state) {
    std::string url = server().url("/big");
    for (auto _ : state) {
        Counter counter;
        net::HttpRequest request;
        // The delegate points at counter, which is declared before request and so outlives it.
        request.setWriteFunction(net::HttpRequest::WriteFunction(&counter, &Counter::take));
        net::HttpResponse response = request.executeGet(url);
        if (response.status != 200 || counter.bytes != kBigSize) state.SkipWithError("incomplete download");
    }
    // Five iterations make 524,288,000 bytes, from which the library derives the throughput.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigSize));
}
BENCHMARK(BM_HttpRequestGet100MiBStreamed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_HttpRequestGet100MiBCollected(benchmark::State& state) {
    std::string url = server().url("/big");
    for (auto _ : state) {
        net::HttpRequest request;
        net::HttpResponse response = request.executeGet(url);
        if (response.body.size() != kBigSize) state.SkipWithError("incomplete download");
        benchmark::DoNotOptimize(response.body.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigSize));
}
BENCHMARK(BM_HttpRequestGet100MiBCollected)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The anchor: the curl command, process start included.
void BM_CurlCommandGet100MiB(benchmark::State& state) {
    // With -f an HTTP error status gives a nonzero exit, which the loop's check relies on; -s
    // keeps progress output quiet.
    std::string command = "curl -sf -o /dev/null '" + server().url("/big") + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigSize));
}
// Wall time is needed here because the transfer runs in a child process, whose CPU time is not the
// benchmark thread's.
BENCHMARK(BM_CurlCommandGet100MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_HttpRequest200SmallGets(benchmark::State& state) {
    std::string url = server().url("/small");
    for (auto _ : state) {
        net::HttpRequest request;  // a new connection per request
        for (int i = 0; i < kSmallCount; ++i)
            if (request.executeGet(url).status != 200) state.SkipWithError("failed");
    }
    // Counts GETs, not iterations: 5 iterations make 1,000 items.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSmallCount);
}
BENCHMARK(BM_HttpRequest200SmallGets)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_CurlCommand200SmallGets(benchmark::State& state) {
    std::string command = "curl -sf";
    // Each URL needs its own -o, or its body would go to standard output.
    for (int i = 0; i < kSmallCount; ++i) command += " -o /dev/null '" + server().url("/small") + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSmallCount);
}
BENCHMARK(BM_CurlCommand200SmallGets)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
