// The game's purchases and wallet driven from Lua against the local cloud
// and the local store: provider selection during and after the payment
// object's set-up, the wallet that follows the selected provider, vouchers
// with their ids, codes, reward rules, buys and restores, refused ones
// included.
#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <condition_variable>
#include <mutex>

#include "cloud/payment/Payment.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/pf/SimStore.h"
#include "engine/util/JSON.h"
#include "pemberlock/core/tests/OnlineGameTest.h"
#include "pemberlock/online/IapManager.h"
#include "pemberlock/online/WalletService.h"
#include "testing/cloud/CatalogService.h"
#include "testing/cloud/CodesService.h"
#include "testing/cloud/WalletService.h"

namespace {

// Every callback the scripts may define on "Payment" and "Wallet", each
// noting its call as one line of text.
const char* const kPaymentCallbacks =
    "payCalls = {}\n"
    "local function note(...) local t = {} for i = 1, select('#', ...) do t[i] = tostring(select(i, ...)) end"
    " payCalls[#payCalls + 1] = table.concat(t, ' ') end\n"
    "function paymentCallbacks()\n"
    "  Payment.onPurchaseStatusPaymentNewChanged = function(p, s, r) note('status', p, s, r ~= '') end\n"
    "  Payment.onRestoreDone = function(ok) note('restoreDone', ok) end\n"
    "  Payment.onCodeRedeemed = function(r, c, v) note('redeemed', r, c, v) end\n"
    "  Payment.onPaymentProviderSelected = function(id) note('selected', id, Wallet.isAvailable()) end\n"
    "  Payment.onInitPaymentProvidersFailed = function() note('initFailed') end\n"
    "  Wallet.onWalletProcessVoucher = function(p, v, c, t, s) note('voucher', p, v, c, t, s) end\n"
    "  Wallet.onWalletError = function(c, m, v) note('walletError', c, m, v) end\n"
    "end\n"
    "function noted(text) for _, c in ipairs(payCalls) do if c == text then return true end end return false end\n"
    "function notedCount(prefix) local n = 0 for _, c in ipairs(payCalls) do"
    " if c:sub(1, #prefix) == prefix then n = n + 1 end end return n end\n";

// The store's products for the cloud's two; the coins are bought, "gems"
// is refused.
const char* const kStore = R"({"products": [
    {"id": "app.tessel.coins100", "title": "100 coins", "description": "A bag of coins", "price": 0.99,
     "priceText": "0,99 EUR"},
    {"id": "app.tessel.noads", "title": "No ads", "description": "Forever", "price": 2.99,
     "priceText": "2,99 EUR", "consumable": false},
    {"id": "app.tessel.gems", "title": "Gems", "description": "Shiny", "price": 4.99, "outcome": "failed"}]})";
// The same store, with the ad removal bought on an earlier device.
const std::string kRestorableStore = std::string(kStore).substr(0, std::string(kStore).size() - 1) +
                                     R"(, "restorable": ["app.tessel.noads"]})";

// Holds the payment set-up on its thread until opened.
class SetupGate {
public:
    void hold() {
        std::unique_lock<std::mutex> lock(m_lock);
        m_reached = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_open; });
    }
    void waitReached() {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [&] { return m_reached; });
    }
    void open() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_reached = false;
    bool m_open = false;
};

class OnlinePayment : public OnlineGameTest {
protected:
    void SetUp() override {
        OnlineGameTest::SetUp();
        folders.addStartScripts(std::string(kHelpers) + kPaymentCallbacks);
        useStore(kStore);
    }
    void TearDown() override {
        gate.open();
        OnlineGameTest::TearDown();
        IapManager::setSetupHook(nullptr);
        pf::SimStore::set(nullptr);
    }
    void useStore(const std::string& configuration) {
        lang::Ptr<pf::SimStore> store(new pf::SimStore);
        store->configure(util::JSON().parse(configuration));
        pf::SimStore::set(store);
    }
    // Frames with the store's turns (its answers come there) until the
    // expression holds.
    bool until(const std::string& expression) {
        return pump([&] {
            loop.turn(false);
            return game->eval(expression) == "true";
        });
    }
    void frame() {
        loop.turn(false);
        frames(1);
    }
    // The game with its payment object made and a provider selected.
    void startSelected() {
        startGame();
        game->run("paymentCallbacks()");
        ASSERT_TRUE(until("Payment.iapIsAllowed()"));
        game->run("Payment.iapInitPaymentProviders()");
        ASSERT_TRUE(until("noted('selected iOSStore false')"));
        ASSERT_TRUE(until("Wallet.isAvailable()"));
        // The store restores by itself after the selection.
        ASSERT_TRUE(until("notedCount('restoreDone') == 1"));
    }
    // What the scripts heard and the wallet requests the cloud answered,
    // for a failure's message.
    std::string heard() {
        std::string text = game->eval("table.concat(payCalls, '; ')");
        for (const auto& r : cloud.journal("/wallet/")) text += "\n" + r.method + " " + r.path + " " + std::to_string(r.status);
        return text;
    }
    WalletService& wallet() { return *game->lua().getCloudManager()->getService<WalletService>().lock(); }
    std::string grant(const std::string& product, bool consumable, const std::string& source,
                      const std::string& sourceId) {
        localcloud::WalletService::Voucher v;
        v.subject = subject();
        v.provider = "iOSStore";
        v.productId = product;
        v.consumable = consumable;
        v.sourceType = source;
        v.sourceId = sourceId;
        return cloud.service<localcloud::WalletService>().grant(v);
    }

