/*
 * Keeps receipts and vouchers for purchases in a simulated store, and answers the wallet's routes
 * about them. A store receipt is decoded, its signature recomputed and its product matched with
 * the catalog; a store transaction that passes gives one voucher, to one account. Purchases are
 * paid at once, or reported as pending and later confirmed or failed. The receipts, the vouchers,
 * the index by store transaction, the limits and the id counter are shared by the handlers'
 * threads under m_lock, which the private helpers expect their caller to hold.
 */
#include "testing/cloud/PaymentBrokerService.h"

#include <cmath>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <optional>
#include <stdexcept>

#include "engine/SimSettings.h"

#include "testing/cloud/Base64.h"
#include "testing/cloud/CatalogService.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/Router.h"

namespace localcloud {

using nlohmann::json;

namespace {

const char* const BASE = "/wallet/3.0/paymentBroker/";

// The string member of an object body; nullopt when absent or not a string.
std::optional<std::string> member(const CloudRecord& r, const char* name) {
    // find() is only meant for objects, so a body that is an array or a plain value ends here as
    // if the member were absent.
    if (!r.hasJson || !r.json.is_object()) return std::nullopt;
    auto it = r.json.find(name);
    if (it == r.json.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The local store's signature of a receipt's fields, computed here on our
// own, as the store computes it: upper-case hex of HMAC-SHA1 under the
// build's development key.
std::string simSignature(const std::string& transaction, const std::string& product, int64_t quantity) {
    // Line breaks part the fields. Transaction "t1", product "gold" and quantity 1 are signed as
    // "sim", "t1", "gold" and "1" on four lines; any change of order or number format breaks every
    // receipt.
    const std::string text = "sim\n" + transaction + "\n" + product + "\n" + std::to_string(quantity);
    const std::string key = settings::kSimStoreReceiptKey;
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
              text.size(), mac, &length))
        throw std::runtime_error("HMAC-SHA1 failed");
    static const char* const digits = "0123456789ABCDEF";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // Two digits per byte, the high half first: 0xAF gives "AF", and the 20 bytes of SHA-1
        // give 40 characters.
        hex += digits[mac[i] >> 4];
        hex += digits[mac[i] & 15];
    }
    return hex;
}

// What a simulated store receipt whose signature holds says was bought.
struct StorePurchase {
    std::string transaction;
    std::string product;  // the store's product id
};

// The purchase of a simulated store receipt whose signature holds; nullopt
// when the receipt cannot be read or was not made by the store.
std::optional<StorePurchase> storePurchaseOf(const CloudRecord& r) {
    // Unwraps the body step by step: providerReceipt is an object, its receipt-data a Base64
    // string, and the bytes in that a JSON object with the signed fields. A step that does not fit
    // ends in nullopt, so bad input is a refused payment and not an exception.
    if (!r.hasJson || !r.json.is_object()) return std::nullopt;
    auto receipt = r.json.find("providerReceipt");
    if (receipt == r.json.end() || !receipt->is_object()) return std::nullopt;
    auto data = receipt->find("receipt-data");
    if (data == receipt->end() || !data->is_string()) return std::nullopt;
    std::optional<std::string> bytes = Base64::decode(data->get<std::string>());
    if (!bytes) return std::nullopt;
    // The false makes nlohmann::json return a discarded value on bad text instead of throwing;
    // is_object() is then false. That test must stay in front of value(), which throws on anything
    // but an object.
    json parsed = json::parse(*bytes, nullptr, false);
    if (!parsed.is_object() || parsed.value("store", json()) != "sim") return std::nullopt;
    auto transaction = parsed.find("transaction");
    auto product = parsed.find("product");
    auto quantity = parsed.find("quantity");
    auto signature = parsed.find("signature");
    // An empty transaction is refused here because callers use "" for "nothing paid".
    if (transaction == parsed.end() || !transaction->is_string() || transaction->get<std::string>().empty() ||
        product == parsed.end() || !product->is_string() || quantity == parsed.end() || !quantity->is_number() ||
        signature == parsed.end() || !signature->is_string())
        return std::nullopt;
    // The store writes its numbers as JSON numbers: a whole one is read back.
    const double count = quantity->get<double>();
    // 3.0 passes as 3, while 2.5, 0 and NaN do not. The upper bound keeps the cast to int64_t in
    // range, and the signed text gets "3" and not "3.0".
    if (!(count >= 1 && count <= 1e9 && std::floor(count) == count)) return std::nullopt;
    const std::string expected =
        simSignature(transaction->get<std::string>(), product->get<std::string>(), static_cast<int64_t>(count));
    const std::string& given = signature->get_ref<const std::string&>();
    // The sizes must be compared first, as CRYPTO_memcmp reads the same number of bytes from both.
    // It takes the same time wherever the texts differ.
    if (given.size() != expected.size() || CRYPTO_memcmp(given.data(), expected.data(), given.size()) != 0)
        return std::nullopt;
    return StorePurchase{transaction->get<std::string>(), product->get<std::string>()};
}

// Whether the store's product is the one the request pays for: the
// provider's catalog product of that token, named by its store id (what the
// store signs) or by its product id. A product the catalog does not sell is
// paid nothing. A cloud without a catalog cannot tell products apart and
// checks the signature only.
bool isProductPaidFor(LocalCloud& cloud, const std::string& provider, const std::string& productToken,
                      const std::string& storeProduct) {
    const CatalogService* catalog = nullptr;
    // The first CatalogService in the list is the one asked; the search runs for each receipt, so
    // the order in which the services were added does not matter.
    for (CloudService* service : cloud.services())
        if ((catalog = dynamic_cast<CatalogService*>(service))) break;
    if (!catalog) return true;
    for (const json& p : catalog->products(provider)) {
        // value() throws on an entry that is no object, so is_object() is tested first. Comparing
        // JSON values lets a missing or non-string member simply be unequal.
        if (!p.is_object() || p.value("productToken", json()) != productToken) continue;
        // The first entry with the token decides: when neither of its ids matches, later entries
        // are not tried.
        return p.value("providerProductId", json()) == storeProduct || p.value("productId", json()) == storeProduct;
    }
    return false;
}

// The store transaction a request's receipt pays for productToken; "" when
// the receipt is not the store's or names another product.
std::string paidTransactionOf(const CloudRecord& r, CloudContext& c, const std::string& provider,
                              const std::string& productToken) {
    // The signature is checked before the catalog is asked. A transaction returned here is never
    // empty, since storePurchaseOf refuses those, so "" can only mean unpaid.
    const std::optional<StorePurchase> purchase = storePurchaseOf(r);
    if (!purchase || !isProductPaidFor(c.cloud, provider, productToken, purchase->product)) return "";
    return purchase->transaction;
}

CloudAnswer missing(const char* name) {
    return CloudAnswer::error(400, std::string("missing member: ") + name);
}

// Used both for the receipts route and for the saved state. loadState reads each of these keys
// with at(), so a key renamed here must be renamed there too, and older state files then no longer
// load.
json receiptJson(const PaymentBrokerService::Receipt& r) {
    return {{"id", r.id},           {"subject", r.subject},   {"provider", r.provider},
            {"productToken", r.productToken}, {"storeTransaction", r.storeTransaction},
            {"status", r.status},   {"voucherId", r.voucherId}};
}

// Shares its keys with loadState in the same way as receiptJson.
json voucherJson(const PaymentBrokerService::Voucher& v) {
    return {{"id", v.id}, {"subject", v.subject}, {"productToken", v.productToken}, {"receiptId", v.receiptId}};
}

}  // namespace

