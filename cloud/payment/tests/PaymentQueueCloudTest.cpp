#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cloud/payment/CloudPurchaseHandler.h"
#include "cloud/payment/PaymentBroker.h"
#include "cloud/payment/PaymentQueue.h"
#include "cloud/payment/RecoveryRecord.h"
#include "cloud/payment/catalog/Catalog.h"
#include "cloud/payment/tests/PaymentTestSupport.h"
#include "engine/io/AppFolders.h"
#include "testing/cloud/CloudServices.h"

extern char** environ;

namespace {

using namespace payment_test;
using localcloud::ScriptedAnswer;
using qcs::payment::PaymentQueue;
using qcs::payment::PurchaseInfo;
using qcs::payment::RecoveryRecord;
using testing_support::pumpUntil;
using FSM = qcs::payment::PaymentTransactionFSM;

const char* const PURCHASE_ROUTE = "/wallet/3.0/paymentBroker/purchase";

// What the payment implementation builds: catalog, store provider, broker,
// purchase handler and queue, over one account identity.
struct PaymentStack {
    explicit PaymentStack(qcs::Identity* identity)
        : catalog(identity, ""),
          provider(new TestStoreProvider(&catalog)),
          broker(new qcs::payment::PaymentBroker(identity)),
          handler(new qcs::payment::CloudPurchaseHandler(broker.get())),
          queue(new PaymentQueue(&listener, provider.get(), handler.get())) {}
    ~PaymentStack() { queue->close(); }

    // Initializes the provider and resumes the queue, as a start does.
    bool start(qcs::Identity* identity) {
        queue->loadTransactions();
        bool initialized = false;
        provider->initialize(identity, [&](qcs::payment::PaymentProvider*, qcs::payment::PaymentProvider::Status s) {
            initialized = s == 0;
        });
        if (!pumpUntil([&] { return initialized; })) return false;
        provider->setPurchaseListener(queue.get());
        queue->resume();
        return pumpUntil([&] { return !listener.ready.empty(); });
    }
    const qcs::catalog::Product& coins() { return provider->getProducts().at(0); }

    qcs::catalog::Catalog catalog;
    RecordingQueueListener listener;
    lang::Ptr<TestStoreProvider> provider;
    lang::Ptr<qcs::payment::PaymentBroker> broker;
    lang::Ptr<qcs::payment::CloudPurchaseHandler> handler;
    lang::Ptr<PaymentQueue> queue;
};

class PaymentQueueCloudTest : public ::testing::Test {
protected:
    void SetUp() override {
        localcloud::addCloudServices(cloud);
        cloud.start();
        account = lang::Ptr<AccountIdentity>(new AccountIdentity(cloud, "account1"));
    }
    localcloud::PaymentBrokerService& ledger() { return cloud.service<localcloud::PaymentBrokerService>(); }
    bool recordEmpty() {
        util::JSON record = RecoveryRecord::load();
        return record.isNull() || record.getObject().empty();
    }

