// Parsing and compact writing of generated 1 MB and 20 MB JSON documents: our
// parser and writer against RapidJSON, nlohmann-json and cJSON in the same run.
//
// Every benchmark runs in a fresh process of its own, with the same fixed
// allocator settings: the heap that earlier benchmarks leave behind (glibc
// raises its mmap threshold as large blocks are freed) changes these figures
// several-fold, so a shared process gives ratios that depend on the order of
// the runs. The settings (no mmap, no trimming) keep freed memory in the heap,
// as a long-running process has it, instead of paying page faults on every
// iteration; each operation runs once untimed first, and that first run's
// time is reported apart, since on a virtual machine its page faults can
// outweigh the work several times over. Times are CPU times of the process,
// so that other load on a shared machine does not count. The parent process
// runs each one with a filter for its exact name, collects the times and peak
// memory of the children and prints the ratios against the anchors.
// --benchmark_filter (a regular expression) selects which of them run; other
// Google Benchmark flags are handed to the children.
#include <benchmark/benchmark.h>
#include <cjson/cJSON.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <malloc.h>
#include <map>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <regex>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "engine/io/FileInputStream.h"
#include "engine/io/Streams.h"
#include "engine/util/JSON.h"

namespace {

enum Shape { MIXED = 0, NUMBERS = 1, STRINGS = 2 };

// A document of about `size` bytes: an array of records.
std::string generate(size_t size, Shape shape) {
    std::string out = "[";
    uint32_t x = 12345;
    auto next = [&x] {
        x = x * 1664525u + 1013904223u;
        return x >> 8;
    };
    char buffer[256];
    for (int i = 0; out.size() < size; ++i) {
        if (i) out += ',';
        switch (shape) {
            case MIXED:
                std::snprintf(buffer, sizeof buffer,
                              "{\"id\":%d,\"name\":\"player %u\",\"score\":%u.%02u,\"active\":%s,"
                              "\"tags\":[\"a\",\"b\\n\",\"\\u00e9t\\u00e9\"],\"pos\":{\"x\":%d,\"y\":-%u.5},"
                              "\"extra\":null}",
                              i, next() % 10000, next() % 100000, next() % 100, next() % 2 ? "true" : "false",
                              static_cast<int>(next() % 2000) - 1000, next() % 500);
                break;
            case NUMBERS:
                std::snprintf(buffer, sizeof buffer, "[%u,%d,%u.%u,-%u.%ue-5,%u]", next(),
                              -static_cast<int>(next() % 100000), next() % 1000, next(), next() % 10, next(),
                              next() % 10);
                break;
            case STRINGS:
                std::snprintf(buffer, sizeof buffer,
                              "\"the quick brown fox %u jumps over the lazy dog \\\"%u\\\"\"", next(),
                              next());
                break;
        }
        out += buffer;
    }
    out += "]";
    return out;
}

const std::string& document(size_t size, Shape shape) {
    static std::map<std::pair<size_t, int>, std::string> cache;
    auto key = std::make_pair(size, static_cast<int>(shape));
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.emplace(key, generate(size, shape)).first;
    return it->second;
}

size_t sizeOf(const benchmark::State& state) {
    return static_cast<size_t>(state.range(0)) << 20;
}
Shape shapeOf(const benchmark::State& state) {
    return static_cast<Shape>(state.range(1));
}

// Runs body once untimed, as the first run in the fresh process (reported as
// the counter first_ms: it pays the page faults of a heap that has not grown
// yet), then timed as often as the library asks.
double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

template <class Body>
void measure(benchmark::State& state, size_t bytes, Body body) {
    double start = cpuMs();
    body();
    state.counters["first_ms"] = cpuMs() - start;
    for (auto _ : state) body();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// Every value of a parsed document visited through the library's own access
// to members and elements (for ours, the map that getObject returns).
size_t walk(const util::JSON& v) {
    size_t n = 1;
    if (v.isArray()) {
        for (const util::JSON& e : v.getArray()) n += walk(e);
    } else if (v.isObject()) {
        for (const auto& [key, member] : v.getObject()) n += key.size() + walk(member);
    } else if (v.isString()) {
        n += v.getString().size();
    }
    return n;
}

size_t walk(const rapidjson::Value& v) {
    size_t n = 1;
    if (v.IsArray()) {
        for (const auto& e : v.GetArray()) n += walk(e);
    } else if (v.IsObject()) {
        for (const auto& m : v.GetObject()) n += m.name.GetStringLength() + walk(m.value);
    } else if (v.IsString()) {
        n += v.GetStringLength();
    }
    return n;
}

size_t walk(const nlohmann::json& v) {
    size_t n = 1;
    if (v.is_array()) {
        for (const auto& e : v) n += walk(e);
    } else if (v.is_object()) {
        for (const auto& [key, member] : v.items()) n += key.size() + walk(member);
    } else if (v.is_string()) {
        n += v.get_ref<const std::string&>().size();
    }
    return n;
}

size_t walk(const cJSON* v) {
    size_t n = 1;
    if (cJSON_IsArray(v) || cJSON_IsObject(v)) {
        for (const cJSON* c = v->child; c; c = c->next)
            n += (c->string ? std::strlen(c->string) : 0) + walk(c);
    } else if (cJSON_IsString(v)) {
        n += std::strlen(v->valuestring);
    }
    return n;
}

// Parse: text to a document, and the document freed.
void BM_Parse_Ours(benchmark::State& state) {
    const std::string& text = document(sizeOf(state), shapeOf(state));
    measure(state, text.size(), [&] {
        util::JSON v;
        v.parse(text);
        benchmark::DoNotOptimize(v);
    });
}

void BM_Parse_RapidJSON(benchmark::State& state) {
    const std::string& text = document(sizeOf(state), shapeOf(state));
    measure(state, text.size(), [&] {
        rapidjson::Document d;
        d.Parse<rapidjson::kParseFullPrecisionFlag>(text.c_str(), text.size());
        if (d.HasParseError()) std::abort();
        benchmark::DoNotOptimize(d);
    });
}

void BM_Parse_Nlohmann(benchmark::State& state) {
    const std::string& text = document(sizeOf(state), shapeOf(state));
    measure(state, text.size(), [&] {
        nlohmann::json j = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(j);
    });
}

void BM_Parse_cJSON(benchmark::State& state) {
    const std::string& text = document(sizeOf(state), shapeOf(state));
    measure(state, text.size(), [&] {
        cJSON* root = cJSON_ParseWithLength(text.c_str(), text.size());
        if (!root) std::abort();
        benchmark::DoNotOptimize(root);
        cJSON_Delete(root);
    });
}

// ParseWalk: the parse and then every value visited once. Our objects keep a
// compact form until a reference into their members is asked for, so this
// shows the whole cost when a reader goes through getObject.
void BM_ParseWalk_Ours(benchmark::State& state) {
    const std::string& text = document(sizeOf(state), shapeOf(state));
    measure(state, text.size(), [&] {
        util::JSON v;
        v.parse(text);
        benchmark::DoNotOptimize(walk(v));
    });
}

void BM_ParseWalk_RapidJSON(benchmark::State& state) {
    const std::string& text = document(sizeOf(state), shapeOf(state));
    measure(state, text.size(), [&] {
        rapidjson::Document d;
        d.Parse<rapidjson::kParseFullPrecisionFlag>(text.c_str(), text.size());
        if (d.HasParseError()) std::abort();
        benchmark::DoNotOptimize(walk(d));
    });
}

void BM_ParseWalk_Nlohmann(benchmark::State& state) {
    const std::string& text = document(sizeOf(state), shapeOf(state));
    measure(state, text.size(), [&] {
        nlohmann::json j = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(walk(j));
    });
}

void BM_ParseWalk_cJSON(benchmark::State& state) {
    const std::string& text = document(sizeOf(state), shapeOf(state));
    measure(state, text.size(), [&] {
        cJSON* root = cJSON_ParseWithLength(text.c_str(), text.size());
        if (!root) std::abort();
        benchmark::DoNotOptimize(walk(root));
        cJSON_Delete(root);
    });
}

// Write: a parsed document to compact text.
void BM_Write_Ours(benchmark::State& state) {
    const std::string& text = document(sizeOf(state), shapeOf(state));
    util::JSON v;
    v.parse(text);
    measure(state, text.size(), [&] {
        std::string out = v.toString(0);
        benchmark::DoNotOptimize(out);
    });
}

void BM_Write_RapidJSON(benchmark::State& state) {
    const std::string& text = document(sizeOf(state), shapeOf(state));
    rapidjson::Document d;
    d.Parse<rapidjson::kParseFullPrecisionFlag>(text.c_str(), text.size());
    measure(state, text.size(), [&] {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        d.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    });
}

void BM_Write_Nlohmann(benchmark::State& state) {
    const std::string& text = document(sizeOf(state), shapeOf(state));
    nlohmann::json j = nlohmann::json::parse(text);
    measure(state, text.size(), [&] {
        std::string out = j.dump();
        benchmark::DoNotOptimize(out);
    });
}

void BM_Write_cJSON(benchmark::State& state) {
    const std::string& text = document(sizeOf(state), shapeOf(state));
    cJSON* root = cJSON_ParseWithLength(text.c_str(), text.size());
    measure(state, text.size(), [&] {
        char* out = cJSON_PrintUnformatted(root);
        benchmark::DoNotOptimize(out);
        cJSON_free(out);
    });
    cJSON_Delete(root);
}

// {megabytes, shape}: the mixed document at 1 and 20 MB, the number- and
// string-heavy ones at 1 MB.
const int kCases[][2] = {{1, MIXED}, {20, MIXED}, {1, NUMBERS}, {1, STRINGS}};
const char* const kShapeNames[] = {"mixed", "numbers", "strings"};

void sizes(benchmark::internal::Benchmark* b) {
    for (const auto& c : kCases) b->Args({c[0], c[1]});
    b->Unit(benchmark::kMillisecond);
}

const char* const kParsers[] = {"Ours", "RapidJSON", "Nlohmann", "cJSON"};
const char* const kOperations[] = {"Parse", "ParseWalk", "Write"};

struct Result {
    double ms = -1;       // CPU time per iteration, after the first run
    double firstMs = -1;  // the first run in the fresh process
    double peakMiB = -1;  // the child's peak resident size
};

// Runs one benchmark alone in a child process; its results come back through
// Google Benchmark's JSON output file.
Result runChild(const std::string& self, const std::string& name, const std::vector<std::string>& flags) {
    char outPath[] = "/tmp/tessel-json-bench-XXXXXX";
    int fd = mkstemp(outPath);
    if (fd < 0) return {};
    close(fd);
    std::vector<std::string> args = {self};
    args.insert(args.end(), flags.begin(), flags.end());
    args.push_back("--benchmark_filter=^" + name + "$");
    args.push_back(std::string("--benchmark_out=") + outPath);
    args.push_back("--benchmark_out_format=json");
    args.push_back("--benchmark_format=json");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Result result;
    pid_t pid = fork();
    if (pid == 0) {
        // The child's own console report is not needed: the parent prints the table.
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDOUT_FILENO);
        setenv("TESSEL_JSON_BENCH_CHILD", "1", 1);
        execv(self.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s: the child process failed\n", name.c_str());
        unlink(outPath);
        return result;
    }
    result.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    try {
        io::FileInputStream in(outPath);
        util::JSON report;
        report.parse(io::readAllText(in));
        for (const util::JSON& b : report.getArray("benchmarks")) {
            if (b.getString("name") != name) continue;
            // CPU time: on a shared machine the wall clock also counts other processes' turns.
            double t = b.getDouble("cpu_time");
            const std::string& unit = b.getString("time_unit");
            result.ms = unit == "ns" ? t / 1e6 : unit == "us" ? t / 1e3 : unit == "s" ? t * 1e3 : t;
            if (b.hasNumber("first_ms")) result.firstMs = b.getDouble("first_ms");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: unreadable report: %s\n", name.c_str(), e.what());
    }
    unlink(outPath);
    return result;
}

std::string caseName(const char* operation, const char* parser, const int* c) {
    return std::string("BM_") + operation + "_" + parser + "/" + std::to_string(c[0]) + "/" +
           std::to_string(c[1]);
}

int runAll(int argc, char** argv) {
    std::string self = "/proc/self/exe";
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) self.assign(path, static_cast<size_t>(n));
    std::regex filter(".*");
    std::vector<std::string> flags;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("--benchmark_filter=", 0) == 0)
            filter = std::regex(a.substr(19));
        else if (a.rfind("--benchmark_out", 0) != 0 && a.rfind("--benchmark_format", 0) != 0)
            flags.push_back(a);
    }
    std::map<std::string, Result> results;
    std::printf("%-30s %10s %10s %13s\n", "benchmark (fresh process)", "CPU ms", "first ms", "peak RSS MiB");
    for (const char* operation : kOperations)
        for (const char* parser : kParsers)
            for (const auto& c : kCases) {
                std::string name = caseName(operation, parser, c);
                if (!std::regex_search(name, filter)) continue;
                Result r = runChild(self, name, flags);
                results[name] = r;
                std::printf("%-30s %10.3f %10.3f %13.1f\n", name.c_str(), r.ms, r.firstMs, r.peakMiB);
                std::fflush(stdout);
            }
    for (int first = 0; first < 2; ++first) {
        std::printf(first ? "\nthe first run alone, page faults of a fresh heap included:\n"
                          : "\nafter the first run:\n");
        std::printf("%-10s %4s %-8s %12s %12s %12s\n", "ours /", "MB", "shape", "RapidJSON", "nlohmann",
                    "cJSON");
        for (const char* operation : kOperations)
            for (const auto& c : kCases) {
                auto ours = results.find(caseName(operation, "Ours", c));
                if (ours == results.end() || ours->second.ms <= 0) continue;
                std::printf("%-10s %4d %-8s", operation, c[0], kShapeNames[c[1]]);
                for (const char* anchor : {"RapidJSON", "Nlohmann", "cJSON"}) {
                    auto other = results.find(caseName(operation, anchor, c));
                    double a = first ? ours->second.firstMs : ours->second.ms;
                    double b = other == results.end() ? -1 : first ? other->second.firstMs : other->second.ms;
                    if (a <= 0 || b <= 0)
                        std::printf(" %12s", "-");
                    else
                        std::printf(" %11.2fx", a / b);
                }
                std::printf("\n");
            }
    }
    return 0;
}

}  // namespace

