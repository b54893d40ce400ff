// The payment object over the real store provider (the provider factory's
// default, over the local store) and the local cloud.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cloud/payment/Payment.h"
#include "cloud/payment/tests/PaymentFacadeSupport.h"
#include "cloud/payment/tests/StoreTestSupport.h"
#include "testing/cloud/CloudServices.h"

namespace {

using namespace payment_test;
using namespace store_test;
using qcs::payment::Payment;
using qcs::payment::PurchaseInfo;

class PaymentStoreTest : public ::testing::Test {
protected:
    // The services are added before the cloud starts, and the catalogue is filled before a payment
    // object can ask for it. The device identity comes last because it is made against the running
    // cloud.
    void SetUp() override {
        localcloud::addCloudServices(cloud);
        cloud.start();
        cloud.service<localcloud::CatalogService>().setProducts("iOSStore", catalogOfThree());
        device = deviceIdentity(cloud);
    }
    // The payment object goes first, while the loop, cloud and store are still there. Ten passes
    // then let work it left behind run out before the store is taken away.
    void TearDown() override {
        payment.reset();
        run(10);
        pf::SimStore::set(nullptr);
    }
    void useStore(const std::string& configuration) { pf::SimStore::set(makeStore(configuration)); }
    // Turns the main loop before each check, so that work from both the loop and the frames can
    // move on while waiting. False means the condition was not met, which is why the tests assert
    // the result.
    bool until(const std::function<bool()>& done) {
        return frames.until([&] {
            loop.turn(false);
            return done();
        });
    }
    void run(int passes) {
        for (int i = 0; i < passes; ++i) {
            loop.turn(false);
            frames.run(1);
        }
    }
    // SUCCESS from initialize() just says that the selection has begun. Waiting for either
    // callback lets an error end the wait at once, so a true result still leaves the test to check
    // which one came.
    bool select() {
        payment = std::make_unique<Payment>(device.get(), "", "");
        EXPECT_EQ(payment->initialize(heard.selected(), heard.error(), heard.status()), Payment::SUCCESS);
        return until([&] { return heard.count("selected") + heard.count("error") > 0; });
    }
    // Falls back to a bare product when the catalogue lacks the id, so that a test can still call
    // buy() and look at its answer.
    qcs::catalog::Product item(const std::string& id) {
        for (const auto& p : payment->getCatalog())
            if (p.getId() == id) return p;
        return product(id);
    }

