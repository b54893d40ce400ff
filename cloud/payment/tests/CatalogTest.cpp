/*
 * Drives Catalog against a local cloud: a test prepares the server's answers where it needs
 * special ones, fetches, pumps events until the callbacks have run, then checks the result and the
 * journal of requests that arrived. Callbacks come through the main thread's event queue, so
 * nothing is delivered unless the test pumps. Covered are the request's parameters, the queue
 * order, failures, and catalogs destroyed while a fetch is running.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cloud/payment/catalog/Catalog.h"
#include "cloud/payment/catalog/CatalogImpl.h"
#include "cloud/payment/tests/PaymentTestSupport.h"
#include "testing/EventPump.h"

namespace {

using namespace payment_test;
using localcloud::ScriptedAnswer;
using qcs::catalog::Catalog;
using qcs::catalog::Product;
using testing_support::pumpUntil;

// Each test gets a fixture of its own, so journals, scripts and product lists do not carry over
// from one test to the next.
class CatalogTest : public ::testing::Test {
protected:
    void SetUp() override {
        cloud.addService(std::make_unique<localcloud::CatalogService>());
        cloud.start();
        identity = deviceIdentity(cloud);
    }

    // Tells which callback ran. Both members are unset until then, and an empty product list still
    // counts as done because ids is set.
    struct Result {
        std::optional<std::vector<std::string>> ids;
        std::optional<std::string> error;
        bool done() const { return ids || error; }
    };
    // The callbacks write to result by reference, so it must live until one of them has run or the
    // catalog has dropped them.
    void fetch(Catalog& catalog, Result& result, const std::string& provider = "iOSStore") {
        catalog.fetch(
            provider,
            [&result](std::vector<Product>& products) {
                std::vector<std::string> ids;
                for (const auto& p : products) ids.push_back(p.getId());
                result.ids = ids;
            },
            [&result](const std::string& message) { result.error = message; });
    }

    // Declared before identity, which is made from it, so that it is destroyed after it.
    localcloud::LocalCloud cloud;
    lang::Ptr<localcloud::TestIdentity> identity;
};

TEST_F(CatalogTest, FetchSendsProviderThenBundleAndReadsTheProducts) {
    Catalog catalog(identity.get(), "app.bundle");
    Result result;
    fetch(catalog, result);
    EXPECT_FALSE(result.done());  // never during the call
    ASSERT_TRUE(pumpUntil([&] { return result.done(); }));
    ASSERT_TRUE(result.ids);
    EXPECT_EQ(*result.ids, (std::vector<std::string>{"coins100", "noads"}));
    EXPECT_EQ(catalog.getProducts().size(), 2u);
    auto records = cloud.journal("/catalog/");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].method, "GET");
    EXPECT_EQ(records[0].path, "/catalog/3.0/products");
    EXPECT_EQ(records[0].query, "provider=iOSStore&clientBundleId=app.bundle");
    EXPECT_FALSE(records[0].header("X-Access-Token").empty());

    Catalog plain(identity.get(), "");
    Result second;
    fetch(plain, second);
    ASSERT_TRUE(pumpUntil([&] { return second.done(); }));
    // The journal covers both catalogs, so index 1 is the request of the second one. An empty
    // bundle id leaves the parameter out altogether.
    EXPECT_EQ(cloud.journal("/catalog/").at(1).query, "provider=iOSStore");
}

TEST_F(CatalogTest, QueuedFetchesRunOneAtATimeInOrder) {
    // Gives the second provider a product of its own, so the answer shows which provider was asked
    // for.
    cloud.service<localcloud::CatalogService>().setProducts(
        "Reward", nlohmann::json::array({{{"productId", "r1"}, {"productType", "CURRENCY"}}}));
    // The first answer is held back: the second request must wait for it.
    cloud.script("GET", "/catalog/3.0/products", {ScriptedAnswer::slow(std::chrono::milliseconds(300))});
    Catalog catalog(identity.get(), "");
    std::vector<std::string> order;
    catalog.fetch(
        "iOSStore",
        [&](std::vector<Product>&) {
            order.push_back("first");
            // The second request was not sent before this callback ran.
            EXPECT_EQ(cloud.journal("/catalog/").size(), 1u);
        },
        [&](const std::string& m) { order.push_back("first error " + m); });
    catalog.fetch(
        "Reward",
        [&](std::vector<Product>& products) {
            order.push_back("second");
            // A failed ASSERT_EQ returns from this lambda only, which keeps products[0] from being
            // read in an empty list; the test itself goes on.
            ASSERT_EQ(products.size(), 1u);
            EXPECT_EQ(products[0].getId(), "r1");
        },
        [&](const std::string& m) { order.push_back("second error " + m); });
    // Errors are recorded in order as well, so a failed fetch ends the wait at once and its
    // message shows up in the comparison below.
    ASSERT_TRUE(pumpUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    auto records = cloud.journal("/catalog/");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].queryParam("provider"), "Reward");
}

TEST_F(CatalogTest, FailuresReachOnErrorAndKeepTheLastList) {
    Catalog catalog(identity.get(), "");
    Result first;
    fetch(catalog, first);
    ASSERT_TRUE(pumpUntil([&] { return first.done(); }));
    // These two products are the list that every failing case below must leave in place.
    ASSERT_EQ(catalog.getProducts().size(), 2u);

    struct Case {
        const char* name;
        std::vector<ScriptedAnswer> answers;
        std::string messageStart;
    };
    // The last three cases are 200 answers that fail while being read: "<html>" is not JSON,
    // {"items":[]} is neither an array nor an object with a "products" array, and product "x" has
    // no "productType".
    std::vector<Case> cases = {
        {"503", {ScriptedAnswer::code(503, "busy")}, "busy"},
        {"401 twice", {ScriptedAnswer::code(401, "no"), ScriptedAnswer::code(401, "no")}, "no"},
        {"cut", {ScriptedAnswer::cutConnection()}, ""},
        {"past the time-out", {ScriptedAnswer::slow(std::chrono::seconds(30))}, ""},
        {"not JSON", {ScriptedAnswer::code(200, "<html>")}, "Failed to parse catalog: "},
        {"no products", {ScriptedAnswer::code(200, R"({"items":[]})")}, "Failed to parse catalog: "},
        {"bad product", {ScriptedAnswer::code(200, R"({"products":[{"productId":"x"}]})")},
         "Failed to parse catalog: "},
    };
    for (const Case& c : cases) {
        cloud_test::TimeoutFor timeout(c.answers);
        cloud.script("GET", "/catalog/3.0/products", c.answers);
        Result result;
        fetch(catalog, result);
        ASSERT_TRUE(pumpUntil([&] { return result.done(); }, std::chrono::seconds(30))) << c.name;
        ASSERT_TRUE(result.error) << c.name;
        // rfind() with position 0 can match only at the beginning, so this is a prefix test:
        // "busy" has to open the message, and more text may follow it.
        EXPECT_EQ(result.error->rfind(c.messageStart, 0), 0u) << c.name << ": " << *result.error;
        EXPECT_FALSE(result.error->empty()) << c.name;
        // onFetchFailed() does not touch m_products, so the list of the first fetch is still
        // there.
        EXPECT_EQ(catalog.getProducts().size(), 2u) << c.name;
        // Answers that a case did not use up must not reach the next one.
        cloud.clearScripts();
    }
}

// fetchProducts() throws before it builds a request, but it does so on the worker, so the error
// still arrives through the event queue like any other.
TEST_F(CatalogTest, WithoutIdentityEveryFetchFailsAndNothingIsSent) {
    Catalog catalog(nullptr, "");
    Result result;
    fetch(catalog, result);
    ASSERT_TRUE(pumpUntil([&] { return result.done(); }));
    ASSERT_TRUE(result.error);
    EXPECT_NE(result.error->find("no identity"), std::string::npos);
    EXPECT_TRUE(cloud.journal().empty());
}

// The handler skips an empty callback and still calls startNextIfQueued(). The second fetch can
// finish only if the first one did so, which its result and the two journal entries show.
TEST_F(CatalogTest, EmptyCallbacksStillMoveTheQueueOn) {
    Catalog catalog(identity.get(), "");
    catalog.fetch("iOSStore", nullptr, nullptr);
    Result result;
    fetch(catalog, result);
    ASSERT_TRUE(pumpUntil([&] { return result.done(); }));
    EXPECT_TRUE(result.ids);
    EXPECT_EQ(cloud.journal("/catalog/").size(), 2u);
}

TEST_F(CatalogTest, ACatalogDestroyedWithAFetchInFlightDropsItsCallbacks) {
    // The answer takes 200 ms and the pumping at the end lasts 800 ms, so a callback that was
    // wrongly kept would have time to run.
    cloud.script("GET", "/catalog/3.0/products", {ScriptedAnswer::slow(std::chrono::milliseconds(200))});
    // Lives outside the block, so a late callback would still write to a valid variable and be
    // noticed.
    bool called = false;
    {
        Catalog catalog(identity.get(), "");
        catalog.fetch(
            "iOSStore", [&](std::vector<Product>&) { called = true; }, [&](const std::string&) { called = true; });
        // Waits until the server has the request, so the catalog is destroyed while its worker
        // waits for the answer and not before anything was sent.
        ASSERT_TRUE(cloud.waitForRequests(1, std::chrono::seconds(10)));
    }
    // The worker's answer arrives after the catalog is gone.
    testing_support::pumpUntil([] { return false; }, std::chrono::milliseconds(800));
    EXPECT_FALSE(called);
}

// An identity that notes the thread its last release ran on.
class NotedIdentity : public localcloud::TestIdentity {
public:
    NotedIdentity(localcloud::LocalCloud& cloud, std::thread::id* releasedOn)
        : TestIdentity(cloud.address(), "app1",
                       [&cloud] { return cloud.tokens().issue("access", "device1", 0, std::chrono::seconds(3600)).value; }),
          m_releasedOn(releasedOn) {}
    // Runs when the last reference goes, so the thread noted is the one that dropped it. The
    // variable written to must outlive the identity.
    ~NotedIdentity() override { *m_releasedOn = std::this_thread::get_id(); }

private:
    std::thread::id* m_releasedOn;
};

// The worker of a fetch the catalog's owner no longer waits for keeps
// nothing of the owner's: what it held is released on the main thread, and
// the worker's end can be waited for.
TEST_F(CatalogTest, AWorkerHandsBackWhatItHeldWhenItsCatalogIsGone) {
    cloud.script("GET", "/catalog/3.0/products", {ScriptedAnswer::slow(std::chrono::milliseconds(200))});
    // A default-constructed id stands for no thread, which here means that the identity has not
    // been released yet.
    std::thread::id releasedOn;
    bool called = false;
    {
        lang::Ptr<NotedIdentity> own(new NotedIdentity(cloud, &releasedOn));
        Catalog catalog(own.get(), "");
        catalog.fetch(
            "iOSStore", [&](std::vector<Product>&) { called = true; }, [&](const std::string&) { called = true; });
        ASSERT_TRUE(cloud.waitForRequests(1, std::chrono::seconds(10)));
        // The counter spans all catalogs of the process, so 1 also says that no worker of another
        // catalog is still running.
        EXPECT_EQ(qcs::catalog::CatalogImpl::fetchesRunning(), 1);
    }
    // Only the worker holds the identity now; it ends by itself.
    ASSERT_TRUE(pumpUntil([] { return qcs::catalog::CatalogImpl::fetchesRunning() == 0; }));
    // A second wait is needed: the count falls once the outcome is posted, while the identity is
    // released only when the posted function runs.
    ASSERT_TRUE(pumpUntil([&] { return releasedOn != std::thread::id(); }));
    EXPECT_EQ(releasedOn, std::this_thread::get_id());
    EXPECT_FALSE(called);
}

// Several catalogs at once, each dropped while its fetch runs: every worker
// ends and the next catalog fetches as before.
TEST_F(CatalogTest, CatalogsDroppedWhileFetchingLeaveNoWorkerBehind) {
    // One slow answer for each of the three catalogs in the loop, so the last fetch gets the
    // service's usual list of two products.
    cloud.script("GET", "/catalog/3.0/products",
                 {ScriptedAnswer::slow(std::chrono::milliseconds(50)), ScriptedAnswer::slow(std::chrono::milliseconds(50)),
                  ScriptedAnswer::slow(std::chrono::milliseconds(50))});
    for (int i = 0; i < 3; ++i) {
        Catalog catalog(identity.get(), "");
        // Destroyed before catalog at the end of each round. That does no harm, since no events
        // are pumped in between and the catalog then drops the callbacks that refer to it.
        Result ignored;
        fetch(catalog, ignored);
    }
    ASSERT_TRUE(pumpUntil([] { return qcs::catalog::CatalogImpl::fetchesRunning() == 0; }));
    Catalog catalog(identity.get(), "");
    Result result;
    fetch(catalog, result);
    ASSERT_TRUE(pumpUntil([&] { return result.done(); }));
    ASSERT_TRUE(result.ids);
    EXPECT_EQ(result.ids->size(), 2u);
}

}  // namespace