    cloud_test::AppDataFolder appData;
    localcloud::LocalCloud cloud;
    lang::Ptr<AccountIdentity> account;
};

TEST_F(PaymentQueueCloudTest, BuyConfirmWithTheServerAndClose) {
    PaymentStack stack(account.get());
    ASSERT_TRUE(stack.start(account.get()));
    EXPECT_EQ(stack.listener.ready, std::vector<bool>{true});
    EXPECT_EQ(stack.coins().getId(), "coins100");

    stack.queue->purchase(stack.provider.get(), stack.coins());
    stack.provider->reportPurchased(stack.coins(), "store-1");
    EXPECT_FALSE(recordEmpty());
    ASSERT_TRUE(pumpUntil([&] { return stack.queue->getTransactions().empty(); }));

    auto purchases = cloud.journal(PURCHASE_ROUTE);
    ASSERT_EQ(purchases.size(), 1u);
    EXPECT_EQ(purchases[0].json["productToken"], "token-coins100");
    EXPECT_EQ(purchases[0].json["provider"], "iOSStore");
    ASSERT_EQ(ledger().vouchers().size(), 1u);
    ASSERT_FALSE(stack.listener.updates.empty());
    const auto& last = stack.listener.updates.back();
    EXPECT_EQ(last.getStatus(), PurchaseInfo::PURCHASED);
    EXPECT_EQ(last.getVoucherId(), ledger().vouchers()[0].id);
    EXPECT_EQ(last.getReceiptId(), ledger().vouchers()[0].receiptId);
    EXPECT_EQ(stack.provider->finished, std::vector<std::string>{"store-1"});
    EXPECT_TRUE(recordEmpty());
}

TEST_F(PaymentQueueCloudTest, ASecondQueueResumesWithOneMoreVerification) {
    {
        PaymentStack first(account.get());
        ASSERT_TRUE(first.start(account.get()));
        cloud.script("POST", PURCHASE_ROUTE, {ScriptedAnswer::code(503, "busy")});
        first.queue->purchase(first.provider.get(), first.coins());
        first.provider->reportPurchased(first.coins(), "store-1");
        // The server did not judge it: a connection error, and a retry waits.
        ASSERT_TRUE(pumpUntil([&] {
            return !first.listener.updates.empty() &&
                   first.listener.updates.back().getStatus() == PurchaseInfo::CONNECTION_ERROR;
        }));
        EXPECT_EQ(first.queue->getTransactions().at(0)->getStateId(), FSM::Confirming);
    }  // the game stops before the retry
    ASSERT_EQ(cloud.journal(PURCHASE_ROUTE).size(), 1u);
    EXPECT_TRUE(ledger().vouchers().empty());

    // The verdict takes a while; meanwhile the store reports the unfinished
    // purchase again, as a store does after a restart.
    cloud.script("POST", PURCHASE_ROUTE, {ScriptedAnswer::slow(std::chrono::milliseconds(300))});
    PaymentStack second(account.get());
    ASSERT_TRUE(second.start(account.get()));
    ASSERT_TRUE(pumpUntil([&] { return cloud.journal(PURCHASE_ROUTE).size() == 2u; }));
    second.provider->reportPurchased(second.coins(), "store-1");
    ASSERT_TRUE(pumpUntil([&] { return second.queue->getTransactions().empty(); }));
    EXPECT_EQ(cloud.journal(PURCHASE_ROUTE).size(), 2u);
    EXPECT_EQ(ledger().vouchers().size(), 1u);
    EXPECT_EQ(second.provider->finished, std::vector<std::string>{"store-1"});
    // Bought once, heard once: after the server's word.
    EXPECT_EQ(second.listener.statuses(), std::vector<int>{PurchaseInfo::PURCHASED});
    EXPECT_TRUE(recordEmpty());
}

TEST_F(PaymentQueueCloudTest, AnAnswerPastTheBrokersTimeOutIsRetried) {
    PaymentStack stack(account.get());
    ASSERT_TRUE(stack.start(account.get()));
    cloud.script("POST", PURCHASE_ROUTE, {ScriptedAnswer::slow(std::chrono::seconds(6))});
    stack.queue->purchase(stack.provider.get(), stack.coins());
    stack.provider->reportPurchased(stack.coins(), "store-1");
    ASSERT_TRUE(pumpUntil([&] { return stack.queue->getTransactions().empty(); }, std::chrono::seconds(40)));
    std::vector<int> statuses = stack.listener.statuses();
    ASSERT_GE(statuses.size(), 2u);
    EXPECT_EQ(statuses.front(), PurchaseInfo::CONNECTION_ERROR);
    EXPECT_EQ(statuses.back(), PurchaseInfo::PURCHASED);
    EXPECT_EQ(cloud.journal(PURCHASE_ROUTE).size(), 2u);
    // The late first request and the retry are one store purchase: one voucher.
    ASSERT_TRUE(pumpUntil([&] { return cloud.scriptedLeft() == 0 && ledger().receipts().size() == 1; }));
    EXPECT_EQ(ledger().vouchers().size(), 1u);
}

// The run that is killed is a fresh process: this same program, asked for
// this test alone, with the cloud's address, the account's token and the
// app data folder in its environment. A forked copy of this process would
// inherit locks that the cloud's threads held at the fork (the allocator's
// under a sanitizer), and its requests would wait on them for ever.
const char* const DOOMED_RUN = "TESSEL_PAYMENT_DOOMED_RUN";

// The doomed run's account: the parent's token for the parent's cloud.
class ParentsAccount : public AccountIdentity {
public:
    ParentsAccount(localcloud::LocalCloud& unused, std::string address, std::string token)
        : AccountIdentity(unused, "account1"), m_address(std::move(address)), m_token(std::move(token)) {}
    std::string getAccessToken(int) override { return m_token; }
    void clearAccessToken() override {}
    std::string getServerAddress() override { return m_address; }

private:
    const std::string m_address;
    const std::string m_token;
};

// In the doomed run: buys, and waits for the kill. Its exit code says where
// it stopped, were it to end on its own.
[[noreturn]] void buyUntilKilled(localcloud::LocalCloud& unused, const std::string& handover) {
    // The address, the token and the app data folder, a line each.
    const size_t a = handover.find('\n'), b = handover.find('\n', a + 1);
    if (a == std::string::npos || b == std::string::npos) _exit(4);
    // This run's own folder is never used, and the kill leaves no destructor to remove it.
    std::error_code ec;
    std::filesystem::remove_all(io::getAppDataRoot(), ec);
    io::setAppDataRoot(handover.substr(b + 1));
    lang::Ptr<ParentsAccount> account(new ParentsAccount(unused, handover.substr(0, a), handover.substr(a + 1, b - a - 1)));
    PaymentStack stack(account.get());
    if (!stack.start(account.get())) _exit(2);
    stack.queue->purchase(stack.provider.get(), stack.coins());
    stack.provider->reportPurchased(stack.coins(), "store-1");
    pumpUntil([] { return false; }, std::chrono::seconds(60));
    _exit(3);
}

pid_t startDoomedRun(const std::string& handover) {
    std::error_code ec;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec) return -1;
    std::string filter = "--gtest_filter=PaymentQueueCloudTest.KilledBeforeTheVerdictCompletesOnceAtTheNextStart";
    std::vector<char*> argv = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, DOOMED_RUN, std::strlen(DOOMED_RUN)) != 0) env.emplace_back(*e);
    env.push_back(std::string(DOOMED_RUN) + "=" + handover);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    return posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), envp.data()) == 0 ? pid : -1;
}

