// Parsing and compact writing of generated 1 MB and 20 MB JSON documents: our
// parser and writer against RapidJSON, nlohmann-json and cJSON in the same run.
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
#include <string>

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
void sizes(benchmark::internal::Benchmark* b) {
    b->Args({1, MIXED})
        ->Args({20, MIXED})
        ->Args({1, NUMBERS})
        ->Args({1, STRINGS})
        ->Unit(benchmark::kMillisecond);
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