std::string PaymentBrokerService::name() const {
    return "payment-broker";
}

// Builds the receipt-data text that storePurchaseOf takes apart again. The quantity in the JSON
// and the one signed must be the same number, here 1, or the signature does not hold.
std::string PaymentBrokerService::storeReceipt(const std::string& storeTransaction, const std::string& product) {
    json receipt = {{"store", "sim"},
                    {"transaction", storeTransaction},
                    {"product", product},
                    {"quantity", 1},
                    {"signature", simSignature(storeTransaction, product, 1)}};
    return Base64::encode(receipt.dump());
}

// Another account's receipt gives nullptr just like an unknown id, so the routes answer 404 to
// both and do not reveal that it exists. The pointer leads into m_receipts: use it only while
// holding m_lock, as reset and loadState replace the entries.
PaymentBrokerService::Receipt* PaymentBrokerService::ownReceipt(const std::string& id, const std::string& subject) {
    auto it = m_receipts.find(id);
    return it == m_receipts.end() || it->second.subject != subject ? nullptr : &it->second;
}

// Takes no lock itself, since its callers already hold m_lock and a std::mutex must not be locked
// twice by one thread.
double PaymentBrokerService::limitOf(const std::string& subject) const {
    auto it = m_limits.find(subject);
    return it == m_limits.end() ? DEFAULT_LIMIT : it->second;
}

