// The cloud storage and the assets against the local cloud on loopback:
// a get and a set with 10 and 10,000 keys in the account's hash cache (the
// cache is read again only when its file changed; a get that brings the hash
// the cache holds writes nothing, a set rewrites the file whole and syncs
// it), against the bare libcurl round trip of the same request (a new handle
// and connection each, as the client makes) and, for the set, that round
// trip plus the plain durable write of a file the size of the cache (write,
// fsync, rename, folder sync); and a load of 100 current assets (one
// metadata request, then a registry read and a file open per asset),
// against the bare metadata request plus open and fstat of the 100 files.
// Run it pinned to one core: the times are real times.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/SideBySide.h"
#include "cloud/core/LocalStorage.h"
#include "cloud/storage/Assets.h"
#include "cloud/storage/Storage.h"
#include "cloud/storage/StorageImpl.h"
#include "engine/io/AppFolders.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/event/Queue.h"
#include "engine/util/JSON.h"
#include "testing/TempDir.h"
#include "testing/cloud/CdnService.h"
#include "testing/cloud/CloudServices.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/StorageService.h"
#include "testing/cloud/TestIdentity.h"

namespace {

using namespace std::chrono_literals;

class Account : public localcloud::TestIdentity {
public:
    Account(localcloud::LocalCloud& cloud, std::string id)
        : TestIdentity(cloud.address(), "app1", [&cloud, id] { return cloud.tokens().issue("access", id, 0, 3600s).value; }),
          m_id(std::move(id)) {}
    std::string getAccountId() override { return m_id; }

private:
    std::string m_id;
};

// One cloud and one app-data folder for the whole run.
struct World {
    testing_support::TempDir dir;
    localcloud::LocalCloud cloud;
    std::string token;
    World() {
        io::setAppDataRoot(dir.path() + "/");
        localcloud::addCloudServices(cloud);
        cloud.start();
        token = cloud.tokens().issue("access", "bare", 0, 3600s).value;
    }
};

World& world() {
    static World* w = new World;
    return *w;
}

// An account whose hash cache holds `keys` keys, one of them "k" (stored on the cloud too).
lang::Ptr<Account> accountWith(int keys) {
    const std::string id = "acc" + std::to_string(keys);
    lang::Ptr<Account> account(new Account(world().cloud, id));
    const std::string hash =
        world().cloud.service<localcloud::StorageService>().write(id, "[my]/[client]/k", "value", "SDKv1");
    // The file written once, as the cache would hold it after that many keys.
    util::JSON hashes;
    for (int i = 0; i < keys - 1; ++i) hashes["[my]/[client]/other" + std::to_string(i)] = "h";
    hashes["[my]/[client]/k"] = hash;
    util::JSON document;
    document["hashes"] = hashes;
    qcs::LocalStorage(qcs::StorageImpl::getHashFileName(account.get())).setContent(document.toString(0));
    return account;
}

size_t collect(char* data, size_t size, size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

// One request through a fresh libcurl handle; the status, 0 when none came.
long bareRequest(const std::string& url, const std::string* form = nullptr) {
    CURL* curl = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, ("X-Access-Token: " + world().token).c_str());
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    if (form) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form->c_str());
    long status = 0;
    if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return status;
}

void pumpUntil(const bool& done) {
    while (!done) {
        lang::event::process(0);
        std::this_thread::yield();  // leave the core to the worker
    }
}

