/*
 * Gives payment tests a store they control, a counter of queue passes and a record of callbacks.
 * ScriptedProvider notes what is asked of it and leaves purchases open until a test calls one of
 * its report methods. Frames processes the deferred call queue and numbers the passes; Heard
 * refers to the same Frames and stamps each callback with the current number. A test can thus
 * check the order of callbacks and also whether two of them fell into the same pass.
 */
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cloud/payment/Payment.h"
#include "cloud/payment/PaymentProvider.h"
#include "cloud/payment/PaymentTransaction.h"
#include "cloud/payment/catalog/Catalog.h"
#include "cloud/payment/tests/PaymentTestSupport.h"
#include "engine/lang/event/Queue.h"

namespace payment_test {

// A provider whose answers a test sets: its start status, whether it needs
// and runs restores, whether purchases are enabled; purchases and restores
// wait until the test reports them.
class ScriptedProvider : public qcs::payment::PaymentProvider {
public:
    ScriptedProvider(qcs::catalog::Catalog* catalog, std::string id) : PaymentProvider(catalog), m_id(std::move(id)) {}

    std::string getId() const override { return m_id; }
    void setId(const std::string& id) { m_id = id; }
    // Only notes the product id. No outcome follows until the test calls reportBought,
    // reportPending or reportFailed.
    std::string purchase(qcs::payment::PaymentTransaction* transaction) override {
        purchases.push_back(transaction->getProduct().getId());
        return "";
    }
    // Notes the store's purchase id, not the product id, so entries compare with the storeId given
    // to reportBought.
    void finishTransaction(qcs::payment::PaymentTransaction* transaction) override {
        finished.push_back(transaction->getPurchaseId());
    }
    // With needsRestore set, the answer is true for restored = false and false once a restore has
    // been done.
    bool isRestoreNeeded(bool restored) override { return needsRestore && !restored; }
    bool restoresAutomatically() override {
        // Without restore support the base class answers, and it throws, as for a store that never
        // overrode this method.
        if (!restoreSupported) return PaymentProvider::restoresAutomatically();
        return automatic;
    }
    bool isEnabled() override {
        // Checked before enabled, so the exception wins whatever that flag says.
        if (enabledThrows) throw std::runtime_error("no store here");
        return enabled;
    }
    void restorePurchases() override {
        // The base call throws, so restores counts only the supported calls.
        if (!restoreSupported) PaymentProvider::restorePurchases();
        ++restores;
    }
    void initializeStore() override {
        ++starts;
        // A start is counted even when initStatus is -1 and nothing is reported. Otherwise the
        // report is made from inside this call, for example status 2 for initStatus 2.
        if (initStatus >= 0) initializationDone(Status(initStatus));
    }

    // The store's reports.
    const qcs::catalog::Product& product(const std::string& id) {
        for (const auto& p : getProducts())
            if (p.getId() == id) return p;
        // An unknown id, or a product list that is still empty, stops the test here instead of
        // reporting a product that does not exist.
        throw std::runtime_error("no product " + id);
    }
    void reportBought(const std::string& productId, const std::string& storeId,
                      qcs::payment::PurchaseInfo::PurchaseStatus status = qcs::payment::PurchaseInfo::PURCHASED) {
        // The receipt comes from the local broker service's own helper and uses the same store id
        // and product id as the report, so the two agree.
        purchaseDone(product(productId), status, storeId,
                     {{"receipt-data", localcloud::PaymentBrokerService::storeReceipt(storeId, productId)}});
    }
    void reportPending(const std::string& productId, const std::string& storeId) {
        // A pending purchase already has a store id but carries no receipt data.
        purchaseDone(product(productId), qcs::payment::PurchaseInfo::PENDING, storeId, {});
    }
    void reportFailed(const std::string& productId, qcs::payment::PurchaseInfo::PurchaseStatus status) {
        purchaseFailed(product(productId), status);
    }
    using PaymentProvider::restoreDone;
    using PaymentProvider::restoreFailed;

    int initStatus = 0;  // -1: never reports
    bool needsRestore = false;
    bool restoreSupported = true;
    bool automatic = false;
    bool enabled = true;
    bool enabledThrows = false;
    int starts = 0;
    int restores = 0;
    std::vector<std::string> purchases;
    std::vector<std::string> finished;

private:
    std::string m_id;
};

// Runs the deferred call queue pass by pass, counting the passes, so that a
// test can tell in which pass a callback ran.
struct Frames {
    // Raised before a pass is processed, so the first pass is number 1 and 0 marks something that
    // ran before any pass.
    int pass = 0;
    // Callbacks that run during a pass see its number in `pass`.
    bool until(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20),
               float dt = 1.0f / 60) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // The condition is asked after a pass, so at least one pass runs even if it held from the
        // start. The deadline comes after the condition, so success in the last pass still counts.
        for (;;) {
            ++pass;
            lang::event::process(dt);
            if (done()) return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            // Keeps the loop from spinning while other threads, such as the cloud's, work on an
            // answer.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Runs without pausing, so dt is not real time: 60 passes at the default hand the queue one
    // second in total, however quickly they finish.
    void run(int passes, float dt = 1.0f / 60) {
        for (int i = 0; i < passes; ++i) {
            ++pass;
            lang::event::process(dt);
        }
    }
};

// Everything the facade's callbacks said, in order, with the pass.
struct Heard {
    struct Entry {
        std::string what;  // "selected", "error", "status", "success", "failure", ...
        // Depends on the kind of callback: the error code, the purchase status, or 0 for a
        // selected provider.
        int code = 0;
        // The provider id, the error message or the product id, again by kind.
        std::string text;
        int pass = 0;
    };
    explicit Heard(Frames& f) : frames(f) {}
    void add(std::string what, int code, std::string text) {
        entries.push_back({std::move(what), code, std::move(text), frames.pass});
    }
    // The returned callback captures this, so the Heard must stay in place for as long as the
    // callback may run. The label is copied in, so a test can tell two callbacks of one kind
    // apart.
    qcs::payment::Payment::ProviderSelectedCallback selected(std::string what = "selected") {
        return [this, what](const std::string& id) { add(what, 0, id); };
    }
    qcs::payment::Payment::ErrorCallback error(std::string what = "error") {
        return [this, what](int code, const std::string& m) { add(what, code, m); };
    }
    qcs::payment::Payment::PurchaseStatusCallback status(std::string what = "status") {
        return [this, what](const qcs::payment::PurchaseInfo& p) { add(what, p.getStatus(), p.getProductId()); };
    }
    qcs::payment::Payment::PurchaseErrorCallback failure(std::string what = "failure") {
        return [this, what](int code, const qcs::payment::PurchaseInfo& p) { add(what, code, p.getProductId()); };
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : entries) out.push_back(e.what);
        return out;
    }
    size_t count(const std::string& what) const {
        size_t n = 0;
        for (const auto& e : entries) n += e.what == what;
        return n;
    }
    // Null when nothing matches. The pointer leads into entries, so a later add() may invalidate
    // it.
    const Entry* first(const std::string& what) const {
        for (const auto& e : entries)
            if (e.what == what) return &e;
        return nullptr;
    }

    Frames& frames;
    std::vector<Entry> entries;
};

}  // namespace payment_test