    framework::MainLoop loop;
    SetupGate gate;
};

TEST_F(OnlinePayment, ProvidersAskedForDuringTheSetUpFailInsideTheCallThenTheWalletFollowsTheSelection) {
    useStore(kRestorableStore);
    IapManager::setSetupHook([this] { gate.hold(); });
    startGame();
    game->run("paymentCallbacks()");
    gate.waitReached();
    // Not ready: every answer at once, the failure inside the script's call.
    game->run("Payment.iapInitPaymentProviders() failedInside = noted('initFailed')");
    EXPECT_EQ(game->eval("failedInside"), "true");
    EXPECT_EQ(game->eval("Payment.iapHasPaymentProvider()"), "false");
    EXPECT_EQ(game->eval("Payment.iapIsAllowed()"), "false");
    EXPECT_EQ(game->eval("Payment.iapIsEnabled()"), "false");
    EXPECT_EQ(game->eval("Payment.iapSupportsAutomaticRestore()"), "false");
    EXPECT_EQ(game->eval("Payment.iapGetItemCount()"), "0");
    EXPECT_EQ(game->eval("next(Payment.getIapProducts())"), "nil");
    EXPECT_EQ(game->eval("Payment.verifyReward('daily')"), "false");
    EXPECT_EQ(game->eval("Wallet.isAvailable()"), "false");

    gate.open();
    ASSERT_TRUE(until("Payment.iapIsAllowed()"));
    // The catalog is the provider's: empty until one is selected.
    EXPECT_EQ(game->eval("Payment.iapGetItemCount()"), "0");
    game->run("native_initializeCloudServices()");
    EXPECT_EQ(game->eval("Wallet.isAvailable()"), "false") << "no provider yet";

    game->run("Payment.iapInitPaymentProviders()");
    ASSERT_TRUE(until("notedCount('selected') == 1"));
    // The wallet hears of the provider in the next frame.
    EXPECT_EQ(game->eval("noted('selected iOSStore false')"), "true");
    EXPECT_EQ(game->eval("Wallet.isAvailable()"), "false");
    frame();
    EXPECT_EQ(game->eval("Wallet.isAvailable()"), "true");
    EXPECT_EQ(wallet().getProvider(), "iOSStore");
    EXPECT_EQ(game->eval("Payment.iapHasPaymentProvider()"), "true");
    EXPECT_EQ(game->eval("Payment.iapIsEnabled()"), "true");
    EXPECT_EQ(game->eval("Payment.iapSupportsAutomaticRestore()"), "true");
    ASSERT_NE(game->lua().getIapManager(), nullptr);
    EXPECT_TRUE(game->lua().getIapManager()->getPayment()->supportsAutomaticRestore() &
                qcs::payment::Payment::RESTORES_AUTOMATICALLY);

    // The store restores by itself: the game runs that restore once.
    ASSERT_TRUE(until("noted('restoreDone true')"));
    EXPECT_EQ(game->eval("noted('status noads 5 true')"), "true");
    EXPECT_EQ(game->eval("notedCount('restoreDone')"), "1");

    // The catalog, keyed by product id, in the store's words.
    EXPECT_EQ(game->eval("Payment.iapGetItemCount()"), "2");
    EXPECT_EQ(game->eval("Payment.getIapProducts().coins100.name .. '|' .. Payment.getIapProducts().coins100.price"),
              "100 coins|0,99 EUR");
    EXPECT_EQ(game->eval("Payment.getIapProducts().coins100.clientData.coins"), "100");
    EXPECT_EQ(game->eval("Payment.getIapProducts().noads.description"), "Forever");
    EXPECT_EQ(game->eval("next(Payment.getIapProducts().noads.clientData)"), "nil");
    EXPECT_EQ(game->eval("Payment.iapGetPurchaseLimit() >= 0"), "true");

    // The wallet fetched once for the provider; a second selection asks for
    // nothing again.
    ASSERT_TRUE(pump([&] { return !cloud.journal("/wallet/3.0/state").empty(); }));
    const size_t catalogs = cloud.journal("/catalog/3.0/products").size();
    game->run("Payment.iapInitPaymentProviders()");
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_EQ(cloud.journal("/catalog/3.0/products").size(), catalogs);
    EXPECT_EQ(game->eval("notedCount('selected')"), "1");
    EXPECT_EQ(game->eval("notedCount('initFailed')"), "1");
}

