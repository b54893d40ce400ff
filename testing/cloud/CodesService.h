#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "testing/cloud/CloudService.h"

namespace localcloud {

// Promotion codes:
//   POST /codes/1.0/redeem  form "code"  ->  {"result": R[, "voucher": {"id", "productId"}]}
// with a valid access token (else 401); a body without "code" gets 400.
// R is "OK" (a new voucher for the token's subject), or why not:
// "CODE_NOT_FOUND", "CODE_NOT_YET_VALID", "CODE_EXPIRED", "PRODUCT_NOT_FOUND"
// (a code that names no product), "MAX_REDEEMS_EXCEEDED" (the subject has
// redeemed it as often as a subject may), "MAX_ACCOUNTS_EXCEEDED" (as many
// subjects as may have it), "RATE_LIMIT_EXCEEDED" (after RATE_LIMIT unknown
// codes from one subject, every further redemption of that subject).
// Codes are matched exactly, case included. A fresh cloud knows "WELCOME"
// (one coin pack, once per account). Times are the cloud's clock (ms).
// When the cloud has a wallet service, a redeemed code's voucher joins the
// subject's wallet there (for any provider, source "codes").
class CodesService : public CloudService {
public:
    struct Code {
        std::string productId;      // "" : PRODUCT_NOT_FOUND
        int64_t validFromMs = 0;    // 0: at once
        int64_t expiresAtMs = 0;    // 0: never
        int maxPerAccount = 1;      // 0: no limit
        int maxAccounts = 0;        // 0: no limit
        std::map<std::string, int> redeemedBy;  // subject -> times
    };
    struct Voucher {
        std::string id;
        std::string subject;
        std::string productId;
        std::string code;
    };

    std::string name() const override;
    void addRoutes(Router& router) override;
    nlohmann::json saveState() const override;
    void loadState(const nlohmann::json& state) override;
    void reset() override;

    void setCode(const std::string& code, Code value);
    std::vector<Voucher> vouchers() const;

    static constexpr int RATE_LIMIT = 10;

private:
    static std::map<std::string, Code> defaultCodes();
    std::string redeem(const std::string& subject, const std::string& code, int64_t now, Voucher& made);

    mutable std::mutex m_lock;
    std::map<std::string, Code> m_codes = defaultCodes();
    std::map<std::string, int> m_unknownTries;  // subject -> unknown codes tried
    std::vector<Voucher> m_vouchers;
    int64_t m_next = 1;
};

}  // namespace localcloud
