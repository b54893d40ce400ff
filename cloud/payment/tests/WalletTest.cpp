/*
 * Drives the wallet client against a local cloud whose ledger, scripted answers and request
 * journal are under each case's control. Requests are asynchronous: a case starts one, pumps until
 * a callback has written its result into a local, then compares what was heard with the journal
 * and the wallet's own getters. Some cases call the answer parser, the retry rules or the pending
 * consume record directly, without any request. The callbacks hold references to locals, so a case
 * pumps until they have run, or destroys the wallet and checks that they never do.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cloud/payment/tests/PaymentTestSupport.h"
#include "cloud/payment/wallet/Wallet.h"
#include "cloud/payment/wallet/WalletImpl.h"
#include "cloud/payment/wallet/WalletRequest.h"
#include "cloud/core/CloudServiceException.h"
#include "engine/util/RegistryAccessor.h"
#include "testing/LogCapture.h"
#include "testing/cloud/CloudServices.h"
#include "testing/cloud/WalletService.h"

namespace {

using namespace payment_test;
using localcloud::ScriptedAnswer;
using qcs::wallet::Balance;
using qcs::wallet::Voucher;
using qcs::wallet::Wallet;
using qcs::wallet::WalletImpl;
using testing_support::pumpUntil;

// These paths serve both to script answers and to look requests up in the journal, so the two uses
// cannot drift apart.
const char* const STATE = "/wallet/3.0/state";
const char* const CONSUME = "/wallet/3.0/consume";

// Keeps order and duplicates, so a comparison of ids also checks the order in which the wallet
// lists its vouchers.
std::vector<std::string> idsOf(const std::vector<Voucher>& vouchers) {
    std::vector<std::string> ids;
    for (const Voucher& v : vouchers) ids.push_back(v.getId());
    return ids;
}

// What one request's callbacks heard.
struct Outcome {
    // Set by success and failure alike, so waits can end on it; done without success means that
    // the error callback ran.
    bool done = false;
    bool success = false;
    int code = 0;
    // The voucher id after a consume, whether it succeeds or fails; the error text after a failed
    // fetch.
    std::string text;
    std::vector<Voucher> vouchers;
    std::vector<Balance> balances;
    // Tells a callback heard twice from one heard once, which done alone cannot show.
    int calls = 0;
};

// The callbacks made here and below hold the Outcome by reference, so it must stay in place until
// the request has reported. The lists are copied, so they can be read after the callback returns.
Wallet::FetchSuccess fetched(Outcome& o) {
    return [&o](const std::vector<Balance>& b, const std::vector<Voucher>& v) {
        o.done = o.success = true;
        o.balances = b;
        o.vouchers = v;
        ++o.calls;
    };
}
// Puts the id into the same field that failed() fills, so consume cases compare text with the
// voucher id on either path.
Wallet::ConsumeSuccess consumed(Outcome& o) {
    return [&o](const std::string& id, const std::vector<Voucher>& v) {
        o.done = o.success = true;
        o.text = id;
        o.vouchers = v;
        ++o.calls;
    };
}
// Leaves success untouched, so an Outcome used for a single request still has it false after a
// failure.
Wallet::Error failed(Outcome& o) {
    return [&o](int code, const std::string& text) {
        o.done = true;
        o.code = code;
        o.text = text;
        ++o.calls;
    };
}

class WalletTest : public ::testing::Test {
protected:
    // The services are added before the cloud starts, and the identity comes last because it is
    // built on the cloud.
    void SetUp() override {
        localcloud::addCloudServices(cloud);
        cloud.start();
        account = lang::Ptr<AccountIdentity>(new AccountIdentity(cloud, "account1"));
    }
    // The provider's side of the wallet. A change made here reaches a Wallet only through a later
    // answer.
    localcloud::WalletService& ledger() { return cloud.service<localcloud::WalletService>(); }
    // Leaves the provider unset; a wallet for "iOSStore" is expected to list such a voucher all
    // the same. Returns the id under which the service keeps it.
    std::string grant(const std::string& productId, const std::string& subject = "account1", bool consumable = true) {
        localcloud::WalletService::Voucher v;
        v.subject = subject;
        v.productId = productId;
        v.consumable = consumable;
        v.sourceType = "reward";
        v.sourceId = "reward-7";
        return ledger().grant(v);
    }
    // Makes a fetch blocking: the callbacks fill the local Outcome while the pump runs, and it is
    // returned by value once done. It uses EXPECT because a fatal gtest assertion cannot be used
    // in a function that returns a value.
    Outcome fetchNow(Wallet& wallet) {
        Outcome o;
        wallet.fetch(fetched(o), failed(o));
        EXPECT_TRUE(pumpUntil([&] { return o.done; }));
        return o;
    }

    // Members are destroyed in reverse order, so the account goes before the cloud it was built
    // on, and the cloud before the data folder. Keep this order when adding members.
    cloud_test::AppDataFolder appData;
    localcloud::LocalCloud cloud;
    lang::Ptr<AccountIdentity> account;
};

TEST_F(WalletTest, FetchBringsTheVouchersBalancesAndLimitOfTheProvider) {
    localcloud::WalletService::Voucher coins;
    coins.subject = "account1";
    coins.productId = "coins100";
    coins.clientData = {{"coins", 100}, {"label", "bag"}};
    coins.sourceType = "Purchase";
    coins.sourceId = "receipt-1";
    coins.provider = "iOSStore";
    const std::string coinsId = ledger().grant(coins);
    const std::string noadsId = grant("noads", "account1", false);
    coins.provider = "otherStore";
    coins.id = "";
    ledger().grant(coins);  // another provider's
    grant("gems", "account2");  // another account's
    ledger().setBalance("account1", "gold", 12.5);
    ledger().setAvailableLimit("account1", 40);

    Wallet wallet(account.get(), "iOSStore");
    // The limit a wallet reports before its first answer; the fetch below replaces it by the
    // service's 40.
    EXPECT_EQ(wallet.getAvailableLimit(), 300.0f);
    EXPECT_EQ(wallet.getProvider(), "iOSStore");
    Outcome o = fetchNow(wallet);
    ASSERT_TRUE(o.success) << o.code << " " << o.text;
    // Only two of the four grants are expected, in the order they were granted.
    EXPECT_EQ(idsOf(o.vouchers), (std::vector<std::string>{coinsId, noadsId}));
    const Voucher& v = o.vouchers[0];
    EXPECT_EQ(v.getProductId(), "coins100");
    EXPECT_TRUE(v.isConsumable());
    // The service wrote "Purchase" with a capital; the word is matched in any case.
    EXPECT_EQ(v.getSourceType(), Voucher::PURCHASE);
    EXPECT_EQ(v.getSourceId(), "receipt-1");
    // The number 100 arrives as the text "100", while the string "bag" comes without JSON quotes.
    EXPECT_EQ(v.getClientData(), (std::map<std::string, std::string>{{"coins", "100"}, {"label", "bag"}}));
    EXPECT_FALSE(o.vouchers[1].isConsumable());
    EXPECT_EQ(o.vouchers[1].getSourceType(), Voucher::REWARD);
    ASSERT_EQ(o.balances.size(), 1u);
    EXPECT_EQ(o.balances[0].getCurrency(), "gold");
    // 12.5 has an exact float value, so comparing with == is sound here.
    EXPECT_EQ(o.balances[0].getAmount(), 12.5f);
    EXPECT_EQ(wallet.getAvailableLimit(), 40.0f);
    // The wallet keeps the same list it handed to the callback.
    EXPECT_EQ(idsOf(wallet.getVouchers()), idsOf(o.vouchers));

    auto sent = cloud.journal(STATE);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].query, "provider=iOSStore");
    EXPECT_FALSE(sent[0].header("X-Access-Token").empty());
}

TEST_F(WalletTest, AnswersAreReadAsTheWalletServiceWritesThem) {
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> ids;  // the vouchers after the answer
        std::vector<std::pair<std::string, float>> balances;
        float limit;
        int code;  // 0: success
    };
    // Each case starts from this state, so a part the answer leaves alone shows up as "old", gold
    // 1 or limit 50.
    const std::string before = R"({"vouchers": [{"id": "old", "productId": "p", "consumable": true}],
                                   "balances": [{"currency": "gold", "balance": 1}], "availableLimit": 50})";
    // A missing key, or one of another type, leaves its part as it was, while an empty list or a 0
    // replaces it. Parts are applied in the order vouchers, balances, limit, and a failure keeps
    // what was read before it. In "voucher without productId" voucher a stays, b stops the
    // reading, and the later balances and limit 1 are not applied. In "balance without currency"
    // the vouchers are already emptied and balance a is in, but the limit stays 50. A "balance"
    // number wins over "amount": 2, not 3.
    const std::vector<Case> cases = {
        {"empty body", "", {"old"}, {{"gold", 1.0f}}, 50, 0},
        {"not an object", "[1, 2]", {"old"}, {{"gold", 1.0f}}, 50, 0},
        {"a number", "7", {"old"}, {{"gold", 1.0f}}, 50, 0},
        {"a string", "\"fine\"", {"old"}, {{"gold", 1.0f}}, 50, 0},
        {"two numbers", "7, 8", {"old"}, {{"gold", 1.0f}}, 50, -4},
        {"no keys", "{}", {"old"}, {{"gold", 1.0f}}, 50, 0},
        {"keys of other types", R"({"vouchers": {}, "balances": "x", "availableLimit": "9"})",
         {"old"}, {{"gold", 1.0f}}, 50, 0},
        {"empty lists, limit 0", R"({"vouchers": [], "balances": [], "availableLimit": 0})", {}, {}, 0, 0},
        {"negative limit", R"({"availableLimit": -5.5})", {"old"}, {{"gold", 1.0f}}, -5.5f, 0},
        {"skipped vouchers", R"({"vouchers": [{"productId": "p", "consumable": true},
            {"id": 5, "productId": "p", "consumable": true}, {"id": "v", "productId": "p", "consumable": false}]})",
         {"v"}, {{"gold", 1.0f}}, 50, 0},
        {"balance or amount", R"({"balances": [{"currency": "a", "balance": 2, "amount": 3},
            {"currency": "b", "amount": 4}, {"currency": "c"}, {"currency": "d", "balance": "5"}]})",
         {"old"}, {{"a", 2.0f}, {"b", 4.0f}}, 50, 0},
        {"not JSON", "{vouchers", {"old"}, {{"gold", 1.0f}}, 50, -4},
        {"voucher without productId", R"({"vouchers": [{"id": "a", "productId": "p", "consumable": true},
            {"id": "b", "consumable": true}, {"id": "c", "productId": "p", "consumable": true}],
            "balances": [], "availableLimit": 1})",
         {"a"}, {{"gold", 1.0f}}, 50, -4},
        {"consumable of another type", R"({"vouchers": [{"id": "a", "productId": "p", "consumable": "yes"}]})",
         {}, {{"gold", 1.0f}}, 50, -4},
        {"balance without currency", R"({"vouchers": [], "balances": [{"currency": "a", "amount": 1},
            {"amount": 2}], "availableLimit": 1})",
         {}, {{"a", 1.0f}}, 50, -4},
    };
    for (const Case& c : cases) {
        // A fresh state per case, since a failed parse can leave it partly changed. The empty
        // third argument means that no voucher is pending.
        WalletImpl::State state;
        WalletImpl::parseState(before, state, {});
        int code = 0;
        std::string message;
        try {
            WalletImpl::parseState(c.body, state, {});
        } catch (const qcs::CloudServiceException& e) {
            code = e.getErrorCode();
            message = e.what();
        }
        EXPECT_EQ(code, c.code) << c.name;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        if (code) {
            EXPECT_EQ(message.rfind("Response JSON parsing failed: ", 0), 0u) << c.name << ": " << message;
        }
        // The state is compared after failures too, because the vouchers and balances read before
        // the error are expected to remain.
        EXPECT_EQ(idsOf(*state.vouchers), c.ids) << c.name;
        std::vector<std::pair<std::string, float>> balances;
        for (const Balance& b : *state.balances) balances.emplace_back(b.getCurrency(), b.getAmount());
        EXPECT_EQ(balances, c.balances) << c.name;
        EXPECT_EQ(*state.availableLimit, c.limit) << c.name;
    }
}

TEST_F(WalletTest, VoucherSourceTypesAndClientData) {
    // Whole words are matched in any case: "doNation" is a donation, but "code" is not "codes".
    const std::vector<std::pair<std::string, Voucher::SourceType>> words = {
        {"purchase", Voucher::PURCHASE}, {"Reward", Voucher::REWARD},  {"REWARD", Voucher::REWARD},
        {"doNation", Voucher::DONATION}, {"codes", Voucher::CODES},    {"code", Voucher::UNKNOWN},
        {"", Voucher::UNKNOWN},          {"gift", Voucher::UNKNOWN},
    };
    for (const auto& [word, type] : words) EXPECT_EQ(qcs::wallet::parseSourceType(word), type) << word;

    WalletImpl::State state;
    WalletImpl::parseState(R"({"vouchers": [
        {"id": "a", "productId": "p", "consumable": true, "sourceType": "Codes", "sourceId": "code-1",
         "clientData": {"a": "x", "b": 2, "": "hidden", "c": {"d": [1, null]}}},
        {"id": "b", "productId": "p", "consumable": true, "sourceType": 3, "sourceId": 4, "clientData": [1]},
        {"id": "pending", "productId": "p", "consumable": true}]})",
                           state, {"pending"});
    // Voucher a has four client data members. The map gets three of them, with the nested object
    // as compact text, and the text form keeps all four.
    const Voucher& a = state.vouchers->at(0);
    EXPECT_EQ(a.getSourceType(), Voucher::CODES);
    EXPECT_EQ(a.getSourceId(), "code-1");
    EXPECT_EQ(a.getClientData(),
              (std::map<std::string, std::string>{{"a", "x"}, {"b", "2"}, {"c", R"({"d":[1,null]})"}}));
    util::JSON kept;
    kept.parse(a.getClientDataText());
    EXPECT_EQ(kept.getObject().size(), 4u);  // the whole object, the empty key too
    // The body above has spaces after its colons, so this shows that the kept text was written
    // anew in compact form rather than cut out of the answer.
    EXPECT_EQ(a.getClientDataText().find(' '), std::string::npos);
    ASSERT_EQ(state.vouchers->size(), 2u) << "the pending one is left out";
    const Voucher& b = state.vouchers->at(1);
    // The number 3 is not taken for the enum value CODES, which is also 3; a source type that is
    // not a string is unknown. A source id or client data of another type likewise counts as
    // absent, without failing the voucher.
    EXPECT_EQ(b.getSourceType(), Voucher::UNKNOWN);
    EXPECT_EQ(b.getSourceId(), "");
    EXPECT_EQ(b.getClientDataText(), "");
    EXPECT_TRUE(b.getClientData().empty());
    // A copy is a whole voucher of its own.
    Voucher copy = a;
    // Copying must carry the parsed entries along with the text they came from.
    EXPECT_EQ(copy.getClientData(), a.getClientData());
}

TEST_F(WalletTest, ThePendingConsumeRecordKeepsEachIdOnceInOrder) {
    // The record is reached through static functions, so no wallet, account or request is needed
    // here.
    EXPECT_TRUE(Wallet::getPendingConsumes().empty());
    Wallet::addPendingConsume("v1");
    Wallet::addPendingConsume("v2");
    // Adding v1 again neither repeats it nor moves it behind v2.
    Wallet::addPendingConsume("v1");
    EXPECT_EQ(Wallet::getPendingConsumes(), (std::vector<std::string>{"v1", "v2"}));
    // Removing an id that is not in the record changes nothing.
    Wallet::removePendingConsume("nope");
    EXPECT_EQ(Wallet::getPendingConsumes(), (std::vector<std::string>{"v1", "v2"}));
    Wallet::removePendingConsume("v1");
    EXPECT_EQ(Wallet::getPendingConsumes(), (std::vector<std::string>{"v2"}));

    // Records this wallet does not read count as empty; the next add
    // replaces them by a version 1 record of the new id alone.
    const std::vector<std::string> unreadable = {
        R"({"version": 2, "consume": ["a"]})", R"({"version": "1", "consume": ["a"]})",
        R"({"version": 1, "consume": "a"})", R"(["version", 1])"};
    // The four records fail in turn on a newer version, a version that is a string, a consume that
    // is no list, and a root that is no object.
    for (const std::string& record : unreadable) {
        {
            // The inner block ends this accessor's life before the wallet functions go to the
            // registry themselves.
            util::RegistryAccessor registry;
            registry.getRoot()[WalletImpl::sectionKey()]["recovery"] = util::JSON().parse(record);
        }
        EXPECT_TRUE(Wallet::getPendingConsumes().empty()) << record;
        Wallet::addPendingConsume("new");
        EXPECT_EQ(Wallet::getPendingConsumes(), std::vector<std::string>{"new"}) << record;
        util::RegistryAccessor registry;
        // Reads the stored record itself, since the list of ids alone would not show which version
        // was written.
        EXPECT_EQ(registry.getRoot().get(WalletImpl::sectionKey()).get("recovery").getInt("version"), 1);
    }
    // Empty and non-string entries are not ids.
    {
        util::RegistryAccessor registry;
        registry.getRoot()[WalletImpl::sectionKey()]["recovery"] =
            util::JSON().parse(R"({"version": 1, "consume": ["", 3, "x", null]})");
    }
    EXPECT_EQ(Wallet::getPendingConsumes(), std::vector<std::string>{"x"});
    EXPECT_STRNE(WalletImpl::sectionKey(), "app.tessel.payment");
}

TEST_F(WalletTest, APendingVoucherIsLeftOutUntilItsMarkIsRemoved) {
    const std::string a = grant("coins100"), b = grant("coins100");
    Wallet wallet(account.get(), "iOSStore");
    // The service goes on listing both vouchers; only this local mark hides a from the wallet.
    Wallet::addPendingConsume(a);
    EXPECT_EQ(idsOf(fetchNow(wallet).vouchers), std::vector<std::string>{b});
    Wallet::removePendingConsume(a);
    // Once the mark is gone, the next answer brings a back, in its place before b.
    EXPECT_EQ(idsOf(fetchNow(wallet).vouchers), (std::vector<std::string>{a, b}));
}

TEST_F(WalletTest, TwoFetchesInOneFrameGoOneAfterTheOther) {
    // Holds the first answer back for 300 ms, so the second fetch is asked for while the first is
    // still open.
    cloud.script("GET", STATE, {ScriptedAnswer::slow(std::chrono::milliseconds(300))});
    Wallet wallet(account.get(), "iOSStore");
    std::vector<std::string> order;
    size_t sentWhenFirstDone = 0;
    wallet.fetch(
        [&](const std::vector<Balance>&, const std::vector<Voucher>&) {
            order.push_back("first");
            // Counted inside the first callback: a value of 1 means the second request had not
            // been sent while the first was unfinished.
            sentWhenFirstDone = cloud.journal(STATE).size();
        },
        [&](int, const std::string&) { order.push_back("first failed"); });
    wallet.fetch([&](const std::vector<Balance>&, const std::vector<Voucher>&) { order.push_back("second"); },
                 [&](int, const std::string&) { order.push_back("second failed"); });
    ASSERT_TRUE(pumpUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(sentWhenFirstDone, 1u);
    // The condition is never true, so this simply pumps for 100 ms, giving a surplus callback or
    // request time to show itself. Other cases use the same idiom to prove that nothing more
    // happens.
    pumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(order.size(), 2u);
    EXPECT_EQ(cloud.journal(STATE).size(), 2u);
}

TEST_F(WalletTest, AFetchDuringASlowAnswerReturnsAtOnce) {
    // Five seconds is long enough for every check up to the status test to run before the answer
    // comes.
    cloud.script("GET", STATE, {ScriptedAnswer::slow(std::chrono::seconds(5))});
    Wallet wallet(account.get(), "iOSStore");
    Outcome first, second;
    wallet.fetch(fetched(first), failed(first));
    // Waits until the server has the request, so that the exchange is known to be under way.
    ASSERT_TRUE(cloud.waitForRequests(1, std::chrono::seconds(10)));
    // Each of these returns while the first exchange is still under way.
    wallet.fetch(fetched(second), failed(second));
    // The getters answer from what the wallet holds, which is still the starting state: no
    // vouchers and the limit of 300.
    EXPECT_EQ(wallet.getVouchers().size(), 0u);
    EXPECT_EQ(wallet.getAvailableLimit(), 300.0f);
    auto sent = cloud.journal(STATE);
    // The second fetch is queued, not sent.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].status, 0) << "not answered yet";
    ASSERT_TRUE(pumpUntil([&] { return second.done; }));
    EXPECT_TRUE(first.success);
    EXPECT_TRUE(second.success);
}

TEST_F(WalletTest, AConsumeSettlesTheVoucherAndListsTheRest) {
    const std::string a = grant("coins100"), b = grant("coins100");
    Wallet wallet(account.get(), "iOSStore");
    Outcome o;
    wallet.consume(a, consumed(o), failed(o));
    ASSERT_TRUE(pumpUntil([&] { return o.done; }));
    ASSERT_TRUE(o.success);
    EXPECT_EQ(o.text, a);
    // The success callback lists what is left, so the consumed voucher must be missing from it.
    EXPECT_EQ(idsOf(o.vouchers), std::vector<std::string>{b});
    auto sent = cloud.journal(CONSUME);
    ASSERT_EQ(sent.size(), 1u);
    // Compares the whole body, so an extra or missing member fails as well.
    EXPECT_EQ(sent[0].json, (nlohmann::json{{"id", a}, {"provider", "iOSStore"}}));
    EXPECT_EQ(sent[0].header("Content-type"), "application/json");
}

TEST_F(WalletTest, FinalConsumeFailuresReachTheErrorCallbackWithTheVoucherId) {
    const std::string notConsumable = grant("noads", "account1", false);
    struct Case {
        std::string voucher;
        int code;
    };
    // The service answers 404 for an id it does not have and 400 for a voucher that may not be
    // consumed. The callback's text is expected to be the voucher id, not the service's message.
    const std::vector<Case> cases = {{"no-such-voucher", 404}, {notConsumable, 400}};
    for (const Case& c : cases) {
        // The journal is shared by the loop's rounds; clearing it lets the count of one below
        // stand for this round alone.
        cloud.clearJournal();
        Wallet wallet(account.get(), "iOSStore");
        Outcome o;
        wallet.consume(c.voucher, consumed(o), failed(o));
        ASSERT_TRUE(pumpUntil([&] { return o.done; }, std::chrono::seconds(20), 5.0f));
        EXPECT_FALSE(o.success);
        EXPECT_EQ(o.code, c.code);
        EXPECT_EQ(o.text, c.voucher);
        // Goes on pumping after the failure, so that a retry would appear as a second request or a
        // second call.
        pumpUntil([] { return false; }, std::chrono::milliseconds(200), 60.0f);
        EXPECT_EQ(cloud.journal(CONSUME).size(), 1u) << "a final answer is not repeated";
        EXPECT_EQ(o.calls, 1);
    }
}

TEST_F(WalletTest, AConsumeWithoutAVerdictIsRetriedBehindLaterRequestsThenSettlesAsAnError) {
    const std::string v = grant("coins100");
    // One answer for the first try and one for each retry, so no attempt reaches the service's
    // normal answer.
    std::vector<ScriptedAnswer> busy(1 + WalletImpl::MAX_CONSUME_RETRIES, ScriptedAnswer::code(503, "busy"));
    cloud.script("POST", CONSUME, busy);
    Wallet wallet(account.get(), "iOSStore");
    Outcome o, later;
    wallet.consume(v, consumed(o), failed(o));
    // Waits on the journal because no callback is due yet; a nonzero status means the server has
    // answered.
    ASSERT_TRUE(pumpUntil([&] { return cloud.journal(CONSUME).size() == 1 && cloud.journal(CONSUME)[0].status; }));
    pumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_FALSE(o.done) << "no verdict: not reported yet";
    // A fetch asked for while the retry waits goes first.
    wallet.fetch(fetched(later), failed(later));
    ASSERT_TRUE(pumpUntil([&] { return later.done; }));
    // The consume reports only when its retries are used up, with the code of the last answer.
    ASSERT_TRUE(pumpUntil([&] { return o.done; }, std::chrono::seconds(30), 10.0f));
    EXPECT_EQ(o.code, 503);
    EXPECT_EQ(o.text, v);
    EXPECT_EQ(o.calls, 1);
    std::vector<std::string> paths;
    // The common prefix gathers fetches and consumes in one list, in the order they were sent.
    for (const auto& r : cloud.journal("/wallet/3.0/")) paths.push_back(r.path);
    // One first consume, one fetch and MAX_CONSUME_RETRIES retries.
    ASSERT_EQ(paths.size(), 2u + WalletImpl::MAX_CONSUME_RETRIES);
    EXPECT_EQ(paths[0], CONSUME);
    EXPECT_EQ(paths[1], STATE);
    for (size_t i = 2; i < paths.size(); ++i) EXPECT_EQ(paths[i], CONSUME);
}

TEST_F(WalletTest, AConsumeWithTheServerDownSettlesAsANoAnswerError) {
    const std::string v = grant("coins100");
    Wallet wallet(account.get(), "iOSStore");
    // Asks for a token while the cloud still runs, before the server is stopped.
    account->getAccessToken(0);
    cloud.stop();
    Outcome o;
    wallet.consume(v, consumed(o), failed(o));
    ASSERT_TRUE(pumpUntil([&] { return o.done; }, std::chrono::seconds(60), 10.0f));
    // -1 stands for no answer at all. It is not a final code, so the retries run out before this
    // single report.
    EXPECT_EQ(o.code, -1);
    EXPECT_EQ(o.text, v);
    EXPECT_EQ(o.calls, 1);
}

TEST_F(WalletTest, RetryDelaysGrowToAFiveMinuteCap) {
    // The delay doubles from 30 for each earlier retry: index 3 gives 240, and index 4 would give
    // 480 but is cut to 300.
    const std::vector<float> delays = {30, 60, 120, 240, 300, 300};
    for (size_t i = 0; i < delays.size(); ++i) EXPECT_EQ(WalletImpl::retryDelay(static_cast<int>(i)), delays[i]);
    // A final code settles the consume; any other leads to a retry. The samples pin both edges:
    // 199 is not final and 200 is, 406 is and 407 is not.
    const std::vector<std::pair<int, bool>> codes = {{-4, false}, {-1, false}, {199, false}, {200, true},
                                                     {401, true}, {404, true},  {406, true},  {407, false},
                                                     {429, false}, {503, false}};
    for (const auto& [code, final] : codes) EXPECT_EQ(WalletImpl::isFinalConsumeCode(code), final) << code;
}

TEST_F(WalletTest, FetchFailuresCarryTheirCodeAndText) {
    struct Case {
        const char* name;
        std::vector<ScriptedAnswer> answers;
        int code;
        std::string textStart;
    };
    // A first 401 leads to one new login and a second try; only the second 401 is reported, so the
    // expected text is the second answer's. A body that cannot be parsed gives -4 even though its
    // status is 200.
    const std::vector<Case> cases = {
        {"503", {ScriptedAnswer::code(503, "try later")}, 503, "try later"},
        {"401 twice", {ScriptedAnswer::code(401, "no"), ScriptedAnswer::code(401, "still no")}, 401, "still no"},
        {"cut", {ScriptedAnswer::cutConnection()}, -1, ""},
        {"bad body", {ScriptedAnswer::code(200, "{\"vouchers\": [")}, -4, "Response JSON parsing failed: "},
    };
    for (const Case& c : cases) {
        // Drops any answers left from the round before, so each case meets only its own script.
        cloud.clearScripts();
        cloud.script("GET", STATE, c.answers);
        Wallet wallet(account.get(), "iOSStore");
        // The account outlives the rounds and its count keeps growing, so the check below compares
        // with the count taken here.
        const int logins = account->loginCount();
        Outcome o = fetchNow(wallet);
        EXPECT_FALSE(o.success) << c.name;
        EXPECT_EQ(o.code, c.code) << c.name;
        EXPECT_EQ(o.text.rfind(c.textStart, 0), 0u) << c.name << ": " << o.text;
        if (std::string(c.name) == "401 twice") {
            EXPECT_EQ(account->loginCount(), logins + 1);
        }
        // The queue goes on after a failure.
        EXPECT_TRUE(fetchNow(wallet).success) << c.name;
    }
}

TEST_F(WalletTest, AnAnswerPastTheTimeOutIsANoAnswerFailure) {
    // The answer comes three seconds after the request's own limit, so the client gives up first.
    cloud.script("GET", STATE,
                 {ScriptedAnswer::slow(std::chrono::milliseconds(qcs::wallet::WalletRequest::TIMEOUT_MS + 3000))});
    Wallet wallet(account.get(), "iOSStore");
    Outcome o;
    wallet.fetch(fetched(o), failed(o));
    ASSERT_TRUE(pumpUntil([&] { return o.done; }, std::chrono::seconds(40)));
    // The same code as for a cut connection or a stopped server: callers cannot tell these apart
    // by code.
    EXPECT_EQ(o.code, -1);
}

TEST_F(WalletTest, DestroyingTheWalletDuringAFetchCallsNothingAndFreesEverything) {
    cloud.script("GET", STATE, {ScriptedAnswer::slow(std::chrono::milliseconds(500))});
    // Each copy of the callbacks adds a reference to this pointer, so its use count shows whether
    // any copy is still alive.
    auto held = std::make_shared<int>(0);  // kept by the callbacks
    int calls = 0;
    {
        Wallet wallet(account.get(), "iOSStore");
        // Takes any arguments, so one lambda fits the success and error callbacks of both
        // requests.
        auto count = [&calls, held](auto&&...) { ++calls; };
        wallet.fetch(count, count);
        // Queued behind the slow fetch, so it has not been sent when the wallet goes away.
        wallet.consume("v", count, count);
        ASSERT_TRUE(cloud.waitForRequests(1, std::chrono::seconds(10)));
    }
    // A count of 1 leaves only the local pointer: the running fetch and the queued consume have
    // both let go of their callbacks.
    ASSERT_TRUE(pumpUntil([&] { return held.use_count() == 1; }, std::chrono::seconds(20)));
    // Outlasts the 500 ms answer, so a late completion would still be counted.
    pumpUntil([] { return false; }, std::chrono::milliseconds(700));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(cloud.journal(CONSUME).empty()) << "the waiting consume was dropped";
}

TEST_F(WalletTest, ARetryDueAfterTheWalletIsGoneDoesNothing) {
    // 503 is not a final code, so the wallet plans a retry instead of reporting.
    cloud.script("POST", CONSUME, {ScriptedAnswer::code(503)});
    int calls = 0;
    {
        Wallet wallet(account.get(), "iOSStore");
        wallet.consume(
            "v", [&](const std::string&, const std::vector<Voucher>&) { ++calls; },
            [&](int, const std::string&) { ++calls; });
        ASSERT_TRUE(pumpUntil([&] { return cloud.journal(CONSUME).size() == 1 && cloud.journal(CONSUME)[0].status; }));
        // Gives the client time to take in the answer before the wallet is destroyed with the
        // retry still waiting.
        pumpUntil([] { return false; }, std::chrono::milliseconds(100));
    }
    pumpUntil([] { return false; }, std::chrono::milliseconds(300), 60.0f);
    EXPECT_EQ(calls, 0);
    // One request in all: the first try, with no retry sent after the wallet was gone.
    EXPECT_EQ(cloud.journal(CONSUME).size(), 1u);
}

TEST_F(WalletTest, AFetchCallbackThatConsumesStartsItAtOnce) {
    const std::string v = grant("coins100");
    Wallet wallet(account.get(), "iOSStore");
    Outcome c;
    bool fetchedOnce = false;
    // The callback calls back into the same wallet, so the queue must accept a new request while
    // it is finishing another.
    wallet.fetch(
        [&](const std::vector<Balance>&, const std::vector<Voucher>& vouchers) {
            fetchedOnce = true;
            // A fatal assertion in a lambda leaves only the lambda; the consume would then not
            // start and the wait below would fail.
            ASSERT_EQ(vouchers.size(), 1u);
            wallet.consume(vouchers[0].getId(), consumed(c), failed(c));
        },
        [&](int, const std::string&) {});
    ASSERT_TRUE(pumpUntil([&] { return c.done; }));
    EXPECT_TRUE(fetchedOnce);
    EXPECT_TRUE(c.success);
    EXPECT_TRUE(c.vouchers.empty());
}

TEST_F(WalletTest, ConsumesFromOtherThreadsAllSettle) {
    std::vector<std::string> ids;
    for (int i = 0; i < 6; ++i) ids.push_back(grant("coins100"));
    Wallet wallet(account.get(), "iOSStore");
    // Counts successes only, so one failed consume keeps the wait below from ending.
    std::atomic<int> settled{0};
    std::vector<std::thread> threads;
    for (const std::string& id : ids)
        threads.emplace_back([&, id] {
            wallet.consume(
                id, [&](const std::string&, const std::vector<Voucher>&) { ++settled; },
                [&](int, const std::string&) {});
        });
    // Joining first puts all six consumes in the queue before the fetch, which is why the fetch
    // must find no vouchers left.
    for (auto& t : threads) t.join();
    Outcome o;
    wallet.fetch(fetched(o), failed(o));
    ASSERT_TRUE(pumpUntil([&] { return settled == 6 && o.done; }));
    EXPECT_TRUE(o.vouchers.empty());
    // Checks the service's own record too, not only what the wallet was told.
    for (const auto& v : ledger().vouchers()) EXPECT_TRUE(v.consumed);
}

TEST_F(WalletTest, AMoveBringsTheSourceAccountsWalletAndNeverLogsItsToken) {
    const std::string fromGuest = grant("coins100", "guest9");
    ledger().setBalance("guest9", "gold", 3);
    ledger().setBalance("account1", "gold", 4);
    lang::Ptr<AccountIdentity> guest(new AccountIdentity(cloud, "guest9"));
    // Taken beforehand so that the sent body and the log lines can be searched for it.
    const std::string guestToken = guest->getAccessToken(0);
    // Starts capturing before the wallet exists, so whatever the wallet logs during the move is
    // covered.
    testing_support::LogCapture log;
    Wallet wallet(account.get(), "iOSStore");
    Outcome o;
    qcs::IdentityLevel2* heard = nullptr;
    std::string provider;
    wallet.move(
        guest.get(),
        [&](qcs::IdentityLevel2* source, const std::string& p) {
            heard = source;
            provider = p;
            o.done = o.success = true;
        },
        failed(o));
    ASSERT_TRUE(pumpUntil([&] { return o.done; }));
    ASSERT_TRUE(o.success) << o.code << " " << o.text;
    EXPECT_EQ(heard, guest.get());
    EXPECT_EQ(provider, "iOSStore");
    // The move also refreshes the wallet's own lists, without a separate fetch.
    EXPECT_EQ(idsOf(wallet.getVouchers()), std::vector<std::string>{fromGuest});
    ASSERT_EQ(wallet.getBalances().size(), 1u);
    // The two gold balances are added together: 3 from the guest and 4 from the account.
    EXPECT_EQ(wallet.getBalances()[0].getAmount(), 7.0f);
    auto sent = cloud.journal("/wallet/3.0/move");
    ASSERT_EQ(sent.size(), 1u);
    // The token must travel in the body, since it is what names the source account to the service.
    EXPECT_EQ(sent[0].json, (nlohmann::json{{"provider", "iOSStore"}, {"sourceAccountToken", guestToken}}));
    for (const std::string& line : log.messages()) EXPECT_EQ(line.find(guestToken), std::string::npos) << line;

    // A source token the cloud does not know is refused.
    cloud.tokens().revoke(guestToken);
    Outcome refused;
    // Both callbacks set done, so an unexpected success ends the wait at once and then fails on
    // the code.
    wallet.move(guest.get(), [&](qcs::IdentityLevel2*, const std::string&) { refused.done = true; },
                failed(refused));
    ASSERT_TRUE(pumpUntil([&] { return refused.done; }));
    EXPECT_EQ(refused.code, 403);
}

}  // namespace
