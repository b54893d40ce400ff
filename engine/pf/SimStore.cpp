/*
 * Simulates an app store: products and the outcomes of their payments come from a JSON
 * configuration, and transactions are kept in a state file. A payment or a restore puts
 * transactions into m_pending, saves them and queues their delivery to the observers on the main
 * thread; they stay pending, across runs too, until finishTransaction removes them. Purchases of
 * non-consumables also go to m_purchases, from which restores are made. The public methods that
 * change these lists call loadState first, since saving without it would overwrite what an earlier
 * run stored.
 */
#include "engine/pf/SimStore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/SimSettings.h"
#include "engine/io/BundleInputStream.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Streams.h"
#include "engine/lang/Exception.h"
#include "engine/lang/Log.h"
#include "engine/pf/HMAC.h"
#include "engine/pf/MainThread.h"
#include "engine/pf/ServiceSlot.h"
#include "engine/pf/UUID.h"
#include "engine/pf/WallClock.h"
#include "engine/util/BaseN.h"

namespace pf {

namespace {

const char kTag[] = "SimStore";

// Only the id is required; index serves the error message alone. A missing id or an unknown
// outcome throws, which makes configure refuse the whole configuration.
SimProduct productFrom(const util::JSON& j, size_t index) {
    if (!j.isObject() || !j.hasString("id") || j.getString("id").empty())
        throw lang::Exception(lang::Format("SimStore product {0} has no \"id\"", static_cast<double>(index)));
    SimProduct p;
    p.identifier = j.getString("id");
    if (j.hasString("title")) p.title = j.getString("title");
    if (j.hasString("description")) p.description = j.getString("description");
    p.hasPrice = j.hasNumber("price");
    if (p.hasPrice) p.price = j.getDouble("price");
    if (j.hasString("priceLocale")) p.priceLocale = j.getString("priceLocale");
    // Needs price and priceLocale read first. With neither a price nor a text given, the text is
    // that of 0, such as "0.00" without a locale, and hasPrice is what tells this from a free
    // product.
    p.priceText = j.hasString("priceText") ? j.getString("priceText") : SimStore::formatPrice(p.price, p.priceLocale);
    if (j.hasBool("consumable")) p.consumable = j.getBool("consumable");
    std::string outcome = j.hasString("outcome") ? j.getString("outcome") : "purchased";
    if (outcome == "purchased") {
        p.outcome = SimProduct::PURCHASED;
    } else if (outcome == "cancelled") {
        p.outcome = SimProduct::CANCELLED;
        // addPayment reports a cancelled payment as a FAILED transaction, so this code is what
        // tells the two apart; describeError has the matching text.
        p.errorCode = 2;
    } else if (outcome == "failed") {
        p.outcome = SimProduct::FAILED;
        p.errorCode = j.hasNumber("error") ? j.getInt("error") : 0;
    } else if (outcome == "deferred") {
        p.outcome = SimProduct::DEFERRED;
    } else {
        throw lang::Exception(lang::Format("SimStore product \"{0}\" has the unknown outcome \"{1}\"", p.identifier, outcome));
    }
    // Comes after the outcome because the default text is chosen by errorCode.
    p.errorMessage = j.hasString("errorMessage") ? j.getString("errorMessage") : SimStore::describeError(p.errorCode);
    return p;
}

util::JSON transactionToJSON(const SimTransaction& t) {
    util::JSON j;
    j["id"] = t.identifier;
    j["product"] = t.productIdentifier;
    j["quantity"] = t.quantity;
    j["state"] = t.state;
    j["error"] = t.errorCode;
    j["errorMessage"] = t.errorMessage;
    // The receipt is a row of bytes, so it is stored as hex to fit a JSON string whatever it
    // holds; transactionFromJSON reverses this.
    j["receipt"] = util::Hex::encode(std::string(t.receipt.begin(), t.receipt.end()));
    j["date"] = t.date;
    if (t.originalTransaction) j["original"] = transactionToJSON(*t.originalTransaction);
    return j;
}

// Returns null when the id, product or state is missing or the receipt is not hex, and
// transactionsFrom then keeps the raw entry aside. The other fields fall back to defaults, for
// instance a quantity of 1.
lang::Ptr<SimTransaction> transactionFromJSON(const util::JSON& j) {
    if (!j.isObject() || !j.hasString("id") || !j.hasString("product") || !j.hasNumber("state")) return nullptr;
    lang::Ptr<SimTransaction> t(new SimTransaction);
    t->identifier = j.getString("id");
    t->productIdentifier = j.getString("product");
    t->quantity = j.hasNumber("quantity") ? j.getInt("quantity") : 1;
    t->state = j.getInt("state");
    t->errorCode = j.hasNumber("error") ? j.getInt("error") : 0;
    if (j.hasString("errorMessage")) t->errorMessage = j.getString("errorMessage");
    if (j.hasString("receipt")) {
        try {
            std::string bytes = util::Hex::decode(j.getString("receipt"));
            t->receipt.assign(bytes.begin(), bytes.end());
        } catch (const std::exception&) {
            return nullptr;
        }
    }
    if (j.hasNumber("date")) t->date = j.getDouble("date");
    if (j.hasObject("original")) t->originalTransaction = transactionFromJSON(j.get("original"));
    return t;
}

// The transactions under key; the entries that are none go to unreadable.
std::vector<lang::Ptr<SimTransaction>> transactionsFrom(const util::JSON& document, const char* key,
                                                        util::JSON::ArrayType& unreadable) {
    std::vector<lang::Ptr<SimTransaction>> list;
    unreadable.clear();
    if (!document.hasArray(key)) return list;
    for (const util::JSON& entry : document.getArray(key)) {
        if (lang::Ptr<SimTransaction> t = transactionFromJSON(entry))
            list.push_back(t);
        else
            unreadable.push_back(entry);
    }
    return list;
}

}  // namespace

SimStore::SimStore() : m_state(STATE_FILE, kTag, PrivateJSONFile::listsAt({"pending", "purchases"})) {}

std::string SimStore::formatPrice(double price, const std::string& locale) {
    // The currency of the locale's region, and how the locale's language
    // writes an amount of it.
    struct Currency {
        const char* regions;
        const char* sign;
        int decimals;
    };
    static const Currency currencies[] = {
        {"US CA AU NZ", "$", 2},
        {"GB", "\xC2\xA3", 2},
        {"DE AT FR IT ES NL BE FI IE PT LU GR", "\xE2\x82\xAC", 2},
        {"JP", "\xC2\xA5", 0},
        {"CH", "CHF", 2},
    };
    const size_t cut = locale.find_first_of("_-");
    const std::string language = locale.substr(0, cut);
    const std::string region = cut == std::string::npos ? "" : locale.substr(cut + 1, 2);
    const Currency* found = nullptr;
    for (const Currency& c : currencies)
        if (region.size() == 2 && std::string(c.regions).find(region) != std::string::npos) found = &c;
    char amount[64];
    std::snprintf(amount, sizeof amount, "%.*f", found ? found->decimals : 2, price);
    if (!found) return amount;
    // English and Japanese put the sign first with a decimal point; the
    // others here write a decimal comma and the sign after the amount.
    if (language == "en" || language == "ja") return std::string(found->sign) + amount;
    std::string text = amount;
    std::replace(text.begin(), text.end(), '.', ',');
    return text + " " + found->sign;
}

// Code 0, which a refused deferred payment gets, and codes without a case of their own share the
// general text.
std::string SimStore::describeError(int code) {
    switch (code) {
        case 1:
            return "This device is not allowed to make the purchase.";
        case 2:
            return "The payment was cancelled.";
        case 3:
            return "The payment is not valid.";
        case 4:
            return "Payments are not allowed on this device.";
        default:
            return "The purchase could not be completed.";
    }
}

// Reads products and restorable ids into locals and assigns the members after the last check that
// throws, so a refused configuration leaves the previous one in force. An accepted one replaces
// everything: a key it lacks goes back to its default instead of keeping the old value.
void SimStore::configure(const util::JSON& configuration) {
    if (!configuration.isObject()) throw lang::Exception("The SimStore configuration is not a JSON object");
    std::map<std::string, SimProduct> products;
    std::set<std::string> restorable;
    if (configuration.hasKey("products")) {
        if (!configuration.hasArray("products")) throw lang::Exception("The SimStore \"products\" are not a list");
        const util::JSON::ArrayType& list = configuration.getArray("products");
        for (size_t i = 0; i < list.size(); ++i) {
            SimProduct p = productFrom(list[i], i);
            // When an id appears twice, the later entry wins.
            products[p.identifier] = p;
        }
    }
    if (configuration.hasArray("restorable"))
        for (const util::JSON& id : configuration.getArray("restorable"))
            if (id.isString()) restorable.insert(id.getString());
    m_products = std::move(products);
    m_restorable = std::move(restorable);
    m_canMakePayments = !configuration.hasBool("canMakePayments") || configuration.getBool("canMakePayments");
    // An empty text means that product requests are answered normally; likewise a restoreError of
    // 0 lets restores succeed.
    m_productsRequestError =
        configuration.hasString("productsRequestError") ? configuration.getString("productsRequestError") : "";
    m_restoreError = configuration.hasNumber("restoreError") ? configuration.getInt("restoreError") : 0;
}

// Returns false both when the bundle has no product file and when the file cannot be used; the
// second case is logged. Neither throws.
bool SimStore::configureFromBundle() {
    if (!io::bundleExists(BUNDLE_FILE)) return false;
    try {
        io::BundleInputStream in(BUNDLE_FILE);
        util::JSON configuration;
        configuration.parse(io::readAllText(in));
        configure(configuration);
        return true;
    } catch (const util::JSON::ParseError& e) {
        lang::log::write(kTag, __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                         "The store's product file is not JSON: %s (line %d)", e.reason.c_str(), e.line);
    } catch (const std::exception& e) {
        lang::log::write(kTag, __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                         "The store's product file was not used: %s", e.what());
    }
    return false;
}

// The pointer leads into m_products and is good only until the next configure, so it must not be
// kept or captured in a queued task.
SimProduct* SimStore::findProduct(const std::string& identifier) {
    auto it = m_products.find(identifier);
    return it == m_products.end() ? nullptr : &it->second;
}

void SimStore::loadState() {
    if (m_stateLoaded) return;
    // Set before the attempt, so a load that fails is not repeated; the store then goes on with
    // empty lists.
    m_stateLoaded = true;
    util::JSON document;
    try {
        document = m_state.load();
    } catch (const std::exception&) {
        return;  // logged by the file, which is kept and not written
    }
    m_pending = transactionsFrom(document, "pending", m_unreadablePending);
    m_purchases = transactionsFrom(document, "purchases", m_unreadablePurchases);
    if (size_t skipped = m_unreadablePending.size() + m_unreadablePurchases.size())
        lang::log::write(kTag, __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                         "%zu stored store transactions could not be read and are left out (kept in the file as they "
                         "are)",
                         skipped);
}

void SimStore::saveState() {
    // Records this store cannot read are not its to drop: they stay as they were.
    util::JSON document;
    // Starting from the unreadable entries also makes both keys arrays, which the getArray calls
    // below need even when nothing is pending.
    document["pending"] = m_unreadablePending;
    document["purchases"] = m_unreadablePurchases;
    for (const auto& t : m_pending) document["pending"].getArray().push_back(transactionToJSON(*t));
    for (const auto& t : m_purchases) document["purchases"].getArray().push_back(transactionToJSON(*t));
    try {
        m_state.save(document);
    } catch (const std::exception& e) {
        lang::log::write(kTag, __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                         "The store's transactions could not be saved: %s", e.what());
    }
}

// Observers are raw pointers the store does not own. Queued deliveries ask this just before
// calling, so one that was removed in the meantime is compared but never dereferenced.
bool SimStore::observing(SimStoreObserver* observer) const {
    return std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end();
}

void SimStore::addObserver(SimStoreObserver* observer) {
    // A second registration is ignored, so it does not bring the pending transactions again.
    if (!observer || observing(observer)) return;
    loadState();
    m_observers.push_back(observer);
    // Transactions nobody finished, this run or an earlier one, come again.
    if (m_pending.empty()) return;
    lang::Ptr<SimStore> self(this);
    // Only the new observer gets this list. The copy holds the same transaction objects, so a
    // state changed before the turn comes is seen as changed.
    std::vector<lang::Ptr<SimTransaction>> pending = m_pending;
    runLaterOnMainThread([self, observer, pending] {
        if (self->observing(observer)) observer->paymentQueueUpdatedTransactions(pending);
    });
}

void SimStore::removeObserver(SimStoreObserver* observer) {
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

void SimStore::deliver(std::vector<lang::Ptr<SimTransaction>> transactions) {
    lang::Ptr<SimStore> self(this);
    runLaterOnMainThread([self, transactions] {
        // Callbacks may add or remove observers, which would break a loop over m_observers itself.
        // The loop runs over a copy, and the check skips an observer that an earlier callback
        // removed.
        std::vector<SimStoreObserver*> observers = self->m_observers;
        for (SimStoreObserver* o : observers)
            if (self->observing(o)) o->paymentQueueUpdatedTransactions(transactions);
    });
}

// The answer is put together now from copies of the products, so a configure before the main
// thread's turn does not change it. An unknown id goes to the invalid list and does not fail the
// request.
void SimStore::requestProducts(const std::vector<std::string>& identifiers, SimProductsRequestDelegate* delegate) {
    std::vector<SimProduct> products;
    std::vector<std::string> invalid;
    for (const std::string& id : identifiers) {
        if (const SimProduct* p = findProduct(id))
            products.push_back(*p);
        else
            invalid.push_back(id);
    }
    // One entry per request: the queued task answers only if it still finds one for its delegate,
    // which is how cancelRequests stops it.
    m_requesters.push_back(delegate);
    lang::Ptr<SimStore> self(this);
    std::string error = m_productsRequestError;
    runLaterOnMainThread([self, delegate, products, invalid, error] {
        auto& r = self->m_requesters;
        auto it = std::find(r.begin(), r.end(), delegate);
        if (it == r.end()) return;  // cancelled
        // Removed before the callback, which may itself request or cancel and so change the list
        // and invalidate the iterator.
        r.erase(it);
        if (!delegate) return;
        if (error.empty())
            delegate->productsRequestDidReceiveResponse(products, invalid);
        else
            delegate->productsRequestDidFail(error);
    });
}

// Drops every open request of the delegate, not just the latest.
void SimStore::cancelRequests(SimProductsRequestDelegate* delegate) {
    m_requesters.erase(std::remove(m_requesters.begin(), m_requesters.end(), delegate), m_requesters.end());
}

// Leaves the state and the receipt for the caller to fill in; restoreCompletedTransactions relies
// on the receipt being empty.
lang::Ptr<SimTransaction> SimStore::newTransaction(const std::string& productIdentifier, int quantity) {
    lang::Ptr<SimTransaction> t(new SimTransaction);
    t->identifier = lang::Ptr<UUID>(new UUID)->generateUUID();
    t->productIdentifier = productIdentifier;
    t->quantity = quantity;
    t->date = WallClock::now();
    return t;
}

// Ends in a transaction whatever happens: an unknown product gives a failed one, not an exception.
// A quantity below 1 counts as 1, and the observers hear of it later, not within this call.
void SimStore::addPayment(const std::string& productIdentifier, int quantity) {
    loadState();
    lang::Ptr<SimTransaction> t = newTransaction(productIdentifier, quantity < 1 ? 1 : quantity);
    const SimProduct* p = findProduct(productIdentifier);
    if (!p) {
        t->state = SimTransaction::FAILED;
        t->errorCode = 3;  // a payment for no product is not valid
        t->errorMessage = describeError(3);
    } else if (p->outcome == SimProduct::PURCHASED) {
        purchase(*t);
        // Both lists then hold the same object. Finishing removes it from m_pending only, so the
        // purchase can still be restored.
        if (!p->consumable) m_purchases.push_back(t);
    } else if (p->outcome == SimProduct::DEFERRED) {
        t->state = SimTransaction::DEFERRED;
    } else {
        t->state = SimTransaction::FAILED;
        t->errorCode = p->errorCode;
        t->errorMessage = p->errorMessage;
    }
    // Failed and deferred transactions wait to be finished too. Saving comes before delivery, so
    // if the program ends in between, addObserver brings the transaction again in the next run.
    m_pending.push_back(t);
    saveState();
    deliver({t});
}

// The signed text is four lines, for instance "sim", the transaction id, "gem" and "2". Whoever
// checks a receipt must build the same text in the same order, or the signatures differ.
std::string SimStore::receiptSignature(const std::string& transaction, const std::string& product, int quantity) {
    return hmacSha1Hex(settings::kSimStoreReceiptKey,
                       "sim\n" + transaction + "\n" + product + "\n" + std::to_string(quantity));
}

// Turns t into a completed purchase and writes its receipt, JSON text kept as bytes. The id,
// product, quantity and date must be set before, as they go into the receipt. Error fields are
// cleared because t may have been in another state.
void SimStore::purchase(SimTransaction& t) {
    t.state = SimTransaction::PURCHASED;
    t.errorCode = 0;
    t.errorMessage.clear();
    util::JSON receipt;
    receipt["store"] = "sim";
    receipt["transaction"] = t.identifier;
    receipt["product"] = t.productIdentifier;
    receipt["quantity"] = t.quantity;
    receipt["date"] = t.date;
    receipt["signature"] = receiptSignature(t.identifier, t.productIdentifier, t.quantity);
    std::string text = receipt.toString();
    t.receipt.assign(text.begin(), text.end());
}

// Finds only a transaction that is still pending and DEFERRED, so a second call for the same id
// returns false. Observers get the same transaction again, under its old id with its new state.
bool SimStore::resolveDeferred(const std::string& transactionIdentifier, bool approved) {
    loadState();
    auto it = std::find_if(m_pending.begin(), m_pending.end(), [&](const lang::Ptr<SimTransaction>& t) {
        return t->identifier == transactionIdentifier && t->state == SimTransaction::DEFERRED;
    });
    if (it == m_pending.end()) return false;
    lang::Ptr<SimTransaction> t = *it;
    if (approved) {
        purchase(*t);
        const SimProduct* p = findProduct(t->productIdentifier);
        // The product may be gone from the configuration since the payment, as when the
        // transaction comes from an earlier run; the purchase then completes but is not remembered
        // for restoring.
        if (p && !p->consumable) m_purchases.push_back(t);
    } else {
        t->state = SimTransaction::FAILED;
        t->errorCode = 0;
        t->errorMessage = describeError(0);
    }
    saveState();
    deliver({t});
    return true;
}

void SimStore::restoreCompletedTransactions() {
    loadState();
    // A configured error ends the restore before anything is created or saved; observers hear only
    // of the failure.
    if (m_restoreError != 0) {
        lang::Ptr<SimStore> self(this);
        const int error = m_restoreError;
        runLaterOnMainThread([self, error] {
            std::vector<SimStoreObserver*> observers = self->m_observers;
            for (SimStoreObserver* o : observers)
                if (self->observing(o)) o->paymentQueueRestoreCompletedTransactionsFailed(error);
        });
        return;
    }
    std::vector<lang::Ptr<SimTransaction>> restored;
    std::set<std::string> seen;
    auto restore = [&](const lang::Ptr<SimTransaction>& original) {
        // The restore has its own id, so finishing it does not finish the purchase behind it.
        lang::Ptr<SimTransaction> t = newTransaction(original->productIdentifier, original->quantity);
        t->state = SimTransaction::RESTORED;
        // A restore carries the receipt of the purchase it restores.
        if (original->receipt.empty()) purchase(*original);
        t->receipt = original->receipt;
        t->originalTransaction = original;
        restored.push_back(t);
    };
    for (const auto& purchase : m_purchases) {
        restore(purchase);
        seen.insert(purchase->productIdentifier);
    }
    for (const std::string& id : m_restorable) {
        // An id with a recorded purchase is restored from that and not a second time. With "pro"
        // bought once and also listed as restorable, one transaction results.
        if (seen.count(id)) continue;
        restore(newTransaction(id, 1));
    }
    for (const auto& t : restored) m_pending.push_back(t);
    if (!restored.empty()) saveState();
    lang::Ptr<SimStore> self(this);
    runLaterOnMainThread([self, restored] {
        std::vector<SimStoreObserver*> observers = self->m_observers;
        for (SimStoreObserver* o : observers)
            if (self->observing(o) && !restored.empty()) o->paymentQueueUpdatedTransactions(restored);
        // The list is read anew because the callbacks above may have changed it. This second loop
        // makes the finish come after the transactions have gone to all observers, and it comes
        // even when there was nothing to restore.
        observers = self->m_observers;
        for (SimStoreObserver* o : observers)
            if (self->observing(o)) o->paymentQueueRestoreCompletedTransactionsFinished();
    });
}

void SimStore::finishTransaction(const lang::Ptr<SimTransaction>& transaction) {
    loadState();
    auto it = std::remove_if(m_pending.begin(), m_pending.end(), [&](const lang::Ptr<SimTransaction>& t) {
        // Compares ids, not pointers, so another object with the same id will do. An id that is
        // not pending changes nothing and writes no file.
        return t->identifier == transaction->identifier;
    });
    if (it == m_pending.end()) return;
    m_pending.erase(it, m_pending.end());
    saveState();
}

namespace {

// The store a process starts with: the bundle's products.
class BundleSimStore : public SimStore {
public:
    // Configuring here leaves a plain SimStore without products. The result is not needed: without
    // a usable file the store has no products, and payments fail with code 3 until configure is
    // called.
    BundleSimStore() { configureFromBundle(); }
};

}  // namespace

PF_DEFINE_SERVICE_SLOT(SimStore, BundleSimStore)

}  // namespace pf
