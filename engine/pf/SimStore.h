#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/pf/PrivateJSONFile.h"
#include "engine/pf/SimProduct.h"
#include "engine/pf/SimProductsRequestDelegate.h"
#include "engine/pf/SimStoreObserver.h"
#include "engine/pf/SimTransaction.h"
#include "engine/util/JSON.h"

namespace pf {

// The app store on the desktop: a simulation whose products and payment
// outcomes come from a JSON configuration, shared by every part that sells
// (the engine's commerce observers, the cloud client's payments).
//
// Configuration (the bundle's "SimStore.json", or configure()):
//   {"products": [{"id": "coins", "title": "100 coins", "description": "...",
//                  "price": 0.99, "priceText": "$0.99", "priceLocale": "en_US",
//                  "consumable": true,
//                  "outcome": "purchased" | "cancelled" | "failed" | "deferred",
//                  "error": 5, "errorMessage": "..."}],
//    "restorable": ["noads"],
//    "canMakePayments": true,
//    "productsRequestError": "...", "restoreError": 5}
// A requested identifier that is no product is invalid. A deferred payment
// waits, unfinished, for resolveDeferred (the approval of someone else).
// "productsRequestError" makes product requests fail with that text and
// "restoreError" makes restores fail with that code.
//
// Like the platform's queue it keeps every transaction until its observer
// finishes it, across runs: unfinished transactions and the purchases a
// restore brings back live in the private file "SimStore.json" of the
// app-data folder (a corrupt one is set aside and logged). Answers arrive in
// the main loop's next turn, as the platform's do. Stored records it cannot
// read are logged and kept in the file as they are. Main thread.
class SimStore : public lang::Object {
public:
    SimStore();

    // Replaces the products; throws lang::Exception naming what is wrong
    // (the products met so far are kept out).
    void configure(const util::JSON& configuration);
    // The bundle's "SimStore.json" when there is one; false when missing or
    // bad (logged).
    bool configureFromBundle();

    void addObserver(SimStoreObserver* observer);
    void removeObserver(SimStoreObserver* observer);

    void requestProducts(const std::vector<std::string>& identifiers, SimProductsRequestDelegate* delegate);
    // Cancels the delegate's unanswered requests (it is going away).
    void cancelRequests(SimProductsRequestDelegate* delegate);
    void addPayment(const std::string& productIdentifier, int quantity);
    void restoreCompletedTransactions();
    void finishTransaction(const lang::Ptr<SimTransaction>& transaction);
    // The deferred transaction of that id is approved (it becomes purchased,
    // with a receipt) or declined (failed); false when no deferred
    // transaction has that id.
    bool resolveDeferred(const std::string& transactionIdentifier, bool approved);
    // Whether this device lets payments be made.
    bool canMakePayments() const { return m_canMakePayments; }

    // Unfinished transactions, oldest first.
    std::vector<lang::Ptr<SimTransaction>> getTransactions() const { return m_pending; }
    const std::map<std::string, SimProduct>& getProducts() const { return m_products; }
    SimProduct* findProduct(const std::string& identifier);

    static std::string describeError(int code);
    // A price as the platform's store writes it for its locale ("en_US":
    // "$0.99", "de_DE": "0,99 €"); a locale without a known currency gives
    // the bare amount with two decimals. The default of "priceText".
    static std::string formatPrice(double price, const std::string& locale);

    // The store in use; null brings a new one (configured from the bundle).
    static lang::Ptr<SimStore> get();
    static void set(lang::Ptr<SimStore> store);

    // The "signature" of a receipt: HMAC-SHA1 under the build's development
    // key of "sim", transaction, product and quantity, one a line, as
    // upper-case hex. The local cloud's payment broker checks it.
    static std::string receiptSignature(const std::string& transaction, const std::string& product, int quantity);

    static constexpr const char* BUNDLE_FILE = "SimStore.json";
    static constexpr const char* STATE_FILE = "SimStore.json";

private:
    void loadState();
    void saveState();
    void deliver(std::vector<lang::Ptr<SimTransaction>> transactions);
    bool observing(SimStoreObserver* observer) const;
    lang::Ptr<SimTransaction> newTransaction(const std::string& productIdentifier, int quantity);
    static void purchase(SimTransaction& transaction);

    std::map<std::string, SimProduct> m_products;
    std::set<std::string> m_restorable;
    std::vector<SimStoreObserver*> m_observers;
    std::vector<SimProductsRequestDelegate*> m_requesters;
    std::vector<lang::Ptr<SimTransaction>> m_pending;
    std::vector<lang::Ptr<SimTransaction>> m_purchases;  // what a restore brings back
    // Stored entries that are no transaction, written back as they were read.
    util::JSON::ArrayType m_unreadablePending;
    util::JSON::ArrayType m_unreadablePurchases;
    PrivateJSONFile m_state;
    bool m_canMakePayments = true;
    std::string m_productsRequestError;  // "" answers requests
    int m_restoreError = 0;              // 0 runs restores
    bool m_stateLoaded = false;
};

}  // namespace pf
