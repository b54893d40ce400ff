// The payment object with an account identity: the cloud wallet, the
// reward catalog, pending voucher consumes, codes and rewards.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cloud/payment/Payment.h"
#include "cloud/payment/PaymentImpl.h"
#include "cloud/payment/catalog/CatalogImpl.h"
#include "cloud/payment/tests/PaymentFacadeSupport.h"
#include "cloud/payment/wallet/Wallet.h"
#include "testing/cloud/CloudServices.h"
#include "testing/cloud/CodesService.h"
#include "testing/cloud/WalletService.h"

namespace {

using namespace payment_test;
using localcloud::ScriptedAnswer;
using qcs::payment::Payment;
using qcs::payment::PaymentImpl;
using qcs::payment::PaymentProvider;
using qcs::payment::PurchaseInfo;
using qcs::wallet::Wallet;

// Both the provider's catalog and the reward catalog are fetched from this path; the provider in
// the query tells them apart.
const char* const CATALOG_ROUTE = "/catalog/3.0/products";
const char* const STATE_ROUTE = "/wallet/3.0/state";
const char* const CONSUME_ROUTE = "/wallet/3.0/consume";

// Plays the whole payment object with an account: the cloud is local, the store is a
// ScriptedProvider whose events the test triggers, and callbacks are noted in heard while frames
// are run.
class PaymentAccountTest : public ::testing::Test {
protected:
    // Two catalogs are filled: "sim" for the scripted provider, with the product the tests buy,
    // and "Reward", which is fetched for the rewards.
    void SetUp() override {
        localcloud::addCloudServices(cloud);
        cloud.start();
        cloud.service<localcloud::CatalogService>().setProducts(
            "sim", nlohmann::json::array({{{"productId", "coins"}, {"productType", "CURRENCY"}, {"productToken", "t-coins"}}}));
        cloud.service<localcloud::CatalogService>().setProducts(
            "Reward", nlohmann::json::array({{{"productId", "daily"}, {"productType", "CONSUMABLE"}}}));
        account = lang::Ptr<AccountIdentity>(new AccountIdentity(cloud, "account1"));
    }
    // Runs before the fixture's members are destroyed, so the cloud is still up while the last
    // fetches end.
    void TearDown() override {
        // A catalog fetch still running asks the cloud for its token: it
        // must end before the cloud does.
        EXPECT_TRUE(frames.until([] { return qcs::catalog::CatalogImpl::fetchesRunning() == 0; }));
        frames.run(2);
    }
    // Keeps the provider it made last in the fixture, so that a test can play the store's part. An
    // empty id, which is what make() passes on, becomes "sim".
    Payment::ProviderMaker maker() {
        return [this](const std::string& id, qcs::catalog::Catalog* catalog) -> lang::Ptr<PaymentProvider> {
            provider = new ScriptedProvider(catalog, id.empty() ? "sim" : id);
            return provider;
        };
    }
    // Returns an owned object, so a test can end one payment and create the next, as a restart
    // would. Without an identity it uses account1.
    std::unique_ptr<Payment> make(qcs::Identity* identity = nullptr) {
        return std::make_unique<Payment>(identity ? identity : account.get(), "", "", maker());
    }
    // SUCCESS from initialize means the start was accepted; the outcome arrives later through a
    // callback. True is returned for a selection and for an error alike, so callers check which
    // one came. Entries already in heard count too, so clear them first when a new outcome has to
    // be awaited.
    bool select(Payment& payment) {
        EXPECT_EQ(payment.initialize(heard.selected(), heard.error(), heard.status()), Payment::SUCCESS);
        return frames.until([&] { return heard.count("selected") + heard.count("error") > 0; });
    }
    // Gives the requests in the order they arrived, with the query added where there is one.
    std::vector<std::string> paths() {
        std::vector<std::string> out;
        for (const auto& r : cloud.journal()) out.push_back(r.path + (r.query.empty() ? "" : "?" + r.query));
        return out;
    }

