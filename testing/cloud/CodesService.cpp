/*
 * Redeems promotion codes for the subject of an access token and keeps the counts that limit them.
 * A request passes the token and form checks in the route, then redeem() decides under m_lock and
 * fills in a voucher, and after the lock is released the route builds the answer and passes the
 * voucher on to the wallet service. Codes, tries of unknown codes, vouchers and the next voucher
 * number share that one lock and are saved, loaded and reset together.
 */
#include "testing/cloud/CodesService.h"

#include <stdexcept>
#include <utility>

#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/Router.h"
#include "testing/cloud/WalletService.h"

namespace localcloud {

using nlohmann::json;

std::string CodesService::name() const {
    return "codes";
}

// Serves both as the initial value of m_codes and in reset(), so a reset cloud knows the same
// codes as a new one. The limits not set here come from Code's defaults: one redemption per
// account, any number of accounts, no time window.
std::map<std::string, CodesService::Code> CodesService::defaultCodes() {
    Code welcome;
    welcome.productId = "coins100";
    return {{"WELCOME", welcome}};
}

// The caller must hold m_lock, as this reads and changes the shared maps without taking it. The
// first reason that applies is the one returned, and made is written only on "OK".
std::string CodesService::redeem(const std::string& subject, const std::string& code, int64_t now, Voucher& made) {
    auto unknown = m_unknownTries.find(subject);
    // This comes before the lookup, so a limited subject is refused a known code as well. With
    // RATE_LIMIT 10, the tenth unknown code still gets CODE_NOT_FOUND and brings the count to 10;
    // the next request stops here. A successful redemption does not lower the count.
    if (unknown != m_unknownTries.end() && unknown->second >= RATE_LIMIT) return "RATE_LIMIT_EXCEEDED";
    auto it = m_codes.find(code);
    if (it == m_codes.end()) {
        ++m_unknownTries[subject];
        return "CODE_NOT_FOUND";
    }
    Code& c = it->second;
    // The window includes its start and excludes its end: with 1000 and 2000, a code works from
    // 1000 to 1999.
    if (c.validFromMs != 0 && now < c.validFromMs) return "CODE_NOT_YET_VALID";
    if (c.expiresAtMs != 0 && now >= c.expiresAtMs) return "CODE_EXPIRED";
    if (c.productId.empty()) return "PRODUCT_NOT_FOUND";
    // The account limit concerns only subjects new to the code. With maxAccounts 2 and A and B
    // already in the map, C is refused, while A goes on to the limit per account.
    auto mine = c.redeemedBy.find(subject);
    if (mine == c.redeemedBy.end()) {
        if (c.maxAccounts != 0 && static_cast<int>(c.redeemedBy.size()) >= c.maxAccounts)
            return "MAX_ACCOUNTS_EXCEEDED";
    } else if (c.maxPerAccount != 0 && mine->second >= c.maxPerAccount) {
        return "MAX_REDEEMS_EXCEEDED";
    }
    // Counted only after all checks have passed, so a refused attempt uses up nothing.
    ++c.redeemedBy[subject];
    made = Voucher{"code-voucher-" + std::to_string(m_next++), subject, c.productId, code};
    m_vouchers.push_back(made);
    return "OK";
}

void CodesService::addRoutes(Router& router) {
    router.add("POST", "/codes/1.0/redeem", [this](const CloudRecord& r, CloudContext& c) {
        auto token = c.access(r);
        if (!token) return CloudContext::unauthorized();
        bool hasCode = false;
        // Looks for the field itself, so a "code" sent with an empty value is not a malformed
        // request but goes on to redeem() like any other code.
        for (const auto& [key, value] : r.form) hasCode = hasCode || key == "code";
        if (!hasCode) return CloudAnswer::error(400, "missing \"code\"");
        Voucher made;
        std::string result;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            result = redeem(token->subject, r.formParam("code"), c.now(), made);
        }
        // Reported for refusals too, because an unknown code has raised a count that is part of
        // the saved state. It stands outside the lock scope, since saveState() takes the same
        // non-recursive mutex.
        c.changed();
        json answer = {{"result", result}};
        if (result == "OK") {
            answer["voucher"] = {{"id", made.id}, {"productId", made.productId}};
            // The wallet is found by its type among the cloud's services; with none, the loop does
            // nothing and the answer is still "OK".
            for (CloudService* s : c.cloud.services())
                if (auto* wallet = dynamic_cast<WalletService*>(s)) {
                    WalletService::Voucher v;
                    v.id = made.id;
                    v.subject = made.subject;
                    v.productId = made.productId;
                    v.sourceType = "codes";
                    v.sourceId = made.code;
                    wallet->grant(v);
                }
        }
        return CloudAnswer::json(answer);
    });
}

json CodesService::saveState() const {
    std::lock_guard<std::mutex> lock(m_lock);
    json codes = json::object();
    for (const auto& [code, c] : m_codes)
        codes[code] = {{"productId", c.productId}, {"validFromMs", c.validFromMs},
                       {"expiresAtMs", c.expiresAtMs},   {"maxPerAccount", c.maxPerAccount},
                       {"maxAccounts", c.maxAccounts},   {"redeemedBy", c.redeemedBy}};
    json vouchers = json::array();
    for (const auto& v : m_vouchers)
        vouchers.push_back({{"id", v.id}, {"subject", v.subject}, {"productId", v.productId}, {"code", v.code}});
    // The next number is saved with the vouchers, so that a loaded cloud does not give out an id
    // that an earlier voucher already has.
    return {{"codes", codes}, {"unknownTries", m_unknownTries}, {"vouchers", vouchers}, {"next", m_next}};
}

void CodesService::loadState(const json& state) {
    // Everything is read into locals first: at() and get() throw on a missing or mistyped member,
    // and the running state is then still whole.
    std::map<std::string, Code> codes;
    for (const auto& [code, c] : state.at("codes").items()) {
        Code value;
        value.productId = c.at("productId").get<std::string>();
        value.validFromMs = c.at("validFromMs").get<int64_t>();
        value.expiresAtMs = c.at("expiresAtMs").get<int64_t>();
        value.maxPerAccount = c.at("maxPerAccount").get<int>();
        value.maxAccounts = c.at("maxAccounts").get<int>();
        value.redeemedBy = c.at("redeemedBy").get<std::map<std::string, int>>();
        codes[code] = std::move(value);
    }
    std::vector<Voucher> vouchers;
    for (const auto& v : state.at("vouchers"))
        vouchers.push_back({v.at("id").get<std::string>(), v.at("subject").get<std::string>(),
                            v.at("productId").get<std::string>(), v.at("code").get<std::string>()});
    auto tries = state.at("unknownTries").get<std::map<std::string, int>>();
    int64_t next = state.at("next").get<int64_t>();
    std::lock_guard<std::mutex> lock(m_lock);
    m_codes = std::move(codes);
    m_vouchers = std::move(vouchers);
    m_unknownTries = std::move(tries);
    m_next = next;
}

void CodesService::reset() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_codes = defaultCodes();
    m_unknownTries.clear();
    m_vouchers.clear();
    // Numbering can restart because the vouchers that held the earlier ids were cleared just
    // above.
    m_next = 1;
}

// Replaces the whole entry, redeemedBy included, so setting an existing code again also forgets
// who redeemed it unless the new value carries those counts.
void CodesService::setCode(const std::string& code, Code value) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_codes[code] = std::move(value);
}

std::vector<CodesService::Voucher> CodesService::vouchers() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_vouchers;
}

}  // namespace localcloud
