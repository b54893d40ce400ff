// copyStream of a 100 MiB file through the file streams, against cp on the
// same files in the same run (and against plain read/write calls with the
// same chunk size); readAll of the file against one read of the file into a
// new buffer (plain, and in huge pages); path joining against std::filesystem. Side by side: each case
// in a fresh process, with its peak memory and the ratios.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bench/support/SideBySide.h"

#include "engine/io/FileInputStream.h"
#include "engine/io/FileOutputStream.h"
#include "engine/io/PathName.h"
#include "engine/io/Streams.h"

namespace {

constexpr int kFileSize = 100 << 20;

struct Files {
    std::string folder, source, target;
    Files() {
        const char* tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessel-bench-XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back(0);
        if (!mkdtemp(buf.data())) std::abort();
        folder = buf.data();
        source = folder + "/source.bin";
        target = folder + "/target.bin";
        FILE* f = std::fopen(source.c_str(), "wb");
        std::vector<unsigned char> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<unsigned char>(i * 2654435761u >> 13);
        for (int i = 0; i < kFileSize / static_cast<int>(block.size()); ++i) {
            block[0] = static_cast<unsigned char>(i);
            std::fwrite(block.data(), 1, block.size(), f);
        }
        std::fclose(f);
    }
    ~Files() { std::filesystem::remove_all(folder); }
};

Files& files() {
    static Files f;
    return f;
}

void BM_CopyStream(benchmark::State& state) {
    Files& f = files();
    for (auto _ : state) {
        io::FileInputStream in(f.source);
        io::FileOutputStream out(f.target);
        benchmark::DoNotOptimize(io::copyStream(in, out));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}
BENCHMARK(BM_CopyStream)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_Cp(benchmark::State& state) {
    Files& f = files();
    std::string command = "cp " + f.source + " " + f.target;
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}
BENCHMARK(BM_Cp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The same chunk size with plain read/write calls: what the stream layer adds.
void BM_ReadWrite10K(benchmark::State& state) {
    Files& f = files();
    std::vector<char> buffer(10240);
    for (auto _ : state) {
        int in = ::open(f.source.c_str(), O_RDONLY);
        int out = ::open(f.target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ssize_t n;
        while ((n = ::read(in, buffer.data(), buffer.size())) > 0)
            if (::write(out, buffer.data(), static_cast<size_t>(n)) != n) state.SkipWithError("write failed");
        ::close(in);
        ::close(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}
BENCHMARK(BM_ReadWrite10K)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_ReadAll(benchmark::State& state) {
    Files& f = files();
    for (auto _ : state) {
        io::FileInputStream in(f.source);
        benchmark::DoNotOptimize(io::readAll(in).data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}
BENCHMARK(BM_ReadAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// One read call of the whole source file into memory that get(size) gives
// and put(memory, size) frees, every iteration.
template <class Get, class Put>
void readWholeFile(benchmark::State& state, Get get, Put put) {
    Files& f = files();
    for (auto _ : state) {
        int in = ::open(f.source.c_str(), O_RDONLY);
        struct stat st {};
        if (in < 0 || fstat(in, &st) != 0) state.SkipWithError("open failed");
        const size_t size = static_cast<size_t>(st.st_size);
        void* memory = get(size);
        if (::read(in, memory, size) != static_cast<ssize_t>(size)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(memory);
        put(memory, size);
        ::close(in);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}

// The anchor of readAll: the file's size, a new buffer of that size and one
// read call into it.
void BM_ReadOnce(benchmark::State& state) {
    readWholeFile(
        state, [](size_t size) -> void* { return new unsigned char[size]; },
        [](void* memory, size_t) { delete[] static_cast<unsigned char*>(memory); });
}
BENCHMARK(BM_ReadOnce)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The same into memory asked for in huge pages and faulted in at once, as
// readAll asks for a large result: what remains between the two is
// readAll's own cost (the vector's zero fill).
void BM_ReadOnceHugePages(benchmark::State& state) {
    readWholeFile(
        state,
        [](size_t size) {
            void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (memory == MAP_FAILED) std::abort();
            madvise(memory, size, MADV_HUGEPAGE);
            madvise(memory, size, MADV_POPULATE_WRITE);
            return memory;
        },
        [](void* memory, size_t size) { munmap(memory, size); });
}
BENCHMARK(BM_ReadOnceHugePages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_PathNameJoin(benchmark::State& state) {
    std::string root = "/home/player/.local/share/pemberlock/";
    std::string name = "/levels/./world1/../world2/level07.json";
    for (auto _ : state) {
        io::PathName p(root, name);
        benchmark::DoNotOptimize(p.getExtension());
    }
}
BENCHMARK(BM_PathNameJoin);

void BM_FilesystemLexicallyNormal(benchmark::State& state) {
    std::filesystem::path root = "/home/player/.local/share/pemberlock/";
    std::string name = "levels/./world1/../world2/level07.json";
    for (auto _ : state) {
        std::filesystem::path p = (root / name).lexically_normal();
        benchmark::DoNotOptimize(p.extension());
    }
}
BENCHMARK(BM_FilesystemLexicallyNormal);

[[maybe_unused]] const bool kRatios = bench::compare({
    {"BM_CopyStream/iterations:10/real_time", "BM_Cp/iterations:10/real_time", ""},
    {"BM_CopyStream/iterations:10/real_time", "BM_ReadWrite10K/iterations:10/real_time", ""},
    {"BM_ReadAll/iterations:10/real_time", "BM_ReadOnce/iterations:10/real_time", ""},
    {"BM_ReadAll/iterations:10/real_time", "BM_ReadOnceHugePages/iterations:10/real_time", ""},
    {"BM_PathNameJoin", "BM_FilesystemLexicallyNormal", ""},
});

}  // namespace

int main(int argc, char** argv) {
    return bench::sideBySideMain(argc, argv);
}