    cloud_test::AppDataFolder appData;
    localcloud::LocalCloud cloud;
    Frames frames;
    // Built with a reference to frames, so frames has to be declared before it.
    Heard heard{frames};
    lang::Ptr<ScriptedProvider> provider;
    lang::Ptr<AccountIdentity> account;
};

// Fixes the order of the start: the provider's catalog, the limit, the wallet, the reward catalog,
// and then one callback with the provider's id.
TEST_F(PaymentAccountTest, TheWalletAndTheRewardCatalogComeBeforeTheSelection) {
    // A value other than the usual 300, so the check at the end proves that the limit came from
    // the cloud.
    cloud.service<localcloud::PaymentBrokerService>().setAvailableLimit("account1", 120);
    auto payment = make();
    ASSERT_TRUE(select(*payment));
    ASSERT_EQ(heard.names(), std::vector<std::string>{"selected"});
    EXPECT_EQ(heard.entries[0].text, "sim");
    const std::vector<std::string> sent = paths();
    // Stops on a different number, because the following lines index into the list.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0], "/catalog/3.0/products?provider=sim");
    EXPECT_EQ(sent[1], "/wallet/3.0/paymentBroker/availableLimit");
    EXPECT_EQ(sent[2], "/wallet/3.0/state?provider=sim");
    EXPECT_EQ(sent[3], "/catalog/3.0/products?provider=Reward");
    EXPECT_EQ(payment->supportsAutomaticRestore(), Payment::ACCOUNT_IDENTITY);
    EXPECT_TRUE(payment->isEnabled());
    EXPECT_FLOAT_EQ(payment->getPurchaseLimit(), 120.0f);
}

// The two failures weigh differently: without the wallet the payment stays disabled, without the
// reward catalog it can be used although an error is reported.
TEST_F(PaymentAccountTest, FailuresOfTheWalletAndOfTheRewardCatalog) {
    {
        cloud.script("GET", STATE_ROUTE, {ScriptedAnswer::code(503, "")});
        auto payment = make();
        ASSERT_TRUE(select(*payment));
        ASSERT_EQ(heard.names(), std::vector<std::string>{"error"});
        EXPECT_EQ(heard.entries[0].code, Payment::ERROR_WALLET);
        EXPECT_FALSE(payment->isEnabled());
        // An object that is not enabled refuses in the return value, before anything is sent.
        EXPECT_EQ(payment->redeem("WELCOME", [](auto&&...) {}, [](auto&&...) {}), Payment::ERROR_NOT_INITIALIZED);
    }
    // select() counts earlier entries, so the first error would end the second wait too soon.
    heard.entries.clear();
    cloud.clearJournal();
    // The provider's catalog passes, the reward catalog fails: ready to buy
    // all the same, with the catalog's error.
    cloud.script("GET", CATALOG_ROUTE, {ScriptedAnswer::service(), ScriptedAnswer::code(503, "")});
    auto payment = make();
    ASSERT_TRUE(select(*payment));
    ASSERT_EQ(heard.names(), std::vector<std::string>{"error"});
    EXPECT_EQ(heard.entries[0].code, Payment::ERROR_CATALOG);
    EXPECT_TRUE(payment->isEnabled());
}

TEST_F(PaymentAccountTest, TheSameProviderKeepsItsWalletAnotherReplacesIt) {
    // Uses PaymentImpl directly because the test needs getWallet() to compare wallet objects.
    lang::Ptr<PaymentImpl> impl(new PaymentImpl(account.get(), "", "", maker(), nullptr));
    // Gives each start its own name in heard, so the three selections can be told apart without
    // clearing the entries in between.
    auto start = [&](const std::string& what) {
        EXPECT_EQ(impl->initialize(heard.selected(what), heard.error(), heard.status()), Payment::SUCCESS);
        return frames.until([&] { return heard.count(what) + heard.count("error") > 0; });
    };
    ASSERT_TRUE(start("first"));
    // Kept as a plain pointer, to compare whether the second start still has the same object.
    Wallet* wallet = impl->getWallet();
    ASSERT_NE(wallet, nullptr);
    EXPECT_EQ(wallet->getProvider(), "sim");
    ASSERT_TRUE(start("again"));
    EXPECT_EQ(impl->getWallet(), wallet);
    // The provider object stays and its id changes, so it is the id that decides whether the
    // wallet is replaced.
    provider->setId("other");
    ASSERT_TRUE(start("other"));
    ASSERT_NE(impl->getWallet(), nullptr);
    EXPECT_EQ(impl->getWallet()->getProvider(), "other");
    EXPECT_EQ(heard.first("other")->text, "other");
    // The last request is again one for a catalog, so the start with the new provider also runs to
    // its end.
    EXPECT_EQ(cloud.journal().back().path, CATALOG_ROUTE);
    // The test holds the PaymentImpl itself, without a Payment around it, and closes it itself.
    impl->close();
}

TEST_F(PaymentAccountTest, APendingVoucherIsConsumedOnceAfterARestart) {
    // A purchase leaves a voucher in the wallet; a run that started its
    // consume and stopped leaves the mark.
    std::string voucher;
    {
        // First run: buys a product so that the account owns a real voucher. Leaving the block
        // destroys the payment.
        auto payment = make();
        ASSERT_TRUE(select(*payment));
        // SUCCESS means that the purchase has begun. The "bought" callback follows after the test
        // has played the store's answer with reportBought.
        ASSERT_EQ(payment->buy(provider->product("coins"), heard.status("bought"), heard.failure(), nullptr),
                  Payment::SUCCESS);
        provider->reportBought("coins", "store-1");
        ASSERT_TRUE(frames.until([&] { return heard.count("bought") == 1; }));
        ASSERT_EQ(cloud.service<localcloud::PaymentBrokerService>().vouchers().size(), 1u);
        voucher = cloud.service<localcloud::PaymentBrokerService>().vouchers()[0].id;
    }
    // Sets the mark while no payment exists. The list is reached through static functions of
    // Wallet and not through an object, so the next payment finds it.
    Wallet::addPendingConsume(voucher);
    heard.entries.clear();
    cloud.clearJournal();
    {
        // Second run: finds the mark after its selection and consumes the voucher without being
        // asked to.
        auto payment = make();
        ASSERT_TRUE(select(*payment));
        // The consume's success goes to the selection callback, with the id.
        ASSERT_TRUE(frames.until([&] { return heard.count("selected") == 2; }));
        std::vector<std::string> texts{heard.entries[0].text, heard.entries[1].text};
        std::vector<std::string> expected{"sim", voucher};
        // Both entries arrive under the name "selected" and their order is not fixed, so the two
        // lists are sorted before they are compared.
        std::sort(texts.begin(), texts.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(texts, expected);
        EXPECT_TRUE(Wallet::getPendingConsumes().empty());
    }
    {
        // Third run: the mark is gone, so nothing may be consumed again.
        auto payment = make();
        ASSERT_TRUE(select(*payment));
        // Gives a consume that should not happen time to reach the journal before it is counted.
        frames.run(20);
    }
    auto consumes = cloud.journal(CONSUME_ROUTE);
    // Counts over the second and third run together, as the journal was cleared before both.
    ASSERT_EQ(consumes.size(), 1u);
    EXPECT_EQ(consumes[0].json["id"], voucher);
    EXPECT_EQ(consumes[0].json["provider"], "sim");
}

// A mark for a voucher that is not in the wallet must not be tried again at each start. It is
// reported once as ERROR_CONSUME, with the voucher id as text, and removed.
TEST_F(PaymentAccountTest, APendingVoucherTheWalletNoLongerHasIsDropped) {
    Wallet::addPendingConsume("gone-voucher");
    auto payment = make();
    ASSERT_TRUE(select(*payment));
    ASSERT_TRUE(frames.until([&] { return heard.count("error") == 1; }));
    EXPECT_EQ(heard.first("error")->code, Payment::ERROR_CONSUME);
    EXPECT_EQ(heard.first("error")->text, "gone-voucher");
    EXPECT_TRUE(Wallet::getPendingConsumes().empty());
}

TEST_F(PaymentAccountTest, CodesThroughThePaymentObject) {
    auto payment = make();
    ASSERT_TRUE(select(*payment));
    // A missing success callback is refused in the return value, and no code is spent on it: the
    // same WELCOME succeeds below.
    EXPECT_EQ(payment->redeem("WELCOME", nullptr, heard.error()), Payment::ERROR_CLOUD_CALLBACK_MISSING);
    std::vector<std::string> results;
    auto onSuccess = [&](const std::string& code, const std::string& id) { results.push_back("ok " + code + " " + id); };
    auto onError = [&](int status, const std::string& text) {
        results.push_back("no " + std::to_string(status) + " " + text);
    };
    ASSERT_EQ(payment->redeem("WELCOME", onSuccess, onError), Payment::SUCCESS);
    // The callback may not run inside redeem() itself; it comes with a later frame.
    EXPECT_TRUE(results.empty());
    ASSERT_TRUE(frames.until([&] { return results.size() == 1; }));
    ASSERT_EQ(cloud.service<localcloud::CodesService>().vouchers().size(), 1u);
    EXPECT_EQ(results[0], "ok WELCOME " + cloud.service<localcloud::CodesService>().vouchers()[0].id);
    // The voucher is in the account's wallet.
    EXPECT_EQ(cloud.service<localcloud::WalletService>().vouchers().at(0).sourceType, "codes");
    // The same account redeems the same code again, which the server refuses. The wait for two
    // results keeps the answers in a fixed order.
    ASSERT_EQ(payment->redeem("WELCOME", onSuccess, onError), Payment::SUCCESS);
    ASSERT_TRUE(frames.until([&] { return results.size() == 2; }));
    // With a 500 there is no verdict of the server, so the general code -30 is reported together
    // with the code that was sent.
    cloud.script("POST", "/codes/1.0/redeem", {ScriptedAnswer::code(500, "")});
    ASSERT_EQ(payment->redeem("X1", onSuccess, onError), Payment::SUCCESS);
    ASSERT_TRUE(frames.until([&] { return results.size() == 3; }));
    // The error callbacks get the code that was sent, not a message.
    EXPECT_EQ(results[1], "no -33 WELCOME");
    EXPECT_EQ(results[2], "no -30 X1");
}

TEST_F(PaymentAccountTest, RewardsThroughThePaymentObject) {
    auto payment = make();
    ASSERT_TRUE(select(*payment));
    // Here the error callback is the missing one, and that is refused just like a missing success
    // callback in the test of the codes.
    EXPECT_EQ(payment->verifyRewardRule("daily", [](auto&&...) {}, nullptr), Payment::ERROR_CLOUD_CALLBACK_MISSING);
    std::vector<std::string> results;
    auto onSuccess = [&](const std::string& id, int next) { results.push_back("ok " + id + " " + std::to_string(next)); };
    auto onError = [&](int status, const std::string& text) {
        results.push_back("no " + std::to_string(status) + " " + text);
    };
    ASSERT_EQ(payment->verifyRewardRule("daily", onSuccess, onError), Payment::SUCCESS);
    ASSERT_TRUE(frames.until([&] { return results.size() == 1; }));
    // The second verification succeeds as well but passes on a different second value: -1 after
    // the first, 86400 after this one.
    ASSERT_EQ(payment->verifyRewardRule("daily", onSuccess, onError), Payment::SUCCESS);
    ASSERT_TRUE(frames.until([&] { return results.size() == 2; }));
    // A rule the cloud does not know ends in the error callback with -43 and a fixed message, not
    // with the id that was asked for.
    ASSERT_EQ(payment->verifyRewardRule("nope", onSuccess, onError), Payment::SUCCESS);
    ASSERT_TRUE(frames.until([&] { return results.size() == 3; }));
    EXPECT_EQ(results, (std::vector<std::string>{"ok coins100 -1", "ok coins100 86400",
                                                 "no -43 Can't verify reward Id"}));

    // A device identity with a selected provider has no account for them.
    lang::Ptr<localcloud::TestIdentity> device = deviceIdentity(cloud);
    auto devicePayment = make(device.get());
    // Without this the selection of the first payment would already satisfy the wait in select().
    heard.entries.clear();
    ASSERT_TRUE(select(*devicePayment));
    // Selecting a provider works with a device identity, but rewards and codes need an account and
    // are refused in the return value.
    EXPECT_EQ(devicePayment->verifyRewardRule("daily", onSuccess, onError), Payment::ERROR_NO_ACCOUNT);
    EXPECT_EQ(devicePayment->redeem("WELCOME", [](auto&&...) {}, onError), Payment::ERROR_NO_ACCOUNT);
}

// A restore is finished when the wallet has been read again, not when the provider is done: one
// state request follows, and its result decides which callback is called.
TEST_F(PaymentAccountTest, ARestoreEndsWithTheWallet) {
    auto payment = make();
    ASSERT_TRUE(select(*payment));
    heard.entries.clear();
    cloud.clearJournal();
    ASSERT_EQ(payment->restore(heard.selected("restored"), heard.error("restore failed"), heard.status()),
              Payment::SUCCESS);
    // Plays the end of the provider's restore with an empty list, so what follows comes from the
    // wallet alone.
    provider->restoreDone({});
    // Waits for either outcome, so a failure shows up as the wrong name below and not as a
    // timeout.
    ASSERT_TRUE(frames.until([&] { return heard.count("restored") + heard.count("restore failed") > 0; }));
    ASSERT_EQ(heard.names(), std::vector<std::string>{"restored"});
    EXPECT_EQ(heard.entries[0].text, "sim");
    EXPECT_EQ(cloud.journal(STATE_ROUTE).size(), 1u);

    // The wallet down after the restore: its error to the restore's callback.
    heard.entries.clear();
    // The provider's part still succeeds; the wallet request after it fails and turns the restore
    // into ERROR_WALLET.
    cloud.script("GET", STATE_ROUTE, {ScriptedAnswer::code(503, "")});
    ASSERT_EQ(payment->restore(heard.selected("restored"), heard.error("restore failed"), heard.status()),
              Payment::SUCCESS);
    provider->restoreDone({});
    ASSERT_TRUE(frames.until([&] { return heard.count("restore failed") == 1; }));
    EXPECT_EQ(heard.first("restore failed")->code, Payment::ERROR_WALLET);
    // All three callbacks of a restore may be missing, unlike those of redeem() and
    // verifyRewardRule().
    EXPECT_EQ(payment->restore(nullptr, nullptr, nullptr), Payment::SUCCESS);
}

}  // namespace