    // Members are destroyed from the bottom up: payment goes before the identity it was given, and
    // heard, which is built on frames, goes before frames.
    cloud_test::AppDataFolder appData;
    framework::MainLoop loop;
    localcloud::LocalCloud cloud;
    lang::Ptr<localcloud::TestIdentity> device;
    Frames frames;
    Heard heard{frames};
    std::unique_ptr<Payment> payment;
};

TEST_F(PaymentStoreTest, TheStoreSellsWhatItDescribes) {
    useStore(storeConfiguration());
    ASSERT_TRUE(select());
    ASSERT_EQ(heard.names(), std::vector<std::string>{"selected"});
    EXPECT_EQ(heard.entries[0].text, "iOSStore");
    // The store needs earlier purchases restored and restores them itself.
    EXPECT_EQ(payment->supportsAutomaticRestore(), Payment::RESTORE_NEEDED | Payment::RESTORES_AUTOMATICALLY);
    std::vector<std::string> ids;
    for (const auto& p : payment->getCatalog()) ids.push_back(p.getId());
    // The cloud lists three products and the store describes two of them, so the third cannot be
    // sold and is left out.
    EXPECT_EQ(ids, (std::vector<std::string>{"coins100", "noads"}));
    EXPECT_EQ(item("coins100").getPrice(), "0,99 €");
    EXPECT_TRUE(payment->isEnabled());
}

TEST_F(PaymentStoreTest, ABuyThroughTheStoreAndTheServer) {
    useStore(storeConfiguration());
    ASSERT_TRUE(select());
    // Drops the entries from the selection, so that counts and positions below belong to the
    // purchase alone.
    heard.entries.clear();
    ASSERT_EQ(payment->buy(item("coins100"), heard.status("bought"), heard.failure(), nullptr), Payment::SUCCESS);
    ASSERT_TRUE(until([&] { return heard.count("bought") + heard.count("failure") > 0; }));
    // A few more passes give a second callback the chance to show up, which the count of 1 would
    // catch.
    run(5);
    ASSERT_EQ(heard.count("bought"), 1u);
    const Heard::Entry& bought = *heard.first("bought");
    // The status update is expected directly before the end of the list, and in the same pass as
    // the bought callback, so a listener sees both together.
    const Heard::Entry& status = heard.entries[heard.entries.size() - 2];
    EXPECT_EQ(status.what, "status");
    EXPECT_EQ(status.code, PurchaseInfo::PURCHASED);
    EXPECT_EQ(status.pass, bought.pass);
    EXPECT_EQ(bought.text, "coins100");
    auto& ledger = cloud.service<localcloud::PaymentBrokerService>();
    ASSERT_EQ(ledger.vouchers().size(), 1u);
    EXPECT_EQ(ledger.vouchers()[0].productToken, "token-coins100");
    EXPECT_TRUE(pf::SimStore::get()->getTransactions().empty()) << "the store transaction is finished";
}

TEST_F(PaymentStoreTest, ACancelledStorePaymentFails) {
    // Adds the third product to the store's own list, which makes it buyable, with an outcome that
    // ends in a cancelled payment.
    useStore(storeConfiguration(R"(, {"id": "app.tessel.gems", "title": "Gems", "description": "Shiny",
                                      "price": 4.99, "priceText": "4,99 €", "outcome": "cancelled"})"));
    ASSERT_TRUE(select());
    heard.entries.clear();
    ASSERT_EQ(payment->buy(item("gems"), heard.status("bought"), heard.failure(), nullptr), Payment::SUCCESS);
    ASSERT_TRUE(until([&] { return heard.count("failure") == 1; }));
    EXPECT_EQ(heard.first("failure")->code, PurchaseInfo::CANCELLED);
    EXPECT_EQ(heard.count("bought"), 0u);
    // A cancelled payment has nothing to verify, so the server must hold no voucher for it.
    EXPECT_TRUE(cloud.service<localcloud::PaymentBrokerService>().vouchers().empty());
}

TEST_F(PaymentStoreTest, ARestoreThroughTheStore) {
    useStore(storeConfiguration("", R"(, "restorable": ["app.tessel.noads"])"));
    ASSERT_TRUE(select());
    heard.entries.clear();
    ASSERT_EQ(payment->restore(heard.selected("restored"), heard.error("restore failed"), heard.status()),
              Payment::SUCCESS);
    ASSERT_TRUE(until([&] { return heard.count("restored") + heard.count("restore failed") > 0; }));
    ASSERT_EQ(heard.count("restored"), 1u);
    const Heard::Entry* restored = nullptr;
    for (const auto& e : heard.entries)
        if (e.what == "status" && e.code == PurchaseInfo::RESTORED) restored = &e;
    ASSERT_NE(restored, nullptr) << "the restored purchase comes before the end of the restore";
    EXPECT_EQ(restored->text, "noads");
    // The closing callback comes last: a caller may take it as the sign that the restored
    // purchases have been reported.
    EXPECT_EQ(heard.names().back(), "restored");
}

TEST_F(PaymentStoreTest, ARestoreTheStoreFails) {
    useStore(storeConfiguration("", R"(, "restoreError": 5)"));
    ASSERT_TRUE(select());
    heard.entries.clear();
    ASSERT_EQ(payment->restore(heard.selected("restored"), heard.error("restore failed"), heard.status()),
              Payment::SUCCESS);
    ASSERT_TRUE(until([&] { return heard.count("restore failed") == 1; }));
    EXPECT_EQ(heard.first("restore failed")->code, Payment::ERROR_RESTORE);
    // The failed restore must leave nothing in progress, or a second one would not be accepted.
    // Callbacks are optional here.
    EXPECT_EQ(payment->restore(nullptr, nullptr, nullptr), Payment::SUCCESS);
}

TEST_F(PaymentStoreTest, PaymentsSwitchedOffOnTheDevice) {
    useStore(storeConfiguration("", R"(, "canMakePayments": false)"));
    ASSERT_TRUE(select());
    EXPECT_FALSE(payment->isEnabled());
    // The refusal is the return value itself, so there is no callback to wait for. Selecting the
    // store still succeeds with payments switched off.
    EXPECT_EQ(payment->buy(item("coins100"), heard.status(), heard.failure(), nullptr),
              Payment::ERROR_PROVIDER_DISABLED);
}

}  // namespace