// The limit is that of the asking account. The voucher member is left out altogether when the
// receipt has none, as for pending and failed ones.
json PaymentBrokerService::answer(const Receipt& receipt, const std::string& subject) const {
    json out = {{"receipt", {{"receiptId", receipt.id}, {"status", receipt.status}}},
                {"availableLimit", limitOf(subject)}};
    if (!receipt.voucherId.empty()) out["voucher"] = {{"id", receipt.voucherId}};
    return out;
}

PaymentBrokerService::Receipt& PaymentBrokerService::newReceipt(const std::string& subject,
                                                                 const std::string& provider,
                                                                 const std::string& productToken) {
    Receipt receipt;
    // Receipts and vouchers draw on one counter. With m_next at 1, a direct purchase makes
    // receipt-1 and voucher-2, and the next receipt is receipt-3.
    receipt.id = "receipt-" + std::to_string(m_next++);
    receipt.subject = subject;
    receipt.provider = provider;
    receipt.productToken = productToken;
    // Stored before it has a final status, so the caller must set one under the same lock. The
    // reference is to the stored entry, not to the local copy, so later changes reach the map.
    return m_receipts[receipt.id] = receipt;
}

// Takes a receipt that is already in m_receipts and changes it in place. Status, voucher and index
// entry are set together under the caller's lock, so no other thread sees a purchase without its
// voucher.
PaymentBrokerService::Receipt& PaymentBrokerService::purchased(Receipt& receipt,
                                                                const std::string& storeTransaction) {
    receipt.storeTransaction = storeTransaction;
    receipt.status = "Purchased";
    // A receipt that already has a voucher keeps it, so a receipt never yields two.
    if (receipt.voucherId.empty()) {
        Voucher voucher{"voucher-" + std::to_string(m_next++), receipt.subject, receipt.productToken, receipt.id};
        receipt.voucherId = voucher.id;
        m_vouchers[voucher.id] = voucher;
    }
    // From here on the transaction counts as used; verify and confirm look here before they pay.
    m_byStoreTransaction[storeTransaction] = receipt.id;
    return receipt;
}

