// One change of one payment transaction with 10, 100 and 1,000 transactions
// in the recovery record (and 50 KB of other settings beside it): the queue
// changes the record's entry and the registry writes its file again (JSON,
// AES-256, a temporary file, fsync, rename, folder sync),
// against the plain durable write of the same number of bytes (write, fsync,
// rename, folder sync), which is the least any atomic save of that file does,
// and against that write with the encryption its file is kept in.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/DurableWrite.h"
#include "bench/support/SideBySide.h"
#include "cloud/payment/PaymentQueue.h"
#include "cloud/payment/PaymentQueueListener.h"
#include "cloud/payment/PaymentTransaction.h"
#include "cloud/payment/RecoveryRecord.h"
#include "cloud/payment/catalog/Product.h"
#include "engine/io/AppFolders.h"
#include "engine/util/AES.h"
#include "engine/util/JSON.h"
#include "engine/util/RegistryAccessor.h"
#include "testing/TempDir.h"

namespace {

struct NoReports : qcs::payment::PaymentQueueListener {
    void onPaymentQueueReady(bool) override {}
    void onTransactionUpdated(const qcs::payment::Purchase&) override {}
    void onPurchaseLimitExceeded() override {}
};

qcs::catalog::Product product() {
    util::JSON json(util::JSON::ObjectType{});
    json["productId"] = "coins100";
    json["productType"] = "CURRENCY";
    json["productToken"] = "token-coins100";
    json["providerProductId"] = "app.tessel.coins100";
    return qcs::catalog::Product(json);
}

// A registry holding count transactions and 50 KB of other settings; the
// size of its file.
long long prepare(testing_support::TempDir& dir, qcs::payment::PaymentQueue* queue, int count,
                  lang::Ptr<qcs::payment::PaymentTransaction>& changed) {
    io::setAppDataRoot(dir.path() + "/");
    util::JSON transactions(util::JSON::ObjectType{});
    for (int i = 0; i < count; ++i) {
        lang::Ptr<qcs::payment::PaymentTransaction> t(new qcs::payment::PaymentTransaction(queue, "iOSStore", product()));
        t->setPurchaseId("store-" + std::to_string(i));
        t->setData({{"receipt-data", std::string(200, 'R')}});
        transactions[t->getId()] = t->toJSON();
        if (i == 0) changed = t;
    }
    {
        util::RegistryAccessor registry;
        registry.getRoot()["cloud"]["other"] = std::string(50 * 1024, 'x');
    }
    qcs::payment::RecoveryRecord::save(transactions);
    struct stat st {};
    stat((dir.path() + "/" + util::RegistryAccessor::FILE_NAME).c_str(), &st);
    return st.st_size;
}

// A queue over a registry of state.range(0) transactions in a folder of its own.
struct Setup {
    explicit Setup(benchmark::State& state) : queue(new qcs::payment::PaymentQueue(&reports, nullptr, nullptr)) {
        bytes = prepare(dir, queue.get(), static_cast<int>(state.range(0)), changed);
        state.counters["file_bytes"] = static_cast<double>(bytes);
    }
    testing_support::TempDir dir;
    NoReports reports;
    lang::Ptr<qcs::payment::PaymentQueue> queue;
    lang::Ptr<qcs::payment::PaymentTransaction> changed;
    long long bytes = 0;
};

void BM_TransactionChange(benchmark::State& state) {
    Setup setup(state);
    // A real change each time (the purchase id flips), so every call writes.
    int n = 0;
    for (auto _ : state) {
        setup.changed->setPurchaseId(++n % 2 ? "store-0a" : "store-0b");
        setup.queue->onTransactionChanged(setup.changed.get());
    }
}

void BM_PlainWriteRename(benchmark::State& state) {
    Setup setup(state);
    const testing_support::TempDir& dir = setup.dir;
    const std::string data(static_cast<size_t>(setup.bytes), 'z');
    for (auto _ : state) {
        if (!bench::durableWrite(dir.path(), "plain", data.data(), data.size())) {
            state.SkipWithError("write failed");
            break;
        }
    }
}

// The least a save of this registry does: its whole text encrypted once
// (AES-256-CBC, as its file is kept), then the same durable write.
void BM_EncryptWriteRename(benchmark::State& state) {
    Setup setup(state);
    const testing_support::TempDir& dir = setup.dir;
    const std::vector<uint8_t> text(static_cast<size_t>(setup.bytes), 'z');
    const util::AES cipher(std::vector<uint8_t>(32, 7), util::AES::KEY_LENGTH_256, util::AES::PAD_MODE_RANDOM);
    std::vector<uint8_t> data;
    for (auto _ : state) {
        cipher.encrypt(text, data);
        if (!bench::durableWrite(dir.path(), "plain", data.data(), data.size())) {
            state.SkipWithError("write failed");
            break;
        }
    }
}

[[maybe_unused]] const bool kRatios = bench::compare({
    {"BM_TransactionChange/10/real_time", "BM_PlainWriteRename/10/real_time", ""},
    {"BM_TransactionChange/100/real_time", "BM_PlainWriteRename/100/real_time", ""},
    {"BM_TransactionChange/1000/real_time", "BM_PlainWriteRename/1000/real_time", ""},
    {"BM_TransactionChange/10/real_time", "BM_EncryptWriteRename/10/real_time", ""},
    {"BM_TransactionChange/1000/real_time", "BM_EncryptWriteRename/1000/real_time", ""},
});

}  // namespace

BENCHMARK(BM_TransactionChange)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PlainWriteRename)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_EncryptWriteRename)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
    return bench::sideBySideMain(argc, argv);
}