BENCHMARK(BM_Parse_Ours)->Apply(sizes);
BENCHMARK(BM_Parse_RapidJSON)->Apply(sizes);
BENCHMARK(BM_Parse_Nlohmann)->Apply(sizes);
BENCHMARK(BM_Parse_cJSON)->Apply(sizes);
BENCHMARK(BM_ParseWalk_Ours)->Apply(sizes);
BENCHMARK(BM_ParseWalk_RapidJSON)->Apply(sizes);
BENCHMARK(BM_ParseWalk_Nlohmann)->Apply(sizes);
BENCHMARK(BM_ParseWalk_cJSON)->Apply(sizes);
BENCHMARK(BM_Write_Ours)->Apply(sizes);
BENCHMARK(BM_Write_RapidJSON)->Apply(sizes);
BENCHMARK(BM_Write_Nlohmann)->Apply(sizes);
BENCHMARK(BM_Write_cJSON)->Apply(sizes);

int main(int argc, char** argv) {
    // --benchmark_list_tests and the like go straight to the library.
    bool direct = std::getenv("TESSEL_JSON_BENCH_CHILD") != nullptr;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--benchmark_list_tests", 0) == 0) direct = true;
    if (!direct) return runAll(argc, argv);
    // Fixed, so that no benchmark changes them for the next (see the top).
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