// The handlers follow one order: the access token, then the body's members where there are any,
// then the lock and the state. A caller without a valid token thus learns nothing about the body
// or the receipts. The lambdas hold this, so the service must live as long as the routes can be
// called.
void PaymentBrokerService::addRoutes(Router& router) {
    router.add("GET", std::string(BASE) + "availableLimit", [this](const CloudRecord& r, CloudContext& c) {
        auto token = c.access(r);
        if (!token) return CloudContext::unauthorized();
        std::lock_guard<std::mutex> lock(m_lock);
        return CloudAnswer::json({{"availableLimit", limitOf(token->subject)}});
    });

    auto verify = [this](const CloudRecord& r, CloudContext& c) {
        auto token = c.access(r);
        if (!token) return CloudContext::unauthorized();
        auto productToken = member(r, "productToken");
        auto provider = member(r, "provider");
        if (!productToken) return missing("productToken");
        if (!provider) return missing("provider");
        // Done before locking, as it needs the request and the catalog but none of this service's
        // state.
        const std::string transaction = paidTransactionOf(r, c, *provider, *productToken);
        std::lock_guard<std::mutex> lock(m_lock);
        if (transaction.empty()) {
            // A refusal is a normal JSON answer with status "Failed", not an HTTP error. The
            // receipt has no id and is not stored, so there is nothing to confirm later and
            // changed() is not called.
            Receipt refused{"", token->subject, *provider, *productToken, "", "Failed", ""};
            return CloudAnswer::json(answer(refused, token->subject));
        }
        auto known = m_byStoreTransaction.find(transaction);
        if (known != m_byStoreTransaction.end()) {
            // at() finds the receipt because the index only gets ids of stored receipts, and
            // receipts are never removed one by one.
            const Receipt& paid = m_receipts.at(known->second);
            // A store purchase belongs to the account it was first shown by;
            // another one replaying it is paid nothing.
            if (paid.subject != token->subject) {
                Receipt refused{"", token->subject, *provider, *productToken, "", "Failed", ""};
                return CloudAnswer::json(answer(refused, token->subject));
            }
            // The same account showing its purchase again gets the first receipt and voucher back.
            // If "t1" made receipt-1 and voucher-2, a repeat after a lost answer returns those two
            // and pays nothing more.
            return CloudAnswer::json(answer(paid, token->subject));
        }
        // The search above and this insertion happen under one lock, so two requests with the same
        // store receipt cannot both be paid.
        Receipt& receipt = purchased(newReceipt(token->subject, *provider, *productToken), transaction);
        c.changed();
        return CloudAnswer::json(answer(receipt, token->subject));
    };
    // Both paths share one handler, so a client may purchase and then verify the same store
    // receipt without a second voucher.
    router.add("POST", std::string(BASE) + "purchase", verify);
    router.add("POST", std::string(BASE) + "verify", verify);

    // Records a purchase that the store has not settled yet. No store receipt is asked for, so no
    // voucher is given; the id in the answer is what confirm and failPending need to close it.
    router.add("POST", std::string(BASE) + "pending", [this](const CloudRecord& r, CloudContext& c) {
        auto token = c.access(r);
        if (!token) return CloudContext::unauthorized();
        auto productToken = member(r, "productToken");
        auto provider = member(r, "provider");
        if (!productToken) return missing("productToken");
        if (!provider) return missing("provider");
        std::lock_guard<std::mutex> lock(m_lock);
        Receipt& receipt = newReceipt(token->subject, *provider, *productToken);
        receipt.status = "PendingConfirmed";
        c.changed();
        return CloudAnswer::json(answer(receipt, token->subject));
    });

    // Moves a pending receipt to "Purchased" or "Failed". In any other status the receipt is
    // answered as it stands, so confirming twice changes nothing and a closed receipt does not
    // open again.
    router.add("POST", std::string(BASE) + "confirm", [this](const CloudRecord& r, CloudContext& c) {
        auto token = c.access(r);
        if (!token) return CloudContext::unauthorized();
        auto receiptId = member(r, "receiptId");
        // The provider only has to be there; the one stored with the pending receipt picks the
        // catalog's products.
        if (!member(r, "provider")) return missing("provider");
        if (!receiptId) return missing("receiptId");
        // The signature can be checked without the lock, but the product cannot yet: it is
        // compared with the stored receipt, found further down.
        const std::optional<StorePurchase> purchase = storePurchaseOf(r);
        std::lock_guard<std::mutex> lock(m_lock);
        Receipt* found = ownReceipt(*receiptId, token->subject);
        if (!found) return CloudAnswer::error(404, "no such receipt");
        Receipt& receipt = *found;
        if (receipt.status == "PendingConfirmed") {
            // The product is the one the pending report named.
            const std::string transaction =
                purchase && isProductPaidFor(c.cloud, receipt.provider, receipt.productToken, purchase->product)
                    ? purchase->transaction
                    : std::string();
            // An unreadable receipt, a wrong signature and another product all close the pending
            // receipt for good. A later confirm with a good store receipt gets "Failed" back.
            if (transaction.empty()) {
                receipt.status = "Failed";
            } else {
                auto known = m_byStoreTransaction.find(transaction);
                if (known != m_byStoreTransaction.end() && known->second != receipt.id) {
                    // Already paid under another receipt: this one closes
                    // empty, and only the account that was paid sees that one.
                    receipt.status = "Failed";
                    // This branch returns early, so it has to report the change itself.
                    c.changed();
                    const Receipt& paid = m_receipts.at(known->second);
                    // Say "t1" was paid to account A as receipt-1. If A confirms receipt-3 with
                    // "t1", A gets receipt-1 and its voucher; if B confirms its own receipt-4 with
                    // it, B gets receipt-4 as "Failed".
                    return CloudAnswer::json(answer(paid.subject == token->subject ? paid : receipt, token->subject));
                }
                purchased(receipt, transaction);
            }
            c.changed();
        }
        return CloudAnswer::json(answer(receipt, token->subject));
    });

    router.add("POST", std::string(BASE) + "failPending", [this](const CloudRecord& r, CloudContext& c) {
        auto token = c.access(r);
        if (!token) return CloudContext::unauthorized();
        auto receiptId = member(r, "receiptId");
        if (!member(r, "provider")) return missing("provider");
        if (!receiptId) return missing("receiptId");
        std::lock_guard<std::mutex> lock(m_lock);
        Receipt* receipt = ownReceipt(*receiptId, token->subject);
        if (!receipt) return CloudAnswer::error(404, "no such receipt");
        // Only a pending receipt can fail. One already purchased keeps its status and voucher, and
        // the answer shows that, so a late call cannot undo a payment.
        if (receipt->status == "PendingConfirmed") {
            receipt->status = "Failed";
            c.changed();
        }
        return CloudAnswer::json(answer(*receipt, token->subject));
    });

    router.add("GET", "/wallet/3.0/receipts", [this](const CloudRecord& r, CloudContext& c) {
        auto token = c.access(r);
        if (!token) return CloudContext::unauthorized();
        json receipts = json::array(), vouchers = json::array();
        std::lock_guard<std::mutex> lock(m_lock);
        // The map is sorted by id as text, so receipt-10 comes before receipt-2; the list is not
        // in order of purchase.
        for (const auto& [id, receipt] : m_receipts)
            if (receipt.subject == token->subject) receipts.push_back(receiptJson(receipt));
        for (const auto& [id, voucher] : m_vouchers)
            if (voucher.subject == token->subject) vouchers.push_back(voucherJson(voucher));
        return CloudAnswer::json({{"receipts", receipts}, {"vouchers", vouchers}});
    });
}

