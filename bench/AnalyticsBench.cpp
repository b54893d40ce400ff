// Cloud analytics. (1) The cost of one lang::analytics::log call with five
// parameters on the logging thread while the cloud's listener is
// registered (a copy of the event pushed onto the bounded queue, no I/O),
// against a plain mutex-and-vector push of the same event. (2) Events per
// second from the queue into the stored-logs file (load, convert, encode,
// gzip -9, atomic write with fsync), 1000 events a cycle, against the bare
// floor of that work: the same events encoded by the generated classes,
// compressed by zlib at level 9 and written with write and fsync.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "bench/support/SideBySide.h"
#include "cloud/analytics/AnalyticsLogListener.h"
#include "cloud/analytics/EventDispatcher.h"
#include "cloud/analytics/EventQueue.h"
#include "cloud/analytics/Gzip.h"
#include "cloud/analytics/MakeEventMessage.h"
#include "engine/io/AppFolders.h"
#include "engine/lang/Analytics.h"
#include "engine/lang/Ptr.h"
#include "testing/TempDir.h"
#include "testing/cloud/TestIdentity.h"

namespace {

const std::map<std::string, std::string> kParameters = {
    {"level", "12"}, {"stars", "3"}, {"score", "120450"}, {"bird", "red"}, {"time", "41.5"}};

void BM_AnalyticsLog(benchmark::State& state) {
    lang::Ptr<qcs::analytics::EventQueue> queue(new qcs::analytics::EventQueue(30));
    qcs::analytics::AnalyticsLogListener listener(queue.get());
    lang::analytics::addListener(&listener);
    for (auto _ : state) lang::analytics::log("Level Won", kParameters);
    lang::analytics::removeListener(&listener);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnalyticsLog);

// The same with the queue emptied, untimed, every 1000 calls, as the anchor
// clears its vector: a full queue writes over its oldest event's storage,
// an emptied one allocates for every event as the anchor does.
void BM_AnalyticsLogDrained(benchmark::State& state) {
    lang::Ptr<qcs::analytics::EventQueue> queue(new qcs::analytics::EventQueue(30));
    qcs::analytics::AnalyticsLogListener listener(queue.get());
    lang::analytics::addListener(&listener);
    int pushed = 0;
    for (auto _ : state) {
        if (++pushed == 1000) {
            state.PauseTiming();
            while (!queue->isEmpty()) queue->pop();
            pushed = 0;
            state.ResumeTiming();
        }
        lang::analytics::log("Level Won", kParameters);
    }
    lang::analytics::removeListener(&listener);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnalyticsLogDrained);

void BM_MutexVectorPush(benchmark::State& state) {
    std::mutex lock;
    std::vector<lang::analytics::Event> events;
    events.reserve(1000);
    lang::analytics::Event e;
    e.time = 1'399'373'112'042;
    e.name = "Level Won";
    e.parameters = kParameters;
    for (auto _ : state) {
        std::lock_guard<std::mutex> guard(lock);
        // Bounded as the queue is, so memory stays flat.
        if (events.size() == 1000) events.clear();
        events.push_back(e);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MutexVectorPush);

lang::analytics::Event sampleEvent(int i) {
    lang::analytics::Event e;
    e.time = 1'399'373'112'042 + i;
    e.name = "Level Won";
    e.parameters = kParameters;
    e.parameters["index"] = std::to_string(i);
    return e;
}

constexpr int kCycle = 1000;

void BM_QueueToStoredFile(benchmark::State& state) {
    testing_support::TempDir dir;
    std::string saved = io::getAppDataRoot();
    io::setAppDataRoot(dir.path() + "/");
    lang::Ptr<localcloud::TestIdentity> identity(
        new localcloud::TestIdentity("http://127.0.0.1:1", "app1", [] { return std::string("device-token"); }));
    lang::Ptr<qcs::analytics::EventQueue> queue(new qcs::analytics::EventQueue(30));
    lang::Ptr<qcs::analytics::EventDispatcher> dispatcher(
        new qcs::analytics::EventDispatcher(identity.get(), queue.get(), 60000, 5000000));
    for (auto _ : state) {
        state.PauseTiming();
        dispatcher->clearStoredLogs();
        for (int i = 0; i < kCycle; ++i) queue->push(sampleEvent(i));
        state.ResumeTiming();
        dispatcher->persistQueuedEvents();
    }
    dispatcher = nullptr;
    io::setAppDataRoot(saved);
    state.SetItemsProcessed(state.iterations() * kCycle);
}
BENCHMARK(BM_QueueToStoredFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareEncodeGzipWrite(benchmark::State& state) {
    testing_support::TempDir dir;
    const std::string path = dir.file("bare.pb");
    std::vector<lang::analytics::Event> events;
    for (int i = 0; i < kCycle; ++i) events.push_back(sampleEvent(i));
    for (auto _ : state) {
        qcs::analytics::StoredLogs logs;
        auto* log = logs.add_logs();
        log->set_accesstoken("device-token");
        for (const auto& e : events) *log->add_events() = qcs::analytics::makeEventMessage(e, 0);
        std::string data = qcs::analytics::Gzip::compress(logs.SerializeAsString(), 9);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()) || ::fsync(fd) != 0) {
            state.SkipWithError("write failed");
            if (fd >= 0) ::close(fd);
            break;
        }
        ::close(fd);
    }
    state.SetItemsProcessed(state.iterations() * kCycle);
}
BENCHMARK(BM_BareEncodeGzipWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

[[maybe_unused]] const bool kRatios = bench::compare({
    {"BM_AnalyticsLog", "BM_MutexVectorPush", ""},
    {"BM_AnalyticsLogDrained", "BM_MutexVectorPush", ""},
    {"BM_QueueToStoredFile/real_time", "BM_BareEncodeGzipWrite/real_time", ""},
});

}  // namespace

int main(int argc, char** argv) {
    return bench::sideBySideMain(argc, argv);
}
