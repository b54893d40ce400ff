#pragma once

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testing/cloud/CloudService.h"

namespace localcloud {

// The wallet's payment broker, with its ledger of receipts and vouchers.
// Every route needs a valid access token (else 401); bodies are JSON.
//   GET  /wallet/3.0/paymentBroker/availableLimit  {"availableLimit": n}
//   POST /wallet/3.0/paymentBroker/purchase  (accounts) and .../verify
//        (devices) {"productToken", "provider", "providerReceipt": {...}}
//   POST /wallet/3.0/paymentBroker/pending      {"productToken", "provider"}
//   POST /wallet/3.0/paymentBroker/confirm      {"provider", "providerReceipt", "receiptId"}
//   POST /wallet/3.0/paymentBroker/failPending  {"provider", "receiptId"}
//   GET  /wallet/3.0/receipts                   {"receipts": [...], "vouchers": [...]} of the caller
// The judging routes answer {"receipt": {"receiptId", "status"},
// "voucher": {"id"}, "availableLimit"}: "Purchased" for a store receipt it
// can read, "PendingConfirmed" for a pending report, "Failed" for a closed
// pending report or a receipt it cannot read (no voucher then).
//
// A store receipt is "providerReceipt"."receipt-data": base64 of the
// simulated store's receipt, a JSON object with "store": "sim", the store's
// "transaction" id, "product", "quantity" and the store's "signature"
// (SimStore::receiptSignature, under the build's development key); one
// whose signature does not hold is not read, and one whose product is not
// the catalog's product of the request's "productToken" (its
// "providerProductId" or "productId") pays nothing; without a catalog
// service in the cloud only the signature is checked. The ledger holds one receipt
// and one voucher per store transaction, of the account that first showed
// it: verifying the same store purchase again answers that account the same
// receipt and voucher, so a client that repeats a verification after a
// crash is never paid twice, and any other account "Failed". A body that is no JSON object or lacks
// a member gets 400; an unknown receipt id 404.
class PaymentBrokerService : public CloudService {
public:
    struct Receipt {
        std::string id;
        std::string subject;         // the access token's subject
        std::string provider;
        std::string productToken;
        std::string storeTransaction;  // "" for a pending report not yet confirmed
        std::string status;          // "PendingConfirmed", "Purchased", "Failed"
        std::string voucherId;       // "" until purchased
    };
    struct Voucher {
        std::string id;
        std::string subject;
        std::string productToken;
        std::string receiptId;
    };

    std::string name() const override;
    void addRoutes(Router& router) override;
    nlohmann::json saveState() const override;
    void loadState(const nlohmann::json& state) override;
    void reset() override;

    // The limit answered to a subject (300 unless set).
    void setAvailableLimit(const std::string& subject, double limit);
    std::vector<Receipt> receipts() const;
    std::vector<Voucher> vouchers() const;

    // Base64 receipt data of a simulated store purchase, signed (tests).
    static std::string storeReceipt(const std::string& storeTransaction, const std::string& product);

    static constexpr double DEFAULT_LIMIT = 300.0;

private:
    double limitOf(const std::string& subject) const;
    // The receipt of that id when it is the subject's; null otherwise.
    Receipt* ownReceipt(const std::string& id, const std::string& subject);
    nlohmann::json answer(const Receipt& receipt, const std::string& subject) const;
    Receipt& newReceipt(const std::string& subject, const std::string& provider, const std::string& productToken);
    // The receipt of a store transaction, paid with one voucher.
    Receipt& purchased(Receipt& receipt, const std::string& storeTransaction);

    mutable std::mutex m_lock;
    std::map<std::string, Receipt> m_receipts;  // by id
    std::map<std::string, Voucher> m_vouchers;  // by id
    std::map<std::string, std::string> m_byStoreTransaction;  // -> receipt id
    std::map<std::string, double> m_limits;
    int64_t m_next = 1;
};

}  // namespace localcloud