void BM_StorageGet(benchmark::State& state) {
    lang::Ptr<Account> account = accountWith(static_cast<int>(state.range(0)));
    qcs::Storage storage(account.get(), qcs::Storage::KEY_SCOPE_CLIENT);
    for (auto _ : state) {
        bool done = false, ok = false;
        storage.get(
            "k", [&](const std::string&, const std::string&) { done = ok = true; },
            [&](const std::string&, qcs::Storage::ErrorCode) { done = true; });
        pumpUntil(done);
        if (!ok) state.SkipWithError("get failed");
    }
}
BENCHMARK(BM_StorageGet)->Arg(10)->Arg(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_StorageSet(benchmark::State& state) {
    lang::Ptr<Account> account = accountWith(static_cast<int>(state.range(0)));
    qcs::Storage storage(account.get(), qcs::Storage::KEY_SCOPE_CLIENT);
    for (auto _ : state) {
        bool done = false, ok = false;
        storage.set(
            "k", "value", [&](const std::string&) { done = ok = true; },
            [&](const std::string&, qcs::Storage::ErrorCode, const std::string&, const std::string&) { done = true; },
            qcs::Storage::UPLOAD_PLAIN);
        pumpUntil(done);
        if (!ok) state.SkipWithError("set failed");
    }
}
BENCHMARK(BM_StorageSet)->Arg(10)->Arg(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The anchors: the same read and the same write as bare requests, on this thread.
void BM_BareStorageGet(benchmark::State& state) {
    world().cloud.service<localcloud::StorageService>().write("bare", "[my]/[client]/k", "value", "SDKv1");
    const std::string url = world().cloud.address() + "/storage/1.0/state?key=%5Bmy%5D%2F%5Bclient%5D%2Fk";
    for (auto _ : state)
        if (bareRequest(url) != 200) state.SkipWithError("bare get failed");
}
BENCHMARK(BM_BareStorageGet)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BareStorageSet(benchmark::State& state) {
    const std::string url = world().cloud.address() + "/storage/1.0/state";
    const std::string form = "key=%5Bmy%5D%2F%5Bclient%5D%2Fk&value=value&encoding=SDKv1&hash=&force=true";
    for (auto _ : state)
        if (bareRequest(url, &form) != 200) state.SkipWithError("bare set failed");
}
BENCHMARK(BM_BareStorageSet)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The least a set that remembers its hash durably does: the bare write, then
// the cache file's bytes written, synced and renamed into place.
void BM_BareStorageSetAndSave(benchmark::State& state) {
    lang::Ptr<Account> account = accountWith(static_cast<int>(state.range(0)));
    const std::string file = world().dir.path() + "/" + qcs::StorageImpl::getHashFileName(account.get());
    struct stat st {};
    ::stat(file.c_str(), &st);
    const std::string bytes(static_cast<size_t>(st.st_size), 'z');
    const std::string target = world().dir.path() + "/bare-hashes", temporary = target + ".tmp";
    const std::string url = world().cloud.address() + "/storage/1.0/state";
    const std::string form = "key=%5Bmy%5D%2F%5Bclient%5D%2Fk&value=value&encoding=SDKv1&hash=&force=true";
    for (auto _ : state) {
        if (bareRequest(url, &form) != 200) state.SkipWithError("bare set failed");
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
            ::fsync(fd) != 0) {
            state.SkipWithError("write failed");
            if (fd >= 0) ::close(fd);
            break;
        }
        ::close(fd);
        std::rename(temporary.c_str(), target.c_str());
        const int folder = ::open(world().dir.path().c_str(), O_RDONLY | O_DIRECTORY);
        ::fsync(folder);
        ::close(folder);
    }
    state.counters["file_bytes"] = static_cast<double>(st.st_size);
}
BENCHMARK(BM_BareStorageSetAndSave)->Arg(10)->Arg(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();

constexpr int kAssets = 100;

std::vector<std::string> currentAssets() {
    static std::vector<std::string>* names = [] {
        auto* list = new std::vector<std::string>;
        for (int i = 0; i < kAssets; ++i) {
            list->push_back("asset" + std::to_string(i));
            world().cloud.service<localcloud::CdnService>().put(list->back(), std::string(1000, char('a' + i % 26)));
        }
        lang::Ptr<Account> account(new Account(world().cloud, "assets"));
        qcs::Assets(account.get(), 0).load(*list);
        return list;
    }();
    return *names;
}

void BM_LoadCurrentAssets(benchmark::State& state) {
    const std::vector<std::string> names = currentAssets();
    lang::Ptr<Account> account(new Account(world().cloud, "assets"));
    for (auto _ : state) {
        qcs::Assets assets(account.get(), 0);
        if (assets.load(names).size() != names.size()) state.SkipWithError("load failed");
    }
}
BENCHMARK(BM_LoadCurrentAssets)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The anchor: the metadata request alone, then opening every copy.
void BM_BareMetadataAndOpens(benchmark::State& state) {
    const std::vector<std::string> names = currentAssets();
    std::string url = world().cloud.address() + "/assets/2.0/asset";
    for (size_t i = 0; i < names.size(); ++i) url += (i ? "&" : "?") + std::string("assetNames=") + names[i];
    for (auto _ : state) {
        if (bareRequest(url) != 200) state.SkipWithError("bare get failed");
        for (const std::string& name : names) {
            const int fd = ::open((world().dir.path() + "/assets_service/" + name).c_str(), O_RDONLY);
            struct stat st {};
            if (fd < 0 || ::fstat(fd, &st) != 0) state.SkipWithError("no copy");
            benchmark::DoNotOptimize(st.st_size);
            if (fd >= 0) ::close(fd);
        }
    }
}
BENCHMARK(BM_BareMetadataAndOpens)->Unit(benchmark::kMicrosecond)->UseRealTime();

[[maybe_unused]] const bool kRatios = bench::compare({
    {"BM_StorageGet/10/real_time", "BM_BareStorageGet/real_time", ""},
    {"BM_StorageGet/10000/real_time", "BM_BareStorageGet/real_time", ""},
    {"BM_StorageSet/10/real_time", "BM_BareStorageSet/real_time", ""},
    {"BM_StorageSet/10000/real_time", "BM_BareStorageSet/real_time", ""},
    {"BM_StorageSet/10/real_time", "BM_BareStorageSetAndSave/10/real_time", ""},
    {"BM_StorageSet/10000/real_time", "BM_BareStorageSetAndSave/10000/real_time", ""},
    {"BM_LoadCurrentAssets/real_time", "BM_BareMetadataAndOpens/real_time", ""},
});

}  // namespace

int main(int argc, char** argv) {
    return bench::sideBySideMain(argc, argv);
}