// The index by store transaction is not saved, as loadState rebuilds it from the receipts. The
// counter is saved so that ids are not given out again after a restart.
json PaymentBrokerService::saveState() const {
    std::lock_guard<std::mutex> lock(m_lock);
    json receipts = json::array(), vouchers = json::array();
    for (const auto& [id, receipt] : m_receipts) receipts.push_back(receiptJson(receipt));
    for (const auto& [id, voucher] : m_vouchers) vouchers.push_back(voucherJson(voucher));
    return {{"receipts", receipts}, {"vouchers", vouchers}, {"limits", m_limits}, {"next", m_next}};
}

// Everything is read into local maps first. at() and get() throw on a missing or mistyped member,
// and the state in use is then still untouched; the lock is taken only for the final exchange.
void PaymentBrokerService::loadState(const json& state) {
    std::map<std::string, Receipt> receipts;
    std::map<std::string, Voucher> vouchers;
    std::map<std::string, std::string> byStore;
    for (const json& r : state.at("receipts")) {
        Receipt receipt{r.at("id").get<std::string>(),           r.at("subject").get<std::string>(),
                        r.at("provider").get<std::string>(),     r.at("productToken").get<std::string>(),
                        r.at("storeTransaction").get<std::string>(), r.at("status").get<std::string>(),
                        r.at("voucherId").get<std::string>()};
        // Only purchased receipts use up a transaction; pending and failed ones must not block it.
        if (!receipt.storeTransaction.empty() && receipt.status == "Purchased")
            byStore[receipt.storeTransaction] = receipt.id;
        receipts[receipt.id] = receipt;
    }
    for (const json& v : state.at("vouchers")) {
        Voucher voucher{v.at("id").get<std::string>(), v.at("subject").get<std::string>(),
                        v.at("productToken").get<std::string>(), v.at("receiptId").get<std::string>()};
        vouchers[voucher.id] = voucher;
    }
    auto limits = state.at("limits").get<std::map<std::string, double>>();
    const int64_t next = state.at("next").get<int64_t>();
    std::lock_guard<std::mutex> lock(m_lock);
    m_receipts = std::move(receipts);
    m_vouchers = std::move(vouchers);
    m_byStoreTransaction = std::move(byStore);
    m_limits = std::move(limits);
    m_next = next;
}

// With the index cleared, a store receipt paid before can be paid again, and ids start over at
// receipt-1.
void PaymentBrokerService::reset() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_receipts.clear();
    m_vouchers.clear();
    m_byStoreTransaction.clear();
    m_limits.clear();
    m_next = 1;
}

// Replaces the default for this account. The routes only report the limit; a purchase neither
// tests nor lowers it.
void PaymentBrokerService::setAvailableLimit(const std::string& subject, double limit) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_limits[subject] = limit;
}

// Returns copies, so the caller can read them without the lock while requests go on; they do not
// follow later changes.
std::vector<PaymentBrokerService::Receipt> PaymentBrokerService::receipts() const {
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<Receipt> out;
    for (const auto& [id, receipt] : m_receipts) out.push_back(receipt);
    return out;
}

// Copies in the order of the ids as text, like receipts().
std::vector<PaymentBrokerService::Voucher> PaymentBrokerService::vouchers() const {
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<Voucher> out;
    for (const auto& [id, voucher] : m_vouchers) out.push_back(voucher);
    return out;
}

}  // namespace localcloud