TEST_F(PaymentQueueCloudTest, KilledBeforeTheVerdictCompletesOnceAtTheNextStart) {
    if (const char* handover = std::getenv(DOOMED_RUN)) buyUntilKilled(cloud, handover);
    // The verdict is held back until the first run is dead.
    cloud.script("POST", PURCHASE_ROUTE, {ScriptedAnswer::slow(std::chrono::seconds(2))});
    // Tokens are issued here: the doomed run's own cloud is not the one it talks to.
    const std::string token = account->getAccessToken(0);
    const pid_t child = startDoomedRun(cloud.address() + "\n" + token + "\n" + io::getAppDataRoot());
    ASSERT_GT(child, 0);
    const bool sent = cloud.waitForRequests(1, std::chrono::seconds(30)) &&
                      pumpUntil([&] { return !cloud.journal(PURCHASE_ROUTE).empty(); }, std::chrono::seconds(30));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(sent);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the doomed run ended on its own with " << WEXITSTATUS(status);
    EXPECT_FALSE(recordEmpty());

    PaymentStack rerun(account.get());
    ASSERT_TRUE(rerun.start(account.get()));
    ASSERT_TRUE(pumpUntil([&] { return rerun.queue->getTransactions().empty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(rerun.listener.updates.back().getStatus(), PurchaseInfo::PURCHASED);
    EXPECT_EQ(rerun.provider->finished, std::vector<std::string>{"store-1"});
    EXPECT_TRUE(recordEmpty());
    // Whether or not the first request reached the ledger: one voucher.
    ASSERT_TRUE(pumpUntil([&] { return cloud.scriptedLeft() == 0; }));
    pumpUntil([] { return false; }, std::chrono::milliseconds(2500));
    EXPECT_EQ(ledger().vouchers().size(), 1u);
    EXPECT_EQ(ledger().receipts().size(), 1u);
}

}  // namespace
