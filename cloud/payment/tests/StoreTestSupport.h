/*
 * Supplies the simulated store, the recording listeners and the waiting helpers shared by the
 * store payment tests. Catalog data and store configuration are separate inputs that meet through
 * the store's product id, so a test can make them disagree on purpose. The recorders copy what
 * they hear for later checks. Since answers arrive by way of queues, a test has to call pump to
 * wait for something or settle to show that nothing comes.
 */
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cloud/payment/PaymentProviderPurchaseListener.h"
#include "cloud/payment/ProviderPurchase.h"
#include "cloud/payment/StorePaymentProvider.h"
#include "cloud/payment/catalog/Catalog.h"
#include "cloud/payment/tests/PaymentTestSupport.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/lang/analytics/Listener.h"
#include "engine/lang/Analytics.h"
#include "engine/pf/SimStore.h"
#include "engine/util/JSON.h"
#include "testing/EventPump.h"
#include "testing/cloud/CatalogService.h"

namespace store_test {

// Three catalog products; the store describes the first two.
inline nlohmann::json catalogOfThree() {
    // The providerProductId is the key that joins the two sides: coins100 in the catalog is
    // app.tessel.coins100 in the store.
    auto product = [](const std::string& id, const std::string& type, double price) {
        return nlohmann::json{{"productId", id},           {"providerProductId", "app.tessel." + id},
                              {"productType", type},       {"productToken", "token-" + id},
                              {"referencePrice", price}};
    };
    return nlohmann::json::array(
        {product("coins100", "CONSUMABLE", 0.99), product("noads", "NONCONSUMABLE", 2.99),
         product("gems", "CONSUMABLE", 4.99)});
}

// Builds JSON by joining text, adding no separators. Both arguments must therefore start with a
// comma: extraProducts lands inside the products array, extra after it. For example, an extra of ,
// "restoreError": 5 ends the text with ], "restoreError": 5}.
inline std::string storeConfiguration(const std::string& extraProducts = "", const std::string& extra = "") {
    return R"({"products": [
        {"id": "app.tessel.coins100", "title": "100 coins", "description": "A bag of coins", "price": 0.99,
         "priceText": "0,99 €", "priceLocale": "de_DE"},
        {"id": "app.tessel.noads", "title": "No ads", "description": "Forever", "price": 2.99,
         "priceText": "2,99 €", "consumable": false})" +
           extraProducts + "]" + extra + "}";
}

inline lang::Ptr<pf::SimStore> makeStore(const std::string& configuration) {
    lang::Ptr<pf::SimStore> store(new pf::SimStore);
    store->configure(util::JSON().parse(configuration));
    return store;
}

// One provider report as the purchase listener heard it.
struct Report {
    int status;
    std::string productId;
    std::string purchaseId;
    std::map<std::string, std::string> data;
};

class RecordingPurchaseListener : public qcs::payment::PaymentProviderPurchaseListener {
public:
    void onProviderPurchaseUIDismissed(qcs::payment::PaymentProvider*, const std::string& productId) override {
        dismissed.push_back(productId);
    }
    void onProviderPurchase(qcs::payment::PaymentProvider*, const qcs::payment::ProviderPurchase& p) override {
        // Copies the values, so a report can be read after the provider's purchase object is gone.
        reports.push_back({p.getStatus(), p.getProduct().getId(), p.getPurchaseId(), p.getData()});
        // Runs after the report is stored, so the callback already finds it at the end of reports.
        if (onReport) onReport(p);
    }
    std::vector<Report> reports;
    std::vector<std::string> dismissed;
    std::function<void(const qcs::payment::ProviderPurchase&)> onReport;
};

// Keeps every analytics event.
class RecordingAnalytics : public lang::analytics::Listener {
public:
    // Listens only during the object's lifetime, so it must be created before the action whose
    // events a test wants.
    RecordingAnalytics() { lang::analytics::addListener(this); }
    ~RecordingAnalytics() override { lang::analytics::removeListener(this); }
    void onEvent(const lang::analytics::Event& event) override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_events.push_back(event);
    }
    std::vector<lang::analytics::Event> events() const {
        // Returns a copy made under the lock, so the caller can go through it while further events
        // come in.
        std::lock_guard<std::mutex> lock(m_lock);
        return m_events;
    }

private:
    // Mutable because the const events() has to lock it too.
    mutable std::mutex m_lock;
    std::vector<lang::analytics::Event> m_events;
};

// Runs the store's main loop and the deferred call queue until done holds.
inline bool pump(framework::MainLoop& loop, const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20), float dt = 1.0f / 60) {
    return testing_support::pumpUntil(
        [&] {
            // The loop is turned before the condition is tested, so each check sees what that turn
            // delivered. The timeout is only an upper limit; the wait ends as soon as done holds.
            loop.turn(false);
            return done();
        },
        timeout, dt);
}

// A few turns of both queues, for what must not happen.
inline void settle(framework::MainLoop& loop) {
    // An absence has no condition to wait for, hence a fixed ten rounds. Alternating the two
    // queues lets work that one hands to the other run as well.
    for (int i = 0; i < 10; ++i) {
        loop.turn(false);
        testing_support::pumpFrames(1);
    }
}

}  // namespace store_test
