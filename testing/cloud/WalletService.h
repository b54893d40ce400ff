#pragma once

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "testing/cloud/CloudService.h"

namespace localcloud {

// The wallet: the vouchers and currency balances kept for each subject (the
// access token's), with the purchase limit. Every route needs a valid
// access token (else 401) and answers the caller's state:
//   GET  /wallet/3.0/state?provider=P
//   POST /wallet/3.0/consume {"id", "provider"}
//   POST /wallet/3.0/move    {"sourceAccountToken", "provider"}
// as {"vouchers": [{"id", "productId", "consumable", "clientData"?,
// "sourceType", "sourceId"}], "balances": [{"currency", "balance"}],
// "availableLimit": n}, listing the vouchers of provider P (and those
// granted to no provider) that are not consumed.
//
// The payment broker's vouchers (when the cloud has that service) join the
// ledger as purchases of their receipt's provider, named by the catalog's
// product id for their token (the token itself when no catalog lists it),
// consumable unless the catalog says "NONCONSUMABLE".
//
// consume: 404 for a voucher the caller does not hold, 400 for one that is
// not consumable or a body without "id"; consuming a consumed voucher again
// answers as the first time did (a client that lost the answer may ask
// again). move: the source account's unconsumed vouchers and its balances
// join the caller's; a token that is no valid access token gets 403, the
// caller's own 400.
class WalletService : public CloudService {
public:
    struct Voucher {
        std::string id;
        std::string subject;
        std::string provider;  // "" for any
        std::string productId;
        bool consumable = true;
        nlohmann::json clientData;  // null: none
        std::string sourceType;     // "purchase", "reward", ...
        std::string sourceId;
        bool consumed = false;
    };

    std::string name() const override;
    void addRoutes(Router& router) override;
    nlohmann::json saveState() const override;
    void loadState(const nlohmann::json& state) override;
    void reset() override;

    // Gives a subject a voucher (tests and hand runs); its id when v.id is "".
    std::string grant(Voucher v);
    // Gives them all at once: a fetch sees none of them or all.
    std::vector<std::string> grant(std::vector<Voucher> batch);
    void setBalance(const std::string& subject, const std::string& currency, double amount);
    void setAvailableLimit(const std::string& subject, double limit);
    std::vector<Voucher> vouchers() const;
    std::map<std::string, double> balancesOf(const std::string& subject) const;

    static constexpr double DEFAULT_LIMIT = 300.0;

private:
    // Brings the broker's vouchers the ledger has not seen in (under m_lock).
    void importPurchases(class LocalCloud& cloud);
    nlohmann::json stateOf(const std::string& subject, const std::string& provider) const;

    mutable std::mutex m_lock;
    std::map<std::string, Voucher> m_vouchers;  // by id
    std::map<std::string, std::map<std::string, double>> m_balances;  // subject -> currency -> amount
    std::map<std::string, double> m_limits;
    int64_t m_next = 1;
};

}  // namespace localcloud