TEST_F(OnlinePayment, EveryVoucherOfAFetchReachesTheScriptsWithItsId) {
    startSelected();
    // The fetches of the start found nothing and called nothing: the
    // store's (its set-up, its restore) and the wallet service's at the
    // selection. They are answered before the grants, else one could hand
    // them too, and twice.
    ASSERT_TRUE(pump([&] {
        const auto fetches = cloud.journal("/wallet/3.0/state");
        return fetches.size() >= 3 && std::all_of(fetches.begin(), fetches.end(), [](const auto& r) { return r.status != 0; });
    }));
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(game->eval("notedCount('voucher')"), "0");

    const std::string first = grant("coins100", true, "purchase", "receipt-1");
    const std::string second = grant("noads", false, "reward", "daily");
    const std::string third = grant("coins100", true, "codes", "WELCOME");
    game->run("Wallet.fetchWallet()");
    ASSERT_TRUE(until("notedCount('voucher') == 3")) << heard();
    std::vector<std::string> expected{"voucher coins100 " + first + " true 0 receipt-1",
                                      "voucher noads " + second + " false 1 daily",
                                      "voucher coins100 " + third + " true 3 WELCOME"};
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> got;
    for (int i = 1; i <= 3; ++i) got.push_back(game->eval("payCalls[#payCalls - 3 + " + std::to_string(i) + "]"));
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(wallet().getVoucherCounter(), 2);

    // Consumed, a voucher is no longer listed; the others come again with
    // the same ids.
    game->run("Wallet.consumeVoucher('" + first + "')");
    ASSERT_TRUE(pump([&] {
        loop.turn(false);
        return wallet().getVoucherCounter() == 1;
    })) << heard();
    game->run("payCalls = {} Wallet.fetchWallet()");
    ASSERT_TRUE(until("notedCount('voucher') == 2"));
    EXPECT_EQ(game->eval("noted('voucher noads " + second + " false 1 daily')"), "true");
    EXPECT_EQ(game->eval("noted('voucher coins100 " + third + " true 3 WELCOME')"), "true");
    EXPECT_EQ(wallet().getVoucherCounter(), 2);
}

TEST_F(OnlinePayment, WalletFailuresReachTheScripts) {
    startSelected();
    ASSERT_TRUE(pump([&] { return !subject().empty(); }));
    // A voucher the wallet does not hold.
    game->run("Wallet.consumeVoucher('no-such-voucher')");
    ASSERT_TRUE(until("notedCount('walletError') == 1"));
    EXPECT_EQ(game->eval("noted('walletError 404 Voucher error no-such-voucher')"), "true");
    EXPECT_EQ(wallet().getVoucherCounter(), -1);
    // A fetch the server refuses; the wallet stays usable.
    cloud.script("GET", "/wallet/3.0/state", {localcloud::ScriptedAnswer::code(403, "{}")});
    game->run("Wallet.fetchWallet()");
    ASSERT_TRUE(until("notedCount('walletError') == 2"));
    EXPECT_EQ(game->eval("payCalls[#payCalls]:sub(1, 16)"), "walletError 403 ");
    EXPECT_EQ(game->eval("Wallet.isAvailable()"), "true");
    // Scripts without the optional callback only get the log line.
    game->run("Wallet.onWalletError = nil Wallet.consumeVoucher('no-such-voucher')");
    ASSERT_TRUE(pump([&] { return wallet().getVoucherCounter() == -2; }));
}

