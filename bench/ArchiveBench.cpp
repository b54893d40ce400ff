// Unpacking one 7z entry from memory with io::ZipFileInputStream, against
// `bsdtar -xOf` on the same file (process start included) and against
// libarchive called directly, which is what bsdtar does inside.
//
// Side by side (bench/support/SideBySide.h): each case in a fresh process with
// the same fixed heap settings (no mmap, no trimming) and one untimed run first
// (the counter first_ms). A case of a few iterations of 200 ms in a shared
// process measured its order and the fresh mappings of its 10 MB buffers more
// than the unpacking; real time, so run it pinned on a quiet core.
#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <malloc.h>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/FirstRun.h"
#include "bench/support/SideBySide.h"
#include "engine/io/MemoryAliasInputStream.h"
#include "engine/io/Streams.h"
#include "engine/io/ZipFileInputStream.h"
#include "engine/lang/Ptr.h"

namespace {

constexpr int kSolidEntries = 50;

struct Fixture {
    std::string dir;
    std::string big;    // one 10 MB entry, LZMA2
    std::string solid;  // 50 entries of 200 KB in one solid block

    Fixture() {
        char tmpl[] = "/tmp/tessel-archive-bench-XXXXXX";
        if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
        dir = tmpl;
        uint32_t x = 12345;
        auto text = [&x](size_t n) {
            static const char* words[] = {"block", "sling", "tower", "pig",  "wood",   "stone",
                                          "glass", "score", "level", "bird", "launch", "joint",
                                          "body",  "world", "step",  "force"};
            std::string s;
            while (s.size() < n) {
                x = x * 1103515245u + 12345u;
                s += words[(x >> 16) & 15];
                s += (x >> 8) % 7 == 0 ? "\n" : " ";
                s += std::to_string((x >> 4) % 1000);
                s += ' ';
            }
            return s;
        };
        write("big.txt", text(10 << 20));
        std::string names;
        for (int i = 0; i < kSolidEntries; ++i) {
            const std::string name = std::string("e").append(std::to_string(i));
            write(name, text(200 << 10));
            names.append(" ").append(name);
        }
        run("7zz a -t7z big.7z big.txt");
        run("7zz a -t7z -ms=on solid.7z" + names);
        big = read("big.7z");
        solid = read("solid.7z");
    }
    ~Fixture() {
        std::string command = "rm -rf '";
        command.append(dir).append("'");
        std::system(command.c_str());
    }

    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(std::string(dir).append("/").append(name), std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) {
        std::ifstream in(std::string(dir).append("/").append(name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    void run(const std::string& command) {
        // Appended piece by piece: g++ 12 at -O3 warns falsely about chained string +.
        std::string full = "cd '";
        full.append(dir).append("' && ").append(command).append(" > /dev/null");
        if (std::system(full.c_str()) != 0) throw std::runtime_error("failed: " + command);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

size_t ours(const std::string& archive, int index) {
    io::MemoryAliasInputStream stream(archive.data(), int(archive.size()), "");
    io::ZipFileInputStream zip(stream, io::ZipFileInputStream::KIND_7ZIP);
    lang::Ptr<io::ZipEntryInputStream> entry(zip.getEntry(index));
    return io::readAll(*entry).size();
}

size_t direct(const std::string& archiveBytes, int index) {
    archive* a = archive_read_new();
    archive_read_support_format_7zip(a);
    archive_read_open_memory(a, archiveBytes.data(), archiveBytes.size());
    archive_entry* e = nullptr;
    for (int i = 0; i <= index; ++i) archive_read_next_header(a, &e);
    std::vector<char> out(size_t(archive_entry_size(e)));
    size_t got = 0;
    la_ssize_t n;
    while (got < out.size() && (n = archive_read_data(a, out.data() + got, out.size() - got)) > 0)
        got += size_t(n);
    archive_read_free(a);
    return got;
}

void BM_7zEntry0_Ours(benchmark::State& state) {
    const std::string& archive = fixture().big;
    bench::measure(state, [&] { benchmark::DoNotOptimize(ours(archive, 0)); });
    state.SetBytesProcessed(int64_t(state.iterations()) * (10 << 20));
}

void BM_7zEntry0_LibarchiveDirect(benchmark::State& state) {
    const std::string& archive = fixture().big;
    bench::measure(state, [&] { benchmark::DoNotOptimize(direct(archive, 0)); });
    state.SetBytesProcessed(int64_t(state.iterations()) * (10 << 20));
}

void BM_7zEntry0_Bsdtar(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) f.run("bsdtar -xOf big.7z");
    state.SetBytesProcessed(int64_t(state.iterations()) * (10 << 20));
}

void BM_7zSolidLastEntry_Ours(benchmark::State& state) {
    const std::string& archive = fixture().solid;
    bench::measure(state, [&] { benchmark::DoNotOptimize(ours(archive, kSolidEntries - 1)); });
}

void BM_7zSolidLastEntry_LibarchiveDirect(benchmark::State& state) {
    const std::string& archive = fixture().solid;
    bench::measure(state, [&] { benchmark::DoNotOptimize(direct(archive, kSolidEntries - 1)); });
}

void BM_7zSolidLastEntry_Bsdtar(benchmark::State& state) {
    Fixture& f = fixture();
    const std::string command = "bsdtar -xOf solid.7z e" + std::to_string(kSolidEntries - 1);
    for (auto _ : state) f.run(command);
}

[[maybe_unused]] const bool kRatios = bench::compare({
    {"BM_7zEntry0_Ours/min_time:2.000/real_time", "BM_7zEntry0_LibarchiveDirect/min_time:2.000/real_time", "first_ms"},
    {"BM_7zEntry0_Ours/min_time:2.000/real_time", "BM_7zEntry0_Bsdtar/min_time:2.000/real_time", ""},
    {"BM_7zSolidLastEntry_Ours/min_time:2.000/real_time",
     "BM_7zSolidLastEntry_LibarchiveDirect/min_time:2.000/real_time", "first_ms"},
});

// Fixed in every case's process (see the top).
[[maybe_unused]] const bool kHeapSettings = bench::inChild() && mallopt(M_MMAP_MAX, 0) &&
                                            mallopt(M_TRIM_THRESHOLD, 1 << 30);

}  // namespace

BENCHMARK(BM_7zEntry0_Ours)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_7zEntry0_LibarchiveDirect)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_7zEntry0_Bsdtar)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_7zSolidLastEntry_Ours)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_7zSolidLastEntry_LibarchiveDirect)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_7zSolidLastEntry_Bsdtar)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

int main(int argc, char** argv) {
    return bench::sideBySideMain(argc, argv);
}
