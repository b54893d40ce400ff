/*
 * Drives the payment facade through its start, buying and restoring, and checks which callback
 * hears which result, with what code and in which pass. The fixture runs a local cloud with a
 * small catalog and builds each facade with a factory that leaves the created provider in the
 * fixture, so a test can play the store. The usual path is to select, call the facade, make the
 * provider report, advance the frames and then read the list of heard entries. Results are posted,
 * not delivered inside the call, so a check made before the frames run proves only that nothing
 * came too early. Entries pile up until a test clears them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cloud/payment/Payment.h"
#include "cloud/payment/PaymentImpl.h"
#include "cloud/payment/RecoveryRecord.h"
#include "cloud/payment/tests/PaymentFacadeSupport.h"
#include "engine/util/RegistryAccessor.h"
#include "testing/cloud/CloudServices.h"

namespace {

using namespace payment_test;
using localcloud::ScriptedAnswer;
using qcs::payment::Payment;
using qcs::payment::PaymentImpl;
using qcs::payment::PaymentProvider;
using qcs::payment::PurchaseInfo;

// The route tests use these paths both to script an answer and to look up the journal, so they
// have to match the paths the requests really use.
const char* const CATALOG_ROUTE = "/catalog/3.0/products";
const char* const VERIFY_ROUTE = "/wallet/3.0/paymentBroker/verify";

// Each payment is a local of its test and so is destroyed before these members, which matters
// because it is built from a raw pointer to the identity.
class PaymentTest : public ::testing::Test {
protected:
    // The identity comes last because deviceIdentity reads the cloud's address at the moment it is
    // built.
    void SetUp() override {
        localcloud::addCloudServices(cloud);
        cloud.start();
        // The order of the products matters: tests read coins at index 0 and noads, the one
        // NONCONSUMABLE, at index 2. They are filed under "sim", the id the factory falls back to.
        cloud.service<localcloud::CatalogService>().setProducts(
            "sim", nlohmann::json::array({{{"productId", "coins"}, {"productType", "CURRENCY"}, {"productToken", "t-coins"}},
                                          {{"productId", "gems"}, {"productType", "CONSUMABLE"}, {"productToken", "t-gems"}},
                                          {{"productId", "noads"},
                                           {"productType", "NONCONSUMABLE"},
                                           {"productToken", "t-noads"}}}));
        device = deviceIdentity(cloud);
    }

    // Builds a facade for bundle1. The factory copies configure because it may run after this
    // method has returned.
    std::unique_ptr<Payment> make(qcs::Identity* identity, std::function<void(ScriptedProvider&)> configure = {}) {
        return std::make_unique<Payment>(
            identity, "bundle1", "",
            [this, configure](const std::string& id, qcs::catalog::Catalog* catalog) -> lang::Ptr<PaymentProvider> {
                // Each run of the factory overwrites the fixture's provider, so a test with
                // several payments sees the one created last. An empty id becomes "sim", the
                // provider that has products in the catalog.
                provider = new ScriptedProvider(catalog, id.empty() ? "sim" : id);
                // Runs before the facade receives the provider, so flags such as needsRestore are
                // already set when the selection looks at them.
                if (configure) configure(*provider);
                return provider;
            });
    }
    // initialize, then wait for its first result.
    bool select(Payment& payment) {
        // Needs an empty list of heard entries, or the next check fails on leftovers of an earlier
        // step.
        EXPECT_EQ(payment.initialize(heard.selected(), heard.error(), heard.status()), Payment::SUCCESS);
        EXPECT_TRUE(heard.entries.empty()) << "a result inside initialize";
        // An error ends the wait as well, so true means only that a first result came. Tests that
        // care which one compare the names afterwards.
        return frames.until([&] { return heard.count("selected") + heard.count("error") > 0; });
    }
    // Takes the product from the provider, so it works once a selection has loaded the catalog.
    // The free function product() builds one without asking the provider.
    qcs::catalog::Product item(const std::string& id) { return provider->product(id); }

    // Destruction runs in reverse order: the device and the provider go first, then the recorder,
    // the frames it refers to, the cloud and finally the data folder.
    cloud_test::AppDataFolder appData;
    localcloud::LocalCloud cloud;
    Frames frames;
    Heard heard{frames};
    lang::Ptr<ScriptedProvider> provider;
    lang::Ptr<localcloud::TestIdentity> device;
};

// Covers what the facade answers before any start: defaults for the queries and a refusal for each
// action, with no request sent.
TEST_F(PaymentTest, BeforeInitialize) {
    auto payment = make(device.get());
    lang::Ptr<AccountIdentity> account(new AccountIdentity(cloud, "account1"));
    auto accountPayment = make(account.get());
    // The answer is a set of bits. A device identity adds none, and an account identity sets
    // ACCOUNT_IDENTITY even before a provider is selected.
    EXPECT_EQ(payment->supportsAutomaticRestore(), 0);
    EXPECT_EQ(accountPayment->supportsAutomaticRestore(), Payment::ACCOUNT_IDENTITY);
    // 300 is the limit reported until the broker has been asked; AUsedUpLimitStillSelectsAndBuys
    // sees it replaced by 0.
    EXPECT_FLOAT_EQ(payment->getPurchaseLimit(), 300.0f);
    EXPECT_TRUE(payment->getCatalog().empty());
    EXPECT_FALSE(payment->isEnabled());
    // A generic lambda fits each callback signature and is not empty, so the refusals below cannot
    // come from a missing callback.
    auto none = [](const auto&...) {};
    qcs::catalog::Product coins = product("coins");
    EXPECT_EQ(payment->buy(coins, none, none, none), Payment::ERROR_NOT_INITIALIZED);
    EXPECT_EQ(payment->restore(none, none, none), Payment::ERROR_NOT_INITIALIZED);
    // Order of the checks: an account first for codes, a selected provider
    // first for rewards.
    EXPECT_EQ(payment->redeem("C", none, none), Payment::ERROR_NO_ACCOUNT);
    EXPECT_EQ(payment->verifyRewardRule("daily", none, none), Payment::ERROR_NOT_INITIALIZED);
    // With an account the first check of redeem passes and the missing provider shows. The
    // callbacks are null here, so initialization is checked before them.
    EXPECT_EQ(accountPayment->redeem("C", nullptr, nullptr), Payment::ERROR_NOT_INITIALIZED);
    EXPECT_EQ(accountPayment->verifyRewardRule("daily", nullptr, nullptr), Payment::ERROR_NOT_INITIALIZED);
    // Gives anything wrongly posted or requested a few passes to show up before the journal and
    // the entries are checked.
    frames.run(5);
    EXPECT_TRUE(cloud.journal().empty());
    EXPECT_TRUE(heard.entries.empty());
}

TEST_F(PaymentTest, InitializeRefusesMissingCallbacksAndASecondStart) {
    auto payment = make(device.get());
    // Each call leaves out one callback in turn, since initialize needs all three. In buy the
    // status callback may be null.
    EXPECT_EQ(payment->initialize(nullptr, heard.error(), heard.status()), Payment::ERROR_CALLBACK_MISSING);
    EXPECT_EQ(payment->initialize(heard.selected(), nullptr, heard.status()), Payment::ERROR_CALLBACK_MISSING);
    EXPECT_EQ(payment->initialize(heard.selected(), heard.error(), nullptr), Payment::ERROR_CALLBACK_MISSING);
    // Reads the provider although no start was accepted, so the factory must have run by now even
    // for a refused initialize.
    EXPECT_EQ(provider->starts, 0);
    // Not busy after the refusals.
    ASSERT_EQ(payment->initialize(heard.selected("first"), heard.error(), heard.status()), Payment::SUCCESS);
    // The refused call must not replace the callbacks of the running start. The names checked
    // below therefore hold "first" alone, neither "second" nor "second error".
    EXPECT_EQ(payment->initialize(heard.selected("second"), heard.error("second error"), heard.status()),
              Payment::ERROR_BUSY);
    ASSERT_TRUE(frames.until([&] { return heard.count("first") == 1; }));
    // More passes after the first result, so that a late second one would be caught.
    frames.run(3);
    EXPECT_EQ(heard.names(), std::vector<std::string>{"first"});
    // An ordinary selection reports the provider's own id. A selection that goes through a restore
    // reports the requested id instead, as AProviderThatRestoresAtSelection shows.
    EXPECT_EQ(heard.first("first")->text, "sim");
    EXPECT_TRUE(payment->isEnabled());
    ASSERT_EQ(payment->getCatalog().size(), 3u);
    EXPECT_EQ(payment->getCatalog()[0].getId(), "coins");
    // The catalog went with the bundle id.
    EXPECT_EQ(cloud.journal(CATALOG_ROUTE).at(0).query, "provider=sim&clientBundleId=bundle1");

    // Once done, a new start selects again.
    ASSERT_EQ(payment->initialize(heard.selected("again"), heard.error(), heard.status()), Payment::SUCCESS);
    ASSERT_TRUE(frames.until([&] { return heard.count("again") == 1; }));
    // The count is kept by the provider object, so 2 means that the same provider was started
    // again and not replaced by a new one.
    EXPECT_EQ(provider->starts, 2);
}

// Each row breaks the start at one point and expects exactly one error with its own code and text,
// after which the facade can be started again.
TEST_F(PaymentTest, StartFailures) {
    // The first three rows fail through initStatus, the scripted provider's start result. In the
    // last two it is 0, and the failure comes from the catalog request or from the factory.
    struct Case {
        const char* name;
        int initStatus;
        bool catalogDown;
        bool noProvider;
        int code;
        const char* message;
    } cases[] = {
        {"invalid product", 2, false, false, Payment::ERROR_GENERAL, "Failed to select an initialized provider."},
        {"login cancelled", 5, false, false, Payment::ERROR_LOGIN_CANCELLED, "Login canceled by user."},
        {"login failed", 6, false, false, Payment::ERROR_LOGIN_FAILED, "Login failed"},
        {"catalog down", 0, true, false, Payment::ERROR_CATALOG, "Failed to load catalog."},
        {"no provider", 0, false, true, Payment::ERROR_PROVIDER_NOT_AVAILABLE, "Payment provider is not available."},
    };
    for (const auto& c : cases) {
        heard.entries.clear();
        if (c.catalogDown) cloud.script("GET", CATALOG_ROUTE, {ScriptedAnswer::code(503, "")});
        // Built without make() because the factory has to be able to return null. Capturing by
        // reference is enough here, as the payment does not outlive its row.
        Payment payment(device.get(), "bundle1", "",
                        [&](const std::string& id, qcs::catalog::Catalog* catalog) -> lang::Ptr<PaymentProvider> {
                            if (c.noProvider) return nullptr;
                            provider = new ScriptedProvider(catalog, id.empty() ? "sim" : id);
                            provider->initStatus = c.initStatus;
                            return provider;
                        });
        ASSERT_TRUE(select(payment)) << c.name;
        // Extra passes before the comparison, so a selection or a second error that followed the
        // first result would fail the row.
        frames.run(3);
        ASSERT_EQ(heard.names(), std::vector<std::string>{"error"}) << c.name;
        EXPECT_EQ(heard.entries[0].code, c.code) << c.name;
        EXPECT_EQ(heard.entries[0].text, c.message) << c.name;
        EXPECT_FALSE(payment.isEnabled()) << c.name;
        // Every failure clears busy.
        EXPECT_EQ(payment.initialize(heard.selected(), heard.error(), heard.status()), Payment::SUCCESS) << c.name;
        // Lets the second start finish before this payment is destroyed and the next row clears
        // the list. Its result is not checked, and it may differ from the first.
        frames.until([&] { return heard.entries.size() >= 2; });
    }
}

// Works on PaymentImpl directly so that the test can take the place of the payment queue and
// choose the moment of its report.
TEST_F(PaymentTest, ResultsComeOnePassAfterTheQueueIsReady) {
    lang::Ptr<PaymentImpl> impl(new PaymentImpl(
        device.get(), "b", "",
        [&](const std::string&, qcs::catalog::Catalog* catalog) -> lang::Ptr<PaymentProvider> {
            provider = new ScriptedProvider(catalog, "sim");
            provider->initStatus = -1;  // the store never answers
            return provider;
        },
        nullptr));
    ASSERT_EQ(impl->initialize(heard.selected(), heard.error(), heard.status()), Payment::SUCCESS);
    // The provider's start is waited for, as it may come some passes after initialize has
    // returned. Its store stays silent, so the state remains busy until the test reports.
    ASSERT_TRUE(frames.until([&] { return provider->starts == 1; }));
    EXPECT_TRUE(impl->isBusy());

    // The queue's report with a limit used up: the selection, then the error,
    // both in the next pass and not before.
    impl->onPaymentQueueReady(false);
    EXPECT_TRUE(heard.entries.empty());
    // The state changes inside the report itself, while the callbacks are still waiting. A caller
    // can therefore find the payment initialized and idle before it has heard "selected".
    EXPECT_TRUE(impl->isInitialized());
    EXPECT_FALSE(impl->isBusy());
    // Remembers the pass of the report: if it is 7, both entries must carry 8, the selection ahead
    // of the error.
    const int pass = frames.pass;
    frames.run(1);
    ASSERT_EQ(heard.names(), (std::vector<std::string>{"selected", "error"}));
    EXPECT_EQ(heard.entries[0].pass, pass + 1);
    EXPECT_EQ(heard.entries[1].pass, pass + 1);
    EXPECT_EQ(heard.entries[1].code, Payment::ERROR_PURCHASE_LIMIT_EXCEEDED);
    EXPECT_EQ(heard.entries[1].text, "User purchase limit exceeded");
    // No Payment facade owns this object, so the test closes it itself.
    impl->close();
}

TEST_F(PaymentTest, AUsedUpLimitStillSelectsAndBuys) {
    // "device1" is the default subject of deviceIdentity, so the limit applies to the identity
    // this payment uses.
    cloud.service<localcloud::PaymentBrokerService>().setAvailableLimit("device1", 0);
    auto payment = make(device.get());
    ASSERT_TRUE(select(*payment));
    // select() returns at the first entry, and the limit error may still be on its way, so the
    // second entry is awaited separately.
    ASSERT_TRUE(frames.until([&] { return heard.entries.size() == 2; }));
    EXPECT_EQ(heard.names(), (std::vector<std::string>{"selected", "error"}));
    EXPECT_EQ(heard.entries[1].code, Payment::ERROR_PURCHASE_LIMIT_EXCEEDED);
    EXPECT_FLOAT_EQ(payment->getPurchaseLimit(), 0.0f);
    auto none = [](const auto&...) {};
    // The limit error is a notice and not a failed start: the purchase is still accepted.
    EXPECT_EQ(payment->buy(item("coins"), none, none, none), Payment::SUCCESS);
}

// After a selection the registry holds the products under the bundle id and the provider id,
// joined by a colon.
TEST_F(PaymentTest, TheSelectionKeepsTheProvidersCatalog) {
    auto payment = make(device.get());
    ASSERT_TRUE(select(*payment));
    util::RegistryAccessor registry;
    const util::JSON& section = registry.getRoot().get(qcs::payment::RecoveryRecord::sectionKey());
    // The key uses "sim", the id of the provider that was created, although initialize was given
    // no provider id.
    ASSERT_TRUE(section.hasObject("bundle1:sim"));
    const auto& products = section.get("bundle1:sim").getArray("products");
    ASSERT_EQ(products.size(), 3u);
    EXPECT_EQ(products[0].getString("productId"), "coins");
    EXPECT_EQ(products[2].getString("productType"), "NONCONSUMABLE");
}

// A purchase ends with two calls in one pass, its status callback first and then its success
// callback.
TEST_F(PaymentTest, ABuyReportsItsStatusThenSuccessInOnePass) {
    auto payment = make(device.get());
    ASSERT_TRUE(select(*payment));
    // Drops the "selected" entry so that the counts below concern the purchase alone.
    heard.entries.clear();
    // The arguments after the product are success, failure and status. The status recorder also
    // serves as the success callback under another name, which tells the two apart in the list.
    ASSERT_EQ(payment->buy(item("coins"), heard.status("success"), heard.failure(), heard.status("mine")),
              Payment::SUCCESS);
    // Checked without running a frame: the provider has the purchase by the time buy returns.
    EXPECT_EQ(provider->purchases, std::vector<std::string>{"coins"});
    provider->reportBought("coins", "store-1");
    ASSERT_TRUE(frames.until([&] { return heard.count("success") == 1; }));
    frames.run(3);
    // The purchase's own status callback, never the one given to initialize.
    EXPECT_EQ(heard.count("status"), 0u);
    // Earlier statuses may precede the final one, so the list is read from its end: the last entry
    // is "success" and the one before it is "mine" with PURCHASED.
    ASSERT_GE(heard.entries.size(), 2u);
    const auto& last = heard.entries.back();
    const auto& before = heard.entries[heard.entries.size() - 2];
    EXPECT_EQ(last.what, "success");
    EXPECT_EQ(before.what, "mine");
    EXPECT_EQ(before.code, PurchaseInfo::PURCHASED);
    EXPECT_EQ(before.pass, last.pass);
    EXPECT_EQ(last.text, "coins");
    // One verification, one finished transaction and one voucher: the passes run above would have
    // shown a repeated one.
    EXPECT_EQ(cloud.journal(VERIFY_ROUTE).size(), 1u);
    EXPECT_EQ(provider->finished, std::vector<std::string>{"store-1"});
    EXPECT_EQ(cloud.service<localcloud::PaymentBrokerService>().vouchers().size(), 1u);
}

// Each refusal is provoked alone, with the other conditions met, so that its code can be traced to
// one check.
TEST_F(PaymentTest, BuyRefusals) {
    auto payment = make(device.get());
    ASSERT_TRUE(select(*payment));
    heard.entries.clear();
    auto none = [](const auto&...) {};
    // Success and failure callbacks are required. A null status callback gets past this check, as
    // the later purchase of "ghost" shows.
    EXPECT_EQ(payment->buy(item("coins"), nullptr, none, none), Payment::ERROR_CALLBACK_MISSING);
    EXPECT_EQ(payment->buy(item("coins"), none, nullptr, none), Payment::ERROR_CALLBACK_MISSING);
    provider->enabled = false;
    EXPECT_EQ(payment->buy(item("coins"), none, none, none), Payment::ERROR_PROVIDER_DISABLED);
    EXPECT_FALSE(payment->isEnabled());
    provider->enabled = true;
    // A provider that throws when asked whether it is enabled counts as disabled, and the
    // exception leaves neither buy nor isEnabled.
    provider->enabledThrows = true;
    EXPECT_EQ(payment->buy(item("coins"), none, none, none), Payment::ERROR_PROVIDER_DISABLED);
    EXPECT_FALSE(payment->isEnabled());
    provider->enabledThrows = false;
    // None of the refusals so far handed a purchase to the provider.
    EXPECT_TRUE(provider->purchases.empty());

    // A product the provider does not sell: refused, and the status
    // callback of initialize hears of the failed purchase later.
    EXPECT_EQ(payment->buy(product("ghost"), heard.status("success"), heard.failure(), nullptr),
              Payment::ERROR_PRODUCT_NOT_AVAILABLE);
    EXPECT_TRUE(heard.entries.empty());
    ASSERT_TRUE(frames.until([&] { return heard.count("status") == 1; }));
    frames.run(2);
    // Neither the success nor the failure callback is called: the return value already told the
    // caller, and the failed purchase shows up only as a status.
    ASSERT_EQ(heard.names(), std::vector<std::string>{"status"});
    EXPECT_EQ(heard.entries[0].code, PurchaseInfo::FAILED);
    EXPECT_EQ(heard.entries[0].text, "ghost");
}

// Keeps two purchases open at once and ends them in the opposite order, so callbacks matched by
// order and not by purchase would be caught.
TEST_F(PaymentTest, EachPurchaseHearsOnlyItsOwnCallbacks) {
    auto payment = make(device.get());
    ASSERT_TRUE(select(*payment));
    heard.entries.clear();
    ASSERT_EQ(payment->buy(item("coins"), heard.status("coins ok"), heard.failure("coins failed"),
                           heard.status("coins status")),
              Payment::SUCCESS);
    // Without a status callback of its own: the one given to initialize.
    ASSERT_EQ(payment->buy(item("gems"), heard.status("gems ok"), heard.failure("gems failed"), nullptr),
              Payment::SUCCESS);

    // Pending first: only the status callback, and the entry stays.
    provider->reportPending("gems", "store-g");
    ASSERT_TRUE(frames.until([&] { return heard.count("status") >= 1; }));
    EXPECT_EQ(heard.first("status")->code, PurchaseInfo::PENDING);
    // The same store id as the pending report, so this continues the purchase and does not begin
    // another. The success callback comes with this second report.
    provider->reportBought("gems", "store-g");
    ASSERT_TRUE(frames.until([&] { return heard.count("gems ok") == 1; }));

    provider->reportFailed("coins", PurchaseInfo::CANCELLED);
    ASSERT_TRUE(frames.until([&] { return heard.count("coins failed") == 1; }));
    frames.run(3);
    // A cancelled purchase reaches both the failure and the status callback of coins with the same
    // code, so a caller can tell it from other failures.
    EXPECT_EQ(heard.first("coins failed")->code, PurchaseInfo::CANCELLED);
    EXPECT_EQ(heard.first("coins status")->code, PurchaseInfo::CANCELLED);
    EXPECT_EQ(heard.count("coins ok"), 0u);
    EXPECT_EQ(heard.count("gems failed"), 0u);
    EXPECT_EQ(heard.count("gems ok"), 1u);
    // Entries named "status" went to the callback given to initialize. Coins has a status callback
    // of its own, so each such entry must be about gems.
    for (const auto& e : heard.entries)
        if (e.what == "status") {
            EXPECT_EQ(e.text, "gems");
        }
}

// When the provider needs a restore, the selection starts one itself and holds back its result
// until that restore has ended.
TEST_F(PaymentTest, AProviderThatRestoresAtSelection) {
    auto payment = make(device.get(), [](ScriptedProvider& p) { p.needsRestore = true; });
    ASSERT_EQ(payment->initialize(heard.selected(), heard.error(), heard.status()), Payment::SUCCESS);
    ASSERT_TRUE(frames.until([&] { return provider->restores == 1; }));
    EXPECT_EQ(payment->supportsAutomaticRestore(), Payment::RESTORE_NEEDED);
    frames.run(5);
    EXPECT_TRUE(heard.entries.empty());
    EXPECT_FALSE(payment->isEnabled());
    // A restore is running, yet the answer is ERROR_NOT_INITIALIZED and not ERROR_BUSY, because
    // the selection is not complete.
    EXPECT_EQ(payment->restore(nullptr, nullptr, nullptr), Payment::ERROR_NOT_INITIALIZED);

    // The purchase id and the one listed in the report are both "old-1". That match lets the
    // restore end, and with it the selection.
    provider->reportBought("noads", "old-1", PurchaseInfo::RESTORED);
    provider->restoreDone({"old-1"});
    ASSERT_TRUE(frames.until([&] { return heard.count("selected") == 1; }));
    // The restored purchase came first, then the selection (with the id
    // that was asked for: the platform's default, "").
    EXPECT_EQ(heard.names().back(), "selected");
    EXPECT_EQ(heard.first("selected")->text, "");
    EXPECT_EQ(heard.first("status")->code, PurchaseInfo::RESTORED);
    EXPECT_TRUE(payment->isEnabled());
}

TEST_F(PaymentTest, AProviderThatRestoresByItself) {
    auto payment = make(device.get(), [](ScriptedProvider& p) {
        p.needsRestore = true;
        p.automatic = true;
    });
    ASSERT_TRUE(select(*payment));
    EXPECT_EQ(heard.names(), std::vector<std::string>{"selected"});
    // The flags are compared as a whole, so this also shows that ACCOUNT_IDENTITY is not set for a
    // device.
    EXPECT_EQ(payment->supportsAutomaticRestore(), Payment::RESTORE_NEEDED | Payment::RESTORES_AUTOMATICALLY);
    // The provider restores by itself, so the selection does not ask it for a restore and does not
    // wait for one.
    EXPECT_EQ(provider->restores, 0);
}

// A restore that is needed but not supported turns the selection into an error.
TEST_F(PaymentTest, ARestoreWithoutSupportAtSelectionFailsTheSelection) {
    auto payment = make(device.get(), [](ScriptedProvider& p) {
        p.needsRestore = true;
        p.restoreSupported = false;
    });
    ASSERT_TRUE(select(*payment));
    ASSERT_EQ(heard.names(), std::vector<std::string>{"error"});
    // The code is that of a failed selection. ERROR_RESTORE is what a restore called by the user
    // returns in the same situation.
    EXPECT_EQ(heard.entries[0].code, Payment::ERROR_NOT_INITIALIZED);
    EXPECT_EQ(heard.entries[0].text, "Failed to select provider.");
}

// Both orders of the provider's report and the purchases it restored.
TEST_F(PaymentTest, RestoreReconciliation) {
    // A restore ends once the provider has listed the restored ids and each listed purchase has
    // been delivered, in either order. The third case lists only a purchase that is already
    // through, so the report itself ends the restore.
    enum Order { PurchasesFirst, ReportFirst, ReportOfDeliveredOnly };
    for (Order order : {PurchasesFirst, ReportFirst, ReportOfDeliveredOnly}) {
        SCOPED_TRACE(order);
        heard.entries.clear();
        cloud.service<localcloud::PaymentBrokerService>().reset();
        auto payment = make(device.get());
        ASSERT_TRUE(select(*payment));
        // The ids differ from round to round, r1-0 and then r1-1, so a purchase from one round
        // cannot be taken for that of the next.
        const std::string r1 = "r1-" + std::to_string(order), r2 = "r2-" + std::to_string(order);
        ASSERT_EQ(payment->restore(heard.selected("restored"), heard.error("restore failed"), heard.status()),
                  Payment::SUCCESS);
        // Both refusals must leave the open restore alone. If the null callbacks replaced its own,
        // "restored" would not be heard at the end.
        EXPECT_EQ(payment->restore(nullptr, nullptr, nullptr), Payment::ERROR_BUSY);
        EXPECT_EQ(payment->initialize(heard.selected(), heard.error(), heard.status()), Payment::ERROR_BUSY);
        // Counts the RESTORED statuses since the list was last cleared, not since the last call,
        // so delivered(2) means that both purchases of the round are through.
        auto delivered = [&](size_t n) {
            return frames.until([&] {
                size_t restored = 0;
                for (const auto& e : heard.entries) restored += e.what == "status" && e.code == PurchaseInfo::RESTORED;
                return restored >= n;
            });
        };
        if (order == PurchasesFirst) {
            provider->reportBought("coins", r1, PurchaseInfo::RESTORED);
            // Waits until r1 has been delivered, so that the report which follows really comes
            // second.
            ASSERT_TRUE(delivered(1));
            provider->restoreDone({r1, r2});
            frames.run(5);
            EXPECT_EQ(heard.count("restored"), 0u);  // r2 is still awaited
            provider->reportBought("noads", r2, PurchaseInfo::RESTORED);
            ASSERT_TRUE(delivered(2));
        } else if (order == ReportFirst) {
            provider->restoreDone({r1, r2});
            frames.run(5);
            provider->reportBought("coins", r1, PurchaseInfo::RESTORED);
            ASSERT_TRUE(delivered(1));
            frames.run(5);
            // One of the two listed purchases is in, and the restore stays open for r2.
            EXPECT_EQ(heard.count("restored"), 0u);
            provider->reportBought("noads", r2, PurchaseInfo::RESTORED);
            ASSERT_TRUE(delivered(2));
        } else {
            provider->reportBought("coins", r1, PurchaseInfo::RESTORED);
            ASSERT_TRUE(delivered(1));
            provider->restoreDone({r1});
        }
        ASSERT_TRUE(frames.until([&] { return heard.count("restored") == 1; }));
        // Time for a second "restored", which must not come, before the count and the last name
        // are checked.
        frames.run(5);
        EXPECT_EQ(heard.count("restored"), 1u);
        EXPECT_EQ(heard.count("restore failed"), 0u);
        EXPECT_EQ(heard.names().back(), "restored");
        // Done: a new restore is accepted.
        EXPECT_EQ(payment->restore(nullptr, nullptr, nullptr), Payment::SUCCESS);
    }
}

// A restored purchase counts as settled even when its verification fails, or one refused receipt
// would hold the restore open until the timeout.
TEST_F(PaymentTest, ARestoredPurchaseTheServerRefusesStillEndsTheRestore) {
    auto payment = make(device.get());
    ASSERT_TRUE(select(*payment));
    ASSERT_EQ(payment->restore(heard.selected("restored"), heard.error("restore failed"), heard.status()),
              Payment::SUCCESS);
    provider->restoreDone({"r1"});
    // The report is processed first, so r1 is the one id still awaited when its refusal arrives.
    frames.run(3);
    cloud.script("POST", VERIFY_ROUTE, {ScriptedAnswer::code(404, "")});
    provider->reportBought("coins", "r1", PurchaseInfo::RESTORED);
    ASSERT_TRUE(frames.until([&] { return heard.count("restored") == 1; }));
    EXPECT_EQ(heard.first("status")->code, PurchaseInfo::FAILED);
}

TEST_F(PaymentTest, RestoreFailures) {
    auto payment = make(device.get());
    ASSERT_TRUE(select(*payment));
    heard.entries.clear();
    ASSERT_EQ(payment->restore(heard.selected("restored"), heard.error("restore failed"), heard.status()),
              Payment::SUCCESS);
    // A failure reported by the provider ends the restore at once, without waiting for purchases.
    provider->restoreFailed();
    ASSERT_TRUE(frames.until([&] { return heard.count("restore failed") == 1; }));
    EXPECT_EQ(heard.first("restore failed")->code, Payment::ERROR_RESTORE);
    EXPECT_EQ(heard.first("restore failed")->text, "Failed to restore purchases from provider.");

    // Empty restore callbacks: the results go to those of initialize.
    heard.entries.clear();
    ASSERT_EQ(payment->restore(nullptr, nullptr, nullptr), Payment::SUCCESS);
    provider->restoreFailed();
    ASSERT_TRUE(frames.until([&] { return heard.count("error") == 1; }));
    EXPECT_EQ(heard.first("error")->code, Payment::ERROR_RESTORE);
    ASSERT_EQ(payment->restore(nullptr, nullptr, nullptr), Payment::SUCCESS);
    // An empty list leaves nothing to wait for, so the restore succeeds on the report alone and
    // the selected callback of initialize hears it.
    provider->restoreDone({});
    ASSERT_TRUE(frames.until([&] { return heard.count("selected") == 1; }));

    // Without restore support: refused at once, and not left busy.
    provider->restoreSupported = false;
    // Called twice on purpose: had the first refusal left the state busy, the second call would
    // return ERROR_BUSY.
    EXPECT_EQ(payment->restore(nullptr, nullptr, nullptr), Payment::ERROR_RESTORE);
    EXPECT_EQ(payment->restore(nullptr, nullptr, nullptr), Payment::ERROR_RESTORE);
    // A refused start leaves no restore running: the next one starts.
    provider->restoreSupported = true;
    heard.entries.clear();
    ASSERT_EQ(payment->restore(heard.selected("restored"), heard.error("restore failed"), heard.status()),
              Payment::SUCCESS);
    provider->restoreDone({});
    EXPECT_TRUE(frames.until([&] { return heard.count("restored") == 1; }));
}

// Two ways to run out of time: with a report in hand the restore ends as a success, without one as
// a failure.
TEST_F(PaymentTest, ARestoreTheProviderNeverEndsTimesOut) {
    auto payment = make(device.get());
    ASSERT_TRUE(select(*payment));
    heard.entries.clear();
    // Reported, but the purchase never comes through: what came counts.
    ASSERT_EQ(payment->restore(heard.selected("restored"), heard.error("restore failed"), heard.status()),
              Payment::SUCCESS);
    provider->restoreDone({"never"});
    frames.run(5);
    // Five ordinary passes do not end the wait for "never", so the restore still counts as
    // running.
    EXPECT_EQ(payment->restore(nullptr, nullptr, nullptr), Payment::ERROR_BUSY);
    // Three passes of half the timeout each, about one and a half timeouts in all, so the limit is
    // passed without a real wait.
    frames.run(3, PaymentImpl::RESTORE_TIMEOUT_S / 2);
    ASSERT_TRUE(frames.until([&] { return heard.count("restored") == 1; }));

    // Never reported: a failure.
    ASSERT_EQ(payment->restore(heard.selected("restored"), heard.error("restore failed"), heard.status()),
              Payment::SUCCESS);
    frames.run(3, PaymentImpl::RESTORE_TIMEOUT_S / 2);
    ASSERT_TRUE(frames.until([&] { return heard.count("restore failed") == 1; }));
    EXPECT_EQ(heard.first("restore failed")->code, Payment::ERROR_RESTORE);
    // A late report of the ended restore changes nothing.
    provider->restoreDone({});
    frames.run(5);
    // The one "restored" is from the first half of the test. The late report neither adds another
    // nor leaves the payment busy.
    EXPECT_EQ(heard.count("restored"), 1u);
    EXPECT_EQ(payment->restore(nullptr, nullptr, nullptr), Payment::SUCCESS);
}

// A posted result looks up its callback when its pass comes, so a restore started in between can
// take that callback away.
TEST_F(PaymentTest, AHeldCallbackEmptiedBeforeItsPassCallsNothing) {
    auto payment = make(device.get());
    ASSERT_TRUE(select(*payment));
    heard.entries.clear();
    ASSERT_EQ(payment->restore(heard.selected("restored"), heard.error("restore failed"), heard.status()),
              Payment::SUCCESS);
    provider->restoreFailed();
    frames.run(1);  // the provider's report: the failure is posted
    ASSERT_TRUE(heard.entries.empty());
    // Accepted because the failed restore is already over, although its result is still waiting.
    // The null callbacks replace the recorders, and the failure does not fall back to the error
    // callback of initialize either.
    ASSERT_EQ(payment->restore(nullptr, nullptr, nullptr), Payment::SUCCESS);
    frames.run(3);
    EXPECT_TRUE(heard.entries.empty());
}

// Busy has to be cleared before the selected callback runs, or a restore started inside it would
// be refused.
TEST_F(PaymentTest, ARestoreStartedFromTheSelectedCallbackIsAccepted) {
    std::unique_ptr<Payment> payment = make(device.get());
    // 1 stands for "not called yet": the wait below ends when the callback has stored another
    // value.
    int answer = 1;
    ASSERT_EQ(payment->initialize([&](const std::string&) { answer = payment->restore(nullptr, nullptr, nullptr); },
                                  heard.error(), heard.status()),
              Payment::SUCCESS);
    ASSERT_TRUE(frames.until([&] { return answer != 1; }));
    EXPECT_EQ(answer, Payment::SUCCESS);
    EXPECT_EQ(provider->restores, 1);
}

TEST_F(PaymentTest, NothingIsCalledOnceTheFacadeIsGone) {
    // Gone while the limit request is out, and while a restore is open.
    cloud.script("GET", "/wallet/3.0/paymentBroker/availableLimit", {ScriptedAnswer::slow(std::chrono::milliseconds(300))});
    // The limit answer is delayed by 300 ms, which leaves time to destroy the facade while the
    // request is still out.
    auto payment = make(device.get());
    ASSERT_EQ(payment->initialize(heard.selected(), heard.error(), heard.status()), Payment::SUCCESS);
    ASSERT_TRUE(frames.until([&] { return cloud.journal("/wallet/3.0/paymentBroker/availableLimit").size() == 1; }));
    payment.reset();
    // The condition is never true, so this is a plain wait. Its 800 ms outlast the 300 ms delay,
    // so the answer arrives with no facade left to hear it.
    frames.until([] { return false; }, std::chrono::milliseconds(800));
    EXPECT_TRUE(heard.entries.empty());

    payment = make(device.get());
    ASSERT_TRUE(select(*payment));
    ASSERT_EQ(payment->restore(heard.selected("restored"), heard.error("restore failed"), heard.status()),
              Payment::SUCCESS);
    // A reference outside the facade keeps the provider alive after the reset, so it can still
    // send its report.
    lang::Ptr<ScriptedProvider> held = provider;
    payment.reset();
    held->restoreDone({});
    // One pass of two seconds for each second of the timeout, twice the timeout in all: neither
    // the late report nor the expired timer may call back.
    frames.run(PaymentImpl::RESTORE_TIMEOUT_S, 2.0f);
    EXPECT_EQ(heard.names(), std::vector<std::string>{"selected"});
}

}  // namespace