TEST_F(OnlinePayment, CodesAndRewardRulesAnswerWithTheirTexts) {
    startSelected();
    struct Redeem {
        const char* code;
        int result;
    };
    const Redeem redeems[] = {{"WELCOME", 0}, {"WELCOME", qcs::payment::Payment::REDEEM_MAX_REDEEMS_EXCEEDED},
                              {"NOPE", qcs::payment::Payment::REDEEM_CODE_NOT_FOUND}};
    for (const Redeem& r : redeems) {
        game->run(std::string("payCalls = {} Payment.iapRedeemCode('") + r.code + "')");
        ASSERT_TRUE(until("notedCount('redeemed') == 1")) << r.code;
        std::string voucher;
        if (r.result == 0) {
            const auto made = cloud.service<localcloud::CodesService>().vouchers();
            ASSERT_EQ(made.size(), 1u);
            voucher = made[0].id;
        }
        EXPECT_EQ(game->eval("payCalls[1]"), "redeemed " + std::to_string(r.result) + " " + r.code + " " + voucher);
    }
    // The code's voucher comes through the wallet, with the same id.
    const std::string voucher = cloud.service<localcloud::CodesService>().vouchers()[0].id;
    game->run("Wallet.fetchWallet()");
    ASSERT_TRUE(until("notedCount('voucher') == 1")) << heard();
    EXPECT_EQ(game->eval("payCalls[#payCalls]:find('" + voucher + "', 1, true) ~= nil"), "true");

    struct Reward {
        const char* rule;
        const char* event;
        const char* expected;  // the event's fields
    };
    const Reward rewards[] = {
        {"daily", "EID_PAYMENT_VERIFY_REWARD_DONE", "daily coins100"},
        {"once", "EID_PAYMENT_VERIFY_REWARD_DONE", "once noads"},
        {"once", "EID_PAYMENT_VERIFY_REWARD_ERROR", "once -42 REWARD_RATE_LIMIT_EXCEEDED Can't verify reward Id"},
        {"nope", "EID_PAYMENT_VERIFY_REWARD_ERROR", "nope -43 REWARD_RULE_NOT_FOUND Can't verify reward Id"},
    };
    for (const Reward& r : rewards) {
        game->run("events = {}");
        EXPECT_EQ(game->eval(std::string("Payment.verifyReward('") + r.rule + "')"), "true");
        ASSERT_TRUE(until("#events == 1")) << r.rule;
        EXPECT_EQ(game->eval("events[1].name"), r.event);
        const bool done = std::string(r.event) == "EID_PAYMENT_VERIFY_REWARD_DONE";
        EXPECT_EQ(game->eval(done ? "events[1].details.rewardRule .. ' ' .. events[1].details.productId"
                                  : "events[1].details.rewardRule .. ' ' .. events[1].details.errorCode .. ' ' .."
                                    " events[1].details.errorName .. ' ' .. events[1].details.message"),
                  r.expected);
        if (done) {
            EXPECT_EQ(game->eval("type(events[1].details.timeout)"), "number");
        }
    }
}

TEST_F(OnlinePayment, RewardErrorNames) {
    const struct {
        int code;
        const char* name;
    } cases[] = {{0, "REWARD_OK"},
                 {-42, "REWARD_RATE_LIMIT_EXCEEDED"},
                 {-43, "REWARD_RULE_NOT_FOUND"},
                 {-41, "REWARD_PRODUCT_NOT_FOUND"},
                 {-40, "REWARD_OTHER_ERROR"},
                 {-101, "REWARD_OTHER_ERROR"}};
    for (const auto& c : cases) EXPECT_STREQ(IapManager::rewardErrorName(c.code), c.name) << c.code;
}

