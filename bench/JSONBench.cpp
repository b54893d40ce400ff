// Parsing and compact writing of generated 1 MB and 20 MB JSON documents: our
// parser and writer against RapidJSON, nlohmann-json and cJSON in the same run.
//
// Side by side (bench/support/SideBySide.h): every benchmark runs in a fresh
// process of its own, with the same fixed allocator settings: the heap that
// earlier benchmarks leave behind (glibc raises its mmap threshold as large
// blocks are freed) changes these figures several-fold, so a shared process
// gives ratios that depend on the order of the runs. The settings (no mmap,
// no trimming) keep freed memory in the heap, as a long-running process has
// it, instead of paying page faults on every iteration; each operation runs
// once untimed first, and that first run's time is reported apart (the
// counter first_ms), since on a virtual machine its page faults can outweigh
// the work several times over. Times are CPU times of the process, so that
// other load on a shared machine does not count.
#include <benchmark/benchmark.h>
#include <cjson/cJSON.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <map>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <string>
#include <vector>

#include "bench/support/FirstRun.h"
#include "bench/support/SideBySide.h"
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

template <class Body>
void measure(benchmark::State& state, size_t bytes, Body body) {
    bench::measure(state, body);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// Every value of a parsed document visited through the library's own access
// to members and elements (for ours, the members getObject returns).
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
    // Every element and member costs this much besides its key and text.
    state.counters["value_bytes"] = sizeof(util::JSON);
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

// Build: the same document's values made and freed with no text to read (a
// copy of a parsed one). Against the anchor's whole parse it shows what our
// value type alone costs: the least any parser into it can take.
void BM_Build_Ours(benchmark::State& state) {
    util::JSON parsed;
    parsed.parse(document(sizeOf(state), shapeOf(state)));
    measure(state, document(sizeOf(state), shapeOf(state)).size(), [&] {
        util::JSON v(parsed);
        benchmark::DoNotOptimize(v);
    });
}

// Walk: every value of a parsed document visited once, the parse not counted.
void BM_Walk_Ours(benchmark::State& state) {
    util::JSON v;
    v.parse(document(sizeOf(state), shapeOf(state)));
    measure(state, 0, [&] { benchmark::DoNotOptimize(walk(v)); });
}

void BM_Walk_RapidJSON(benchmark::State& state) {
    const std::string& text = document(sizeOf(state), shapeOf(state));
    rapidjson::Document d;
    d.Parse<rapidjson::kParseFullPrecisionFlag>(text.c_str(), text.size());
    if (d.HasParseError()) std::abort();
    measure(state, 0, [&] { benchmark::DoNotOptimize(walk(d)); });
}

// ParseWalk: the parse and then every value visited once, as a reader that
// goes through getObject does.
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

void sizes(benchmark::internal::Benchmark* b) {
    for (const auto& c : kCases) b->Args({c[0], c[1]});
    b->Unit(benchmark::kMillisecond);
}

// Ours against each anchor, in time and memory, and in the first run's time.
bool compareAll() {
    const char* const operations[] = {"Parse", "ParseWalk", "Write"};
    for (const char* operation : operations)
        for (const auto& c : kCases)
            for (const char* anchor : {"RapidJSON", "Nlohmann", "cJSON"}) {
                const std::string suffix = "/" + std::to_string(c[0]) + "/" + std::to_string(c[1]);
                const std::string prefix = std::string("BM_") + operation + "_";
                bench::compare({{prefix + "Ours" + suffix, prefix + anchor + suffix, "first_ms"}});
            }
    for (const auto& c : kCases) {
        const std::string suffix = "/" + std::to_string(c[0]) + "/" + std::to_string(c[1]);
        bench::compare({{"BM_Build_Ours" + suffix, "BM_Parse_RapidJSON" + suffix, ""},
                        {"BM_Walk_Ours" + suffix, "BM_Walk_RapidJSON" + suffix, ""}});
    }
    return true;
}
[[maybe_unused]] const bool kRatios = compareAll();

// Fixed in every case's process, so that no benchmark changes them for the
// next (see the top).
[[maybe_unused]] const bool kHeapSettings = bench::inChild() && mallopt(M_MMAP_MAX, 0) &&
                                            mallopt(M_TRIM_THRESHOLD, 1 << 30);

}  // namespace

BENCHMARK(BM_Parse_Ours)->Apply(sizes);
BENCHMARK(BM_Parse_RapidJSON)->Apply(sizes);
BENCHMARK(BM_Parse_Nlohmann)->Apply(sizes);
BENCHMARK(BM_Parse_cJSON)->Apply(sizes);
BENCHMARK(BM_Build_Ours)->Apply(sizes);
BENCHMARK(BM_Walk_Ours)->Apply(sizes);
BENCHMARK(BM_Walk_RapidJSON)->Apply(sizes);
BENCHMARK(BM_ParseWalk_Ours)->Apply(sizes);
BENCHMARK(BM_ParseWalk_RapidJSON)->Apply(sizes);
BENCHMARK(BM_ParseWalk_Nlohmann)->Apply(sizes);
BENCHMARK(BM_ParseWalk_cJSON)->Apply(sizes);
BENCHMARK(BM_Write_Ours)->Apply(sizes);
BENCHMARK(BM_Write_RapidJSON)->Apply(sizes);
BENCHMARK(BM_Write_Nlohmann)->Apply(sizes);
BENCHMARK(BM_Write_cJSON)->Apply(sizes);

int main(int argc, char** argv) {
    return bench::sideBySideMain(argc, argv);
}
