// Parsing and compact writing of generated 1 MB and 20 MB JSON documents: our
// parser and writer against RapidJSON, nlohmann-json and cJSON in the same run.
//
// Every benchmark runs in a fresh process of its own, with the same fixed
// allocator settings: the heap that earlier benchmarks leave behind (glibc
// raises its mmap threshold as large blocks are freed) changes these figures
// several-fold, so a shared process gives ratios that depend on the order of
// the runs. The settings keep freed memory in the heap, as a long-running
// process has it, instead of paying page faults on every iteration. The parent
// process runs each one with a filter for its exact name, collects the times
// and peak memory of the children and prints the ratios against the anchors.
// --benchmark_filter (a regular expression) selects which of them run; other
// Google Benchmark flags are handed to the children.
#include <benchmark/benchmark.h>
#include <cjson/cJSON.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <regex>
#include <string>
#include <fcntl.h>
#include <malloc.h>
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

void finish(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void BM_Parse_Ours(benchmark::State& state) {
    const std::string& text = document(sizeOf(state), shapeOf(state));
    for (auto _ : state) {
        util::JSON v;
        v.parse(text);
        benchmark::DoNotOptimize(v);
    }
    finish(state, text.size());
}

void BM_Parse_RapidJSON(benchmark::State& state) {
    const std::string& text = document(sizeOf(state), shapeOf(state));
    for (auto _ : state) {
        rapidjson::Document d;
        d.Parse<rapidjson::kParseFullPrecisionFlag>(text.c_str(), text.size());
        if (d.HasParseError()) std::abort();
        benchmark::DoNotOptimize(d);
    }
    finish(state, text.size());
}

void BM_Parse_Nlohmann(benchmark::State& state) {
    const std::string& text = document(sizeOf(state), shapeOf(state));
    for (auto _ : state) {
        nlohmann::json j = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(j);
    }
    finish(state, text.size());
}

void BM_Parse_cJSON(benchmark::State& state) {
    const std::string& text = document(sizeOf(state), shapeOf(state));
    for (auto _ : state) {
        cJSON* root = cJSON_ParseWithLength(text.c_str(), text.size());
        if (!root) std::abort();
        benchmark::DoNotOptimize(root);
        cJSON_Delete(root);
    }
    finish(state, text.size());
}

void BM_Write_Ours(benchmark::State& state) {
    util::JSON v;
    v.parse(document(sizeOf(state), shapeOf(state)));
    size_t bytes = 0;
    for (auto _ : state) {
        std::string out = v.toString(0);
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    finish(state, bytes);
}

void BM_Write_RapidJSON(benchmark::State& state) {
    const std::string& text = document(sizeOf(state), shapeOf(state));
    rapidjson::Document d;
    d.Parse<rapidjson::kParseFullPrecisionFlag>(text.c_str(), text.size());
    size_t bytes = 0;
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        d.Accept(writer);
        bytes = buffer.GetSize();
        benchmark::DoNotOptimize(buffer.GetString());
    }
    finish(state, bytes);
}

void BM_Write_Nlohmann(benchmark::State& state) {
    nlohmann::json j = nlohmann::json::parse(document(sizeOf(state), shapeOf(state)));
    size_t bytes = 0;
    for (auto _ : state) {
        std::string out = j.dump();
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    finish(state, bytes);
}

void BM_Write_cJSON(benchmark::State& state) {
    const std::string& text = document(sizeOf(state), shapeOf(state));
    cJSON* root = cJSON_ParseWithLength(text.c_str(), text.size());
    size_t bytes = 0;
    for (auto _ : state) {
        char* out = cJSON_PrintUnformatted(root);
        bytes = std::char_traits<char>::length(out);
        benchmark::DoNotOptimize(out);
        cJSON_free(out);
    }
    cJSON_Delete(root);
    finish(state, bytes);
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
const char* const kOperations[] = {"Parse", "Write"};

struct Result {
    double ms = -1;        // real time per iteration
    double peakMiB = -1;   // the child's peak resident size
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
            double t = b.getDouble("real_time");
            const std::string& unit = b.getString("time_unit");
            result.ms = unit == "ns" ? t / 1e6 : unit == "us" ? t / 1e3 : unit == "s" ? t * 1e3 : t;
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
    std::printf("%-28s %12s %14s\n", "benchmark (fresh process)", "time ms", "peak RSS MiB");
    for (const char* operation : kOperations)
        for (const char* parser : kParsers)
            for (const auto& c : kCases) {
                std::string name = caseName(operation, parser, c);
                if (!std::regex_search(name, filter)) continue;
                Result r = runChild(self, name, flags);
                results[name] = r;
                std::printf("%-28s %12.3f %14.1f\n", name.c_str(), r.ms, r.peakMiB);
                std::fflush(stdout);
            }
    std::printf("\n%-8s %4s %-8s %12s %12s %12s\n", "ours /", "MB", "shape", "RapidJSON", "nlohmann",
                "cJSON");
    for (const char* operation : kOperations)
        for (const auto& c : kCases) {
            auto ours = results.find(caseName(operation, "Ours", c));
            if (ours == results.end() || ours->second.ms <= 0) continue;
            std::printf("%-8s %4d %-8s", operation, c[0], kShapeNames[c[1]]);
            for (const char* anchor : {"RapidJSON", "Nlohmann", "cJSON"}) {
                auto other = results.find(caseName(operation, anchor, c));
                if (other == results.end() || other->second.ms <= 0)
                    std::printf(" %12s", "-");
                else
                    std::printf(" %11.2fx", ours->second.ms / other->second.ms);
            }
            std::printf("\n");
        }
    return 0;
}

}  // namespace

BENCHMARK(BM_Parse_Ours)->Apply(sizes);
BENCHMARK(BM_Parse_RapidJSON)->Apply(sizes);
BENCHMARK(BM_Parse_Nlohmann)->Apply(sizes);
BENCHMARK(BM_Parse_cJSON)->Apply(sizes);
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
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