TEST_F(OnlinePayment, ABuyIsAnsweredAlsoWhenItIsRefused) {
    IapManager::setSetupHook([this] { gate.hold(); });
    startGame();
    game->run("paymentCallbacks()");
    gate.waitReached();
    // Before the payment object: refused, answered in a later frame.
    game->run("Payment.iapBuyItem('coins100') Payment.iapRestoreItems() Payment.iapRedeemCode('WELCOME')"
              " inside = #payCalls");
    EXPECT_EQ(game->eval("inside"), "0");
    frame();
    EXPECT_EQ(game->eval("table.concat(payCalls, ',')"),
              "status coins100 1 false,restoreDone false,redeemed -4 WELCOME ");
    gate.open();
    ASSERT_TRUE(until("Payment.iapIsAllowed()"));
    // No provider yet: the catalog is empty, so the product is missing.
    game->run("payCalls = {} Payment.iapBuyItem('coins100') Payment.iapRestoreItems()");
    ASSERT_TRUE(until("#payCalls == 2"));
    EXPECT_EQ(game->eval("table.concat(payCalls, ',')"), "status coins100 1 false,restoreDone false");

    game->run("Payment.iapInitPaymentProviders()");
    ASSERT_TRUE(until("noted('restoreDone true')"));
    const struct {
        const char* product;
        const char* expected;
    } buys[] = {
        {"Coins100", "status Coins100 1 false"},  // ids are compared exactly
        {"gems", "status gems 1 false"},          // not in the cloud's catalog
        {"coins100", "status coins100 0 true"},   // bought, with its receipt
    };
    for (const auto& b : buys) {
        game->run(std::string("payCalls = {} Payment.iapBuyItem('") + b.product + "')");
        ASSERT_TRUE(until(std::string("noted('") + b.expected + "')")) << b.product;
    }
    // The purchase's voucher is in the wallet.
    game->run("Wallet.fetchWallet()");
    ASSERT_TRUE(until("notedCount('voucher coins100') == 1"));
}

TEST_F(OnlinePayment, AStoreThatRefusesThePaymentIsAFailedPurchase) {
    // The cloud sells gems here too; the store refuses the payment.
    nlohmann::json products = nlohmann::json::array(
        {{{"productId", "gems"}, {"providerProductId", "app.tessel.gems"}, {"productType", "CONSUMABLE"},
          {"productToken", "token-gems"}}});
    cloud.service<localcloud::CatalogService>().setProducts("iOSStore", products);
    startSelected();
    game->run("payCalls = {} Payment.iapBuyItem('gems')");
    ASSERT_TRUE(until("noted('status gems 1 false')"));
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_EQ(game->eval("notedCount('status gems 0')"), "0");
}

TEST_F(OnlinePayment, ACallbackTheScriptsLackIsLoggedAndTheGameGoesOn) {
    startGame();
    ASSERT_TRUE(until("Payment.iapIsAllowed()"));
    // No callbacks defined at all: the selection's answers find none.
    game->run("Payment.iapInitPaymentProviders()");
    ASSERT_TRUE(until("Wallet.isAvailable()"));
    ASSERT_TRUE(until("Payment.iapHasPaymentProvider()"));
    game->run("Payment.iapRedeemCode('NOPE')");
    for (int i = 0; i < 20; ++i) frame();
    EXPECT_EQ(game->eval("Payment.iapGetItemCount()"), "2");
}

TEST_F(OnlinePayment, ASetUpThatFailsLeavesTheGameWithoutAStore) {
    std::atomic<bool> thrown{false};
    IapManager::setSetupHook([&thrown] {
        thrown = true;
        throw std::runtime_error("the payment object could not be made");
    });
    startGame();
    game->run("paymentCallbacks()");
    ASSERT_TRUE(pump([&] { return thrown.load(); }));
    for (int i = 0; i < 10; ++i) frame();
    game->run("Payment.iapInitPaymentProviders() Payment.iapBuyItem('coins100')");
    EXPECT_EQ(game->eval("table.concat(payCalls, ',')"), "initFailed");
    frame();
    EXPECT_EQ(game->eval("table.concat(payCalls, ',')"), "initFailed,status coins100 1 false");
    EXPECT_EQ(game->eval("Payment.iapIsAllowed()"), "false");
    EXPECT_EQ(game->lua().getIapManager()->getPayment(), nullptr);
}

TEST_F(OnlinePayment, OfflineThereIsNoStoreAndNoWallet) {
    startGame(false);
    game->run("paymentCallbacks()");
    // The set-up ends without a payment object; it never becomes ready.
    for (int i = 0; i < 10; ++i) frame();
    game->run("Payment.iapInitPaymentProviders()");
    EXPECT_EQ(game->eval("table.concat(payCalls, ',')"), "initFailed");
    EXPECT_EQ(game->eval("Payment.iapIsAllowed()"), "false");
    game->run("native_initializeCloudServices()");
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(game->eval("Wallet.isAvailable()"), "false");
    game->run("Wallet.fetchWallet() Wallet.consumeVoucher('x')");
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(game->eval("notedCount('wallet')"), "0");
    EXPECT_TRUE(cloud.journal().empty());
}

}  // namespace
